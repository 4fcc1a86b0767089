/*
 * Builds test scripts and picture libraries in memory, as strings of file bytes, and writes them
 * out for the tests that need files. A picture goes from TestPicture through EncodePcx into
 * EncodeLibrary, which puts an entry record before its bytes, and the two Write functions only add
 * the file.
 */
#include "support/support.h"

#include <stdexcept>

#include "dvscript/codec.h"
#include "kit/library_format.h"
#include "pcllib/pcx.h"

namespace dvtest {

namespace fs = std::filesystem;

std::string EncodeScript(const std::vector<std::string>& plainLines) {
  return dvscript::encodeScript(plainLines);
}

void WriteScript(const fs::path& dir, const std::vector<std::string>& plainLines) {
  WriteFile(dir / "DVScr.dat", EncodeScript(plainLines));
}

TestPicture SolidPicture(const std::string& name, int width, int height, std::uint8_t colour) {
  TestPicture p;
  p.name = name;
  p.width = width;
  p.height = height;
  p.pixels.assign(std::size_t(width) * std::size_t(height), colour);
  p.palette.assign(pc::kPcColours.begin(), pc::kPcColours.end());
  return p;
}

std::string EncodePcx(const TestPicture& picture) {
  pcllib::IndexedImage image;
  image.width = picture.width;
  image.height = picture.height;
  image.pixels = picture.pixels;
  // Checked before the copy below, which would otherwise write past the image's 16 entries. A
  // shorter palette is accepted and leaves the remaining entries as the image had them.
  if (picture.palette.size() > 16) throw std::invalid_argument("a palette has 16 colours");
  for (std::size_t i = 0; i < picture.palette.size(); ++i) image.palette[i] = picture.palette[i];
  std::vector<std::uint8_t> bytes = pcllib::EncodePcx(image);
  return std::string(bytes.begin(), bytes.end());
}

std::string EncodeLibrary(const std::vector<TestPicture>& pictures) {
  const kit::LibraryHeaderBytes header = kit::LibraryHeader();
  std::string out(header.begin(), header.end());
  for (const TestPicture& p : pictures) {
    // The key is padded, not shortened: "FACE    .PCX" is 8 + 4 = 12 characters, while "FACE.PCX"
    // has 8 and throws.
    if (p.name.size() != kit::kEntryNameSize) {
      throw std::invalid_argument("a library name key has 12 characters, not \"" + p.name + "\"");
    }
    const std::string pcx = EncodePcx(p);
    // The record holds the size of the PCX data, so the picture has to be encoded before its
    // record can be made.
    const kit::EntryRecordBytes entry = kit::EntryRecord(p.name, std::uint32_t(pcx.size()));
    out.append(entry.begin(), entry.end());
    out += pcx;
  }
  return out;
}

void WriteLibrary(const fs::path& file, const std::vector<TestPicture>& pictures) {
  WriteFile(file, EncodeLibrary(pictures));
}

}  // namespace dvtest
