#include "pcllib/cli.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <map>

#include "imaging/png.h"
#include "pcllib/library.h"
#include "pcllib/pcx.h"
#include "pcllib/quantise.h"
#include "pcllib/render.h"
#include "version.h"

namespace pcllib {

namespace {

namespace fs = std::filesystem;

class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Nothing the user has is replaced unless asked for.
void refuseToReplace(const fs::path& file, bool force) {
  std::error_code ec;
  if (!force && fs::exists(file, ec)) {
    throw Failure(file.string() + " already exists; add --force to replace it");
  }
}

std::string describe(const PcxInfo& pcx) {
  char text[96];
  std::snprintf(text, sizeof text, "%d x %d, %d bit%s x %d plane%s", pcx.width(), pcx.height(),
                pcx.bitsPerPixel, pcx.bitsPerPixel == 1 ? "" : "s", pcx.planes,
                pcx.planes == 1 ? "" : "s");
  return text;
}

struct Arguments {
  std::string input, output, library, name, palette = "best";
  std::vector<std::string> pictures;
  bool dither = false, force = false, screen = false;
  int display = 7;
};

void convert(const Arguments& a, std::ostream& out) {
  const imaging::Image image = imaging::ReadPng(a.input);
  refuseToReplace(a.output, a.force);
  QuantiseOptions q;
  q.palette = a.palette == "ega" ? PaletteChoice::Ega : PaletteChoice::Best;
  q.dither = a.dither;
  const IndexedImage indexed = Quantise(image, q);
  WriteFileReplacing(a.output, EncodePcx(indexed));
  out << a.output << ": " << indexed.width << " x " << indexed.height << ", 16 colours\n";
}

void create(const Arguments& a, std::ostream& out) {
  std::vector<LibraryPicture> pictures;
  for (const std::string& file : a.pictures) {
    LibraryPicture p;
    p.key = KeyForFileName(file);
    p.data = ReadWholeFile(file);
    if (!ReadPcxHeader(p.data)) {
      throw Failure(file +
                    " is not a PCX picture (it must start with 0Ah and hold a 128-byte "
                    "header)");
    }
    pictures.push_back(std::move(p));
  }
  refuseToReplace(a.library, a.force);
  WriteLibrary(a.library, pictures);
  out << a.library << ": " << pictures.size()
      << (pictures.size() == 1 ? " picture\n" : " pictures\n");
  for (const LibraryPicture& p : pictures)
    out << "  " << p.key << "  " << p.data.size() << " bytes\n";
}

bool list(const Arguments& a, std::ostream& out) {
  const Listing listing = ListLibrary(a.library);
  out << a.library << ":\n";
  int n = 0;
  for (const EntryInfo& e : listing.entries) {
    char line[128];
    std::snprintf(line, sizeof line, "%4d  %-12s  %10u bytes  ", ++n, e.key.c_str(), e.size);
    out << line << (e.pcx ? describe(*e.pcx) : std::string("not a PCX picture")) << "\n";
  }
  out << "stops at " << listing.stop;
  if (!listing.complete) out << " (status " << listing.status << ")";
  out << "\n";
  return listing.complete;
}

void extract(const Arguments& a, std::ostream& out) {
  const std::vector<std::uint8_t> data = ExtractPicture(a.library, a.name);
  std::string target = a.output;
  if (target.empty()) {
    // The stored name without the blanks of its key: "FACE    .PCX" -> "FACE.PCX".
    for (char c : KeyForFileName(a.name)) {
      if (c != ' ') target += c;
    }
  }
  refuseToReplace(target, a.force);
  WriteFileReplacing(target, data);
  out << target << ": " << data.size() << " bytes\n";
}

void render(const Arguments& a, std::ostream& out) {
  RenderOptions r;
  r.display = a.display;
  r.wholeScreen = a.screen;
  refuseToReplace(a.output, a.force);
  const imaging::Image image = RenderPicture(a.library, a.name, r);
  if (image.width == 0 || image.height == 0) throw Failure(a.name + " shows nothing on the screen");
  imaging::WritePng(a.output, image);
  out << a.output << ": " << image.width << " x " << image.height << "\n";
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{
      "pcllib: makes and inspects the picture libraries (.pcl) a show reads its "
      "pictures from",
      "pcllib"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("pcllib ") + dvdemo::kVersion,
                       "Print the version and exit");
  Arguments a;

  CLI::App* convertCmd = app.add_subcommand(
      "convert",
      "Turn a PNG into a 16-colour PCX picture (4 planes, 1 bit a pixel, the palette "
      "in its header) as the show reads it");
  convertCmd->add_option("IN.png", a.input, "the picture to convert")->required();
  convertCmd->add_option("OUT.pcx", a.output, "the PCX picture to write")->required();
  convertCmd
      ->add_option("--palette", a.palette,
                   "best: the 16 colours that suit the picture (exact on VGA); ega: 16 of the 64 "
                   "EGA colours (the same on VGA and EGA)")
      ->check(CLI::IsMember({"best", "ega"}))
      ->capture_default_str();
  convertCmd->add_flag("--dither", a.dither, "spread the colour error over neighbouring pixels");
  convertCmd->add_flag("--force", a.force, "replace OUT.pcx if it exists");

  CLI::App* createCmd = app.add_subcommand(
      "create", "Write a picture library of PCX pictures, each stored under its file's name");
  createCmd->add_option("LIB.pcl", a.library, "the library to write")->required();
  createCmd
      ->add_option("FILE.pcx", a.pictures,
                   "the pictures, in order; names of at most 8 characters, a dot and 3")
      ->required();
  createCmd->add_flag("--force", a.force, "replace LIB.pcl if it exists");

  CLI::App* listCmd = app.add_subcommand(
      "list", "Show each entry of a library and where and why a walk through it stops");
  listCmd->add_option("LIB.pcl", a.library, "the library")->required();

  CLI::App* extractCmd = app.add_subcommand("extract", "Copy one picture out of a library");
  extractCmd->add_option("LIB.pcl", a.library, "the library")->required();
  extractCmd->add_option("NAME", a.name, "the picture, e.g. heartfc1.pcx")->required();
  extractCmd->add_option("OUT.pcx", a.output, "where to write it (default: its stored name)");
  extractCmd->add_flag("--force", a.force, "replace OUT.pcx if it exists");

  CLI::App* renderCmd = app.add_subcommand(
      "render",
      "Draw a library picture through the show's own picture code and save what the "
      "screen shows as PNG");
  renderCmd->add_option("LIB.pcl", a.library, "the library")->required();
  renderCmd->add_option("NAME", a.name, "the picture, e.g. heartfc1.pcx")->required();
  renderCmd->add_option("OUT.png", a.output, "the PNG to write")->required();
  renderCmd
      ->add_option("--display", a.display,
                   "7: VGA 640x480 (the VGA layout), 5: EGA 640x350 (the EGA layout), 0: CGA "
                   "320x200 (the text layout)")
      ->check(CLI::IsMember({0, 5, 7}))
      ->capture_default_str();
  renderCmd->add_flag("--screen", a.screen, "save the whole screen, not just the picture");
  renderCmd->add_flag("--force", a.force, "replace OUT.png if it exists");

  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    return code == 0 ? 0 : 2;
  }

  try {
    if (convertCmd->parsed()) convert(a, out);
    if (createCmd->parsed()) create(a, out);
    if (listCmd->parsed() && !list(a, out)) return 1;
    if (extractCmd->parsed()) extract(a, out);
    if (renderCmd->parsed()) render(a, out);
  } catch (const std::exception& e) {
    err << "pcllib: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace pcllib
