/*
 * Draws one library picture by running the kit's operations on an emulated machine and copying the
 * result off its screen. The picture's header is read before any kit operation, because the cut at
 * the end needs the picture's size. The kit calls then follow a fixed order: display, mode,
 * palette, picture. Each status goes through one helper that throws, so a failed step ends the run
 * before the screen is read.
 */
#include "pcllib/render.h"

#include <algorithm>
#include <memory>

#include "kit/operations.h"
#include "pc/font.h"
#include "pcllib/library.h"
#include "runtime/runtime.h"

namespace pcllib {

namespace {

// Glyphs are never drawn here: empty fonts of the right sizes do.
std::shared_ptr<const pc::FontSet> blankFonts() {
  auto fonts = std::make_shared<pc::FontSet>();
  for (auto [font, height] : {std::pair{&fonts->font8, 8}, std::pair{&fonts->font14, 14},
                              std::pair{&fonts->font16, 16}}) {
    font->height = height;
    // One byte a row for each of 256 glyphs: the 16-row font holds 4096 zero bytes.
    font->rows.assign(256 * std::size_t(height), 0);
  }
  return fonts;
}

void check(std::int16_t status, const std::string& what) {
  if (status != kit::kDone) throw LibraryError(what + ": " + StatusText(status));
}

}  // namespace

pc::IndexedFrame RenderPicture(const std::filesystem::path& library, const std::string& name,
                               const RenderOptions& options) {
  const kit::DisplayType* display = kit::FindDisplay(options.display);
  // Other codes stop here, so the adapter choice below can treat whatever is neither 7 nor 5 as 0.
  if (!display || (options.display != 0 && options.display != 5 && options.display != 7)) {
    throw LibraryError("display " + std::to_string(options.display) +
                       " cannot be shown; use 0, 5 or 7");
  }
  runtime::Options ro;
  // The adapter the show would run on in that layout.
  ro.adapter = options.display == 7   ? pc::AdapterKind::Vga
               : options.display == 5 ? pc::AdapterKind::Ega
                                      : pc::AdapterKind::Cga;
  std::filesystem::path absolute = std::filesystem::absolute(library);
  // The kit gets the library by its bare file name, so the current directory has to be the
  // library's folder.
  ro.currentDirectory = absolute.parent_path();
  ro.fonts = blankFonts();
  runtime::Host host;
  runtime::Runtime rt(ro, host);
  kit::Kit k(rt);
  const std::string file = absolute.filename().string();

  // The header tells the picture's size.
  const std::vector<std::uint8_t> data = ExtractPicture(absolute, name);
  const std::optional<PcxInfo> pcx = ReadPcxHeader(data);
  if (!pcx) throw LibraryError(name + ": " + StatusText(kit::kNotPcx));

  kit::PaletteWords palette{};
  check(kit::SetDisplay(k, std::int16_t(options.display)), "selecting the display");
  check(kit::SetDisplayMode(k, 1), "switching the display's mode on");
  check(kit::ReadLibraryPalette(k, std::int16_t(options.display), file, name, palette),
        "reading the palette");
  check(kit::ApplyPalette(k, palette), "applying the palette");
  check(kit::ShowLibraryPicture(k, file, name, 0, 0, 0), "drawing the picture");

  pc::IndexedFrame screen = rt.machine().video.renderIndexed();
  if (options.wholeScreen) return screen;
  // The header's size may exceed the screen. Without the clamp the row copy below would run past
  // the end of a row.
  const int w = std::clamp(pcx->width(), 0, screen.width);
  const int h = std::clamp(pcx->height(), 0, screen.height);
  pc::IndexedFrame out;
  out.width = w;
  out.height = h;
  out.palette = screen.palette;
  out.colours = screen.colours;
  out.indices.reserve(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y) {
    const auto row = screen.indices.begin() + std::ptrdiff_t(y) * screen.width;
    out.indices.insert(out.indices.end(), row, row + w);
  }
  return out;
}

}  // namespace pcllib
