/*
 * Turns a command line into one of five jobs on picture files and libraries: converting PNGs,
 * writing a library, listing it, copying a picture out and drawing one. RunCommandLine binds the
 * options to a single Arguments record, lets CLI11 fill it and hands it to the function of the
 * chosen subcommand. Those that write a file first refuse an output that is also an input, and
 * without --force one that already exists. Refusals travel as exceptions to one handler, which
 * prints them and gives status 1; bad usage gives 2.
 */
#include "pcllib/cli.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "imaging/png.h"
#include "kit/operations.h"
#include "pcllib/cga.h"
#include "pcllib/library.h"
#include "pcllib/pcx.h"
#include "pcllib/quantise.h"
#include "pcllib/render.h"
#include "script/rules.h"
#include "version.h"

namespace pcllib {

namespace {

namespace fs = std::filesystem;

// A refusal whose text is shown to the user as it stands after "pcllib: ". As a runtime_error it
// reaches the same handler as the errors of the standard library.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Nothing the user has is replaced unless asked for.
void refuseToReplace(const fs::path& file, bool force) {
  // With an error code passed in, a path that cannot be examined counts as not there instead of
  // throwing.
  std::error_code ec;
  if (!force && fs::exists(file, ec)) {
    throw Failure(file.string() + " already exists; add --force to replace it");
  }
}

// A file being read is never the one written, --force or not: it would be lost.
void refuseToOverwriteInput(const fs::path& output, const std::vector<fs::path>& inputs) {
  std::error_code ec;
  for (const fs::path& input : inputs) {
    // equivalent compares the files themselves, not the spelling, so a.pcx and ./a.pcx are found
    // to be the same. An output that does not exist yet cannot be an input, hence the test before
    // it.
    if (fs::exists(output, ec) && fs::equivalent(output, input, ec)) {
      throw Failure("will not write " + output.string() + ": it is " + input.string() +
                    ", which is being read");
    }
  }
}

// Bits are counted per plane: a 16-colour picture reads "1 bit x 4 planes", a CGA one "2 bits x 1
// plane".
std::string describe(const PcxInfo& pcx) {
  char text[96];
  std::snprintf(text, sizeof text, "%d x %d, %d bit%s x %d plane%s", pcx.width(), pcx.height(),
                pcx.bitsPerPixel, pcx.bitsPerPixel == 1 ? "" : "s", pcx.planes,
                pcx.planes == 1 ? "" : "s");
  return text;
}

// Shared by the subcommands, which is possible because one run parses just one of them. An empty
// string means the option was not given. palette starts as "best", so its text cannot tell whether
// the user typed it; paletteGiven, set after parsing, does.
struct Arguments {
  std::string output, library, name, palette = "best", paletteFrom, cgaPalette, cgaBackground;
  std::vector<std::string> pictures, convertFiles;
  bool dither = false, force = false, screen = false, cga = false, paletteGiven = false;
  int display = 7;
};

// Two hexadecimal digits for each part: red 255, green 85, blue 255 gives "#FF55FF".
std::string colourText(pc::Rgb c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

// The name as the script writes it (a stem without its suffix) made a picture name.
std::string WithSuffix(const std::string& name) {
  // A dot anywhere counts as a suffix, so heartfc1.pcx stays as it is while DARLV01U gets the
  // picture suffix.
  return name.find('.') == std::string::npos ? name + std::string(script::kPictureSuffix) : name;
}

// A warning when a picture does not suit the place its name gives it (VGA layout).
void WarnOfSize(const std::string& key, const IndexedImage& image, std::ostream& out) {
  // The height of the VGA layout's 640 x 480 screen, from which the portrait and landscape places
  // are worked out.
  constexpr int kHeight = 480;
  std::string kind;
  int widest = 0, tallest = 0;
  bool gallery = false;
  // The gallery's names are turned into keys before comparing, since the key passed in is already
  // padded and a plain name would not match it.
  for (int k = 1; k <= script::kGalleryPictures; ++k)
    gallery = gallery || kit::NameKey(script::galleryPicture(k)) == key;
  if (gallery) {
    kind = "a gallery picture";
    widest = script::galleryWidest();
    tallest = script::galleryTallest();
  } else {
    // The key pads a short stem with blanks; the kind goes by the name the script gives.
    std::string name;
    // "FACE    .PCX" becomes "FACE.PCX".
    for (char c : key)
      if (c != ' ') name += c;
    const bool portrait = script::isPortraitKind(name);
    const script::PicturePlace place =
        portrait ? script::portraitPlace(kHeight) : script::landscapePlace(kHeight);
    kind = script::kindInWords(name);
    widest = place.widest();
    tallest = place.tallest();
  }
  // A picture that just fills its place passes; one side too large is enough for the warning.
  if (image.width <= widest && image.height <= tallest) return;
  // Since the kind comes from the name alone, a wrong name can cause the warning as well as a
  // wrong size. So renaming to the other kind is offered too, except for gallery pictures.
  out << "  warning: " << image.width << " x " << image.height << " is too large for " << kind
      << ": at most " << widest << " x " << tallest
      << " stays inside its place in the VGA layout; scale it down"
      << (gallery ? std::string()
                  : std::string(", or rename it if it is meant to be a ") +
                        (kind.starts_with("a portrait") ? "landscape" : "portrait"))
      << "\n";
}

// What lands in the entries the show colours its frame and its text with.
void ReportKeptEntries(const std::array<pc::Rgb, 16>& palette, std::ostream& out) {
  // Matters most for a palette taken from a PCX header: it is used as it stands, so these entries
  // can hold other colours than the show's.
  for (const KeptEntry& k : kKeptEntries) {
    const pc::Rgb got = palette[std::size_t(k.entry)];
    out << "  entry " << k.entry << " (" << k.use << "): " << colourText(got)
        << (got == k.colour ? ", as before the first picture"
                            : ", not the show's " + colourText(k.colour) +
                                  ": the frame and the text change colour while it is shown")
        << "\n";
  }
}

// The content decides, not the file's suffix. With a PCX header the 16 colours are returned
// unchanged and choice plays no part; anything else is read as a PNG, and its palette is worked
// out as for a folder of one picture.
std::array<pc::Rgb, 16> PaletteFrom(const std::string& file, PaletteChoice choice) {
  const std::vector<std::uint8_t> bytes = ReadWholeFile(file);
  if (const auto pcx = ReadPcxHeader(bytes)) return pcx->palette;
  const imaging::Image image = imaging::ReadPng(file);
  return SharedPalette({&image}, choice);
}

// What the user left out stays empty in the request, and BestCgaColours then chooses it.
CgaRequest cgaRequest(const Arguments& a) {
  CgaRequest request;
  if (!a.cgaPalette.empty()) {
    // The parser has let through only 0, 0i, 1 and 1i, so the first character is the palette's
    // digit and a second one means intense: "1i" gives palette 1, intense. The closing 0 has no
    // effect, as the background is requested separately.
    request.palette = kit::CgaPaletteChoice{a.cgaPalette[0] - '0', a.cgaPalette.size() > 1, 0};
  }
  if (!a.cgaBackground.empty()) {
    // An empty result is the sign of an unknown name or a number outside 0 to 15. It must be
    // refused here, because further on an empty background means one left open.
    request.background = PcColourNamed(a.cgaBackground);
    if (!request.background)
      throw Failure("--cga-background " + a.cgaBackground +
                    ": not a PC colour; give 0 to 15 or a name: black, blue, green, cyan, red, "
                    "magenta, brown, light-grey, dark-grey, light-blue, light-green, "
                    "light-cyan, light-red, light-magenta, yellow, white");
  }
  return request;
}

// The CGA colours chosen for the pictures, with a warning when the gallery's captions would
// be hard to read on their background.
void ReportCgaColours(const CgaPick& pick, std::ostream& out) {
  out << "  " << DescribeCgaColours(pick.colours) << "\n";
  if (pick.readable) return;
  const auto& c = pick.colours.colours;
  char ratio[16];
  // Pixel value 0 is the background, so this is the contrast of the caption colour against it,
  // rounded to one decimal: 2.04 prints as "2.0:1".
  std::snprintf(ratio, sizeof ratio, "%.1f:1", pc::Contrast(c[script::kCgaTextValue], c[0]));
  out << "  warning: the gallery's captions (colour " << script::kCgaTextValue << ", "
      << colourText(c[script::kCgaTextValue]) << ") on the background (" << colourText(c[0])
      << ") have a contrast of only " << ratio
      << " in the text layout; choose another --cga-background or --cga-palette\n";
}

// The last of the files is the target, the others are inputs. A single file gets a palette of its
// own; pictures going into a folder share one, so they are all loaded before the first is written.
// Clashing options are refused before a picture is read.
void convert(const Arguments& a, std::ostream& out) {
  if (a.convertFiles.size() < 2)
    throw Failure("convert needs a PNG and a PCX file to write, or PNGs and a folder");
  const std::string target = a.convertFiles.back();
  const std::vector<std::string> inputs(a.convertFiles.begin(), a.convertFiles.end() - 1);
  std::error_code ec;
  // A closing slash marks a folder that need not exist yet; it is made later. A name without one
  // that is no existing folder is taken as the file to write.
  const bool toFolder = fs::is_directory(target, ec) || target.ends_with('/');
  QuantiseOptions q;
  q.palette = a.palette == "ega" ? PaletteChoice::Ega : PaletteChoice::Best;
  q.dither = a.dither;
  // Options that would have no effect are refused, not ignored, so the user does not believe a
  // palette was used. The same goes for the CGA options without --cga below.
  if (a.cga && (a.paletteGiven || !a.paletteFrom.empty()))
    throw Failure(std::string(a.paletteGiven ? "--palette" : "--palette-from") +
                  " cannot go with --cga: a CGA picture has no palette of 16 colours, only "
                  "the four the CGA shows (--cga-palette and --cga-background choose them)");
  if (!a.cga && (!a.cgaPalette.empty() || !a.cgaBackground.empty()))
    throw Failure(std::string(a.cgaPalette.empty() ? "--cga-background" : "--cga-palette") +
                  " is for CGA pictures: add --cga");
  const CgaRequest cga = cgaRequest(a);

  if (!toFolder) {
    if (inputs.size() > 1)
      throw Failure(target + " is not a folder: several PNGs go into a folder (end it with /)");
    if (!a.paletteFrom.empty()) throw Failure("--palette-from needs a folder to write into");
    // Stands apart from the --force test, as force must not let the PNG be replaced by its own
    // conversion.
    refuseToOverwriteInput(target, {inputs[0]});
    const imaging::Image image = imaging::ReadPng(inputs[0]);
    refuseToReplace(target, a.force);
    if (a.cga) {
      const CgaPick pick = BestCgaColours({&image}, cga);
      const IndexedImage indexed = MapToCga(image, pick.colours, a.dither);
      WriteFileReplacing(target, EncodeCgaPcx(indexed, pick.colours.choice));
      out << target << ": " << indexed.width << " x " << indexed.height << ", 4 colours (CGA)\n";
      ReportCgaColours(pick, out);
      return;
    }
    // Quantise works out the palette from this picture alone and maps the pixels to it in one go,
    // where the folder branch does these as two steps.
    const IndexedImage indexed = Quantise(image, q);
    WriteFileReplacing(target, EncodePcx(indexed));
    out << target << ": " << indexed.width << " x " << indexed.height << ", 16 colours\n";
    ReportKeptEntries(indexed.palette, out);
    return;
  }

  // Every name and every target is checked before anything is written.
  struct Job {
    // key is the name the library would store the picture under; it serves the test for duplicates
    // and, later, the size warning.
    std::string input, key;
    fs::path output;
    imaging::Image image;
  };
  std::vector<Job> jobs;
  std::set<std::string> keys;
  for (const std::string& input : inputs) {
    Job job;
    job.input = input;
    const std::string stem = fs::path(input).stem().string();
    job.key = KeyForFileName(stem + ".pcx");
    // insert reports false when the key is there already. For a/face.png and b/face.png both keys
    // come from "face.pcx", so the second is refused; both would also be written to the same file.
    if (!keys.insert(job.key).second)
      throw Failure(input + ": another picture has the library name " + job.key +
                    "; the library could hold only one of them");
    job.output = fs::path(target) / (stem + ".pcx");
    // Each output is compared with all the inputs, not just its own, and with the palette file.
    // Converting old.png into out/ with --palette-from out/old.pcx is refused, since out/old.pcx
    // would be replaced.
    std::vector<fs::path> read(inputs.begin(), inputs.end());
    if (!a.paletteFrom.empty()) read.push_back(a.paletteFrom);
    refuseToOverwriteInput(job.output, read);
    refuseToReplace(job.output, a.force);
    job.image = imaging::ReadPng(input);
    jobs.push_back(std::move(job));
  }
  // Made only after the loop has passed every picture, so a refusal there leaves no new folder
  // behind.
  if (!fs::is_directory(target, ec)) fs::create_directories(target);
  std::vector<const imaging::Image*> images;
  // These pointers lead into jobs, which must not grow or be reordered from here on.
  for (const Job& job : jobs) images.push_back(&job.image);
  if (a.cga) {
    out << "one set of CGA colours for " << jobs.size()
        << (jobs.size() == 1 ? " picture" : " pictures") << ":\n";
    // Chosen once for all the pictures, because in the CGA's mode each picture shown recolours the
    // whole screen. A separate choice for each would change the colours around those already on
    // it.
    const CgaPick pick = BestCgaColours(images, cga);
    ReportCgaColours(pick, out);
    const CgaColours& colours = pick.colours;
    for (const Job& job : jobs) {
      const IndexedImage indexed = MapToCga(job.image, colours, a.dither);
      WriteFileReplacing(job.output, EncodeCgaPcx(indexed, colours.choice));
      out << job.output.string() << ": " << indexed.width << " x " << indexed.height
          << ", the script's line " << fs::path(job.input).stem().string() << "\n";
      WarnOfSize(job.key, indexed, out);
    }
    return;
  }
  // With --palette-from the pictures have no say in the palette; without it, all of them together
  // decide. Either way every PCX written below is mapped to the same 16 colours.
  const std::array<pc::Rgb, 16> palette = a.paletteFrom.empty()
                                              ? SharedPalette(images, q.palette)
                                              : PaletteFrom(a.paletteFrom, q.palette);
  out << "one palette for " << jobs.size() << (jobs.size() == 1 ? " picture" : " pictures")
      << (a.paletteFrom.empty() ? "" : ", from " + a.paletteFrom) << ":\n";
  ReportKeptEntries(palette, out);
  for (const Job& job : jobs) {
    const IndexedImage indexed = MapToPalette(job.image, palette, a.dither);
    WriteFileReplacing(job.output, EncodePcx(indexed));
    out << job.output.string() << ": " << indexed.width << " x " << indexed.height
        << ", the script's line " << fs::path(job.input).stem().string() << "\n";
    WarnOfSize(job.key, indexed, out);
  }
}

// Reads and tests every picture before the library is written, so one bad file leaves an existing
// library untouched even with --force. The entries keep the order of the command line.
void create(const Arguments& a, std::ostream& out) {
  refuseToOverwriteInput(a.library, {a.pictures.begin(), a.pictures.end()});
  std::vector<LibraryPicture> pictures;
  for (const std::string& file : a.pictures) {
    LibraryPicture p;
    p.key = KeyForFileName(file);
    p.data = ReadWholeFile(file);
    // Only the presence of a valid header matters here; the file's bytes go into the library as
    // they were read.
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

// Returns whether the walk reached the library's proper end. The entries found before a stop are
// printed in either case, and false becomes exit status 1.
bool list(const Arguments& a, std::ostream& out) {
  const Listing listing = ListLibrary(a.library);
  out << a.library << ":\n";
  int n = 0;
  for (const EntryInfo& e : listing.entries) {
    char line[128];
    // With a key of 12 characters (8, a dot and 3) the line takes 38, well inside the buffer: 4 +
    // 2 + 12 + 2 + 10 + 8.
    std::snprintf(line, sizeof line, "%4d  %-12s  %10u bytes  ", ++n, e.key.c_str(), e.size);
    out << line << (e.pcx ? describe(*e.pcx) : std::string("not a PCX picture")) << "\n";
  }
  out << "stops at " << listing.stop;
  if (!listing.complete) out << " (status " << listing.status << ")";
  out << "\n";
  return listing.complete;
}

// The picture is fetched first, so a name the library lacks is reported before the target is
// looked at. The name may be given with or without its suffix.
void extract(const Arguments& a, std::ostream& out) {
  const std::vector<std::uint8_t> data = ExtractPicture(a.library, WithSuffix(a.name));
  std::string target = a.output;
  if (target.empty()) {
    // The stored name without the blanks of its key: "FACE    .PCX" -> "FACE.PCX".
    for (char c : KeyForFileName(WithSuffix(a.name))) {
      if (c != ' ') target += c;
    }
  }
  // Needed because OUT is free text: naming the library itself there, with --force, would replace
  // it by one of its pictures.
  refuseToOverwriteInput(target, {a.library});
  refuseToReplace(target, a.force);
  WriteFileReplacing(target, data);
  out << target << ": " << data.size() << " bytes\n";
}

// The target is tested before the drawing starts, so a refused output costs no rendering.
void render(const Arguments& a, std::ostream& out) {
  RenderOptions r;
  r.display = a.display;
  r.wholeScreen = a.screen;
  refuseToOverwriteInput(a.output, {a.library});
  refuseToReplace(a.output, a.force);
  const pc::IndexedFrame image = RenderPicture(a.library, WithSuffix(a.name), r);
  // A frame without width or height has no pixels to save, so this is reported instead of writing
  // a PNG.
  if (image.width == 0 || image.height == 0) throw Failure(a.name + " shows nothing on the screen");
  // A palette PNG of the mode's colours, as a recording's pages.
  imaging::WriteIndexedPng(a.output, image);
  out << a.output << ": " << image.width << " x " << image.height << "\n";
}

}  // namespace

// Takes the arguments without the program's name and prints to the streams given. Returns 0 when
// the job is done, 1 when it fails or a listed library is incomplete, and 2 for bad usage.
int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{
      "pcllib: makes and inspects the picture libraries (.pcl) a show reads its "
      "pictures from",
      "pcllib"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("pcllib ") + dvdemo::kVersion,
                       "Print the version and exit");
  // The options below keep references to these fields and fill them during parse, so the record
  // must live as long as the parser.
  Arguments a;

  CLI::App* convertCmd = app.add_subcommand(
      "convert",
      "Turn PNGs into 16-colour PCX pictures (4 planes, 1 bit a pixel, the palette in the "
      "header) as the show reads them. Into a folder, all share one palette that keeps "
      "entry 0 black, 5 magenta and 15 white, the colours the show's frame and text have "
      "before the first picture; the rest are the 13 colours best for all the pictures "
      "together, dark to light. With --cga, four-colour pictures for the text layout "
      "instead");
  convertCmd
      ->add_option("FILES", a.convertFiles,
                   "IN.png OUT.pcx, or IN.png... FOLDER/: several PNGs into a folder, each as "
                   "its stem + .pcx, all with one palette")
      ->required()
      ->expected(2, 100000);
  convertCmd->add_option("--palette-from", a.paletteFrom,
                         "into a folder: take the palette from this PCX picture (its header's "
                         "16 colours as they stand) or PNG (its best 16 colours, the frame's "
                         "and the text's kept)");
  // The option is kept in a variable because only its count tells, after parsing, whether
  // --palette was typed or holds its default.
  CLI::Option* paletteOption =
      convertCmd
          ->add_option(
              "--palette", a.palette,
              "best: the 16 colours that suit the picture (exact on VGA); ega: 16 of the 64 "
              "EGA colours (the same on VGA and EGA)")
          ->check(CLI::IsMember({"best", "ega"}))
          ->capture_default_str();
  convertCmd->add_flag(
      "--cga", a.cga,
      "four-colour CGA pictures (1 plane, 2 bits a pixel) for the text layout, which shows its "
      "gallery in the CGA's 320x200 mode: the CGA colours (a palette and a background) that "
      "suit all the pictures together and keep the gallery's captions readable, each pixel "
      "the nearest of the four");
  // The check on the four values is what lets cgaRequest read the text by its characters.
  convertCmd
      ->add_option("--cga-palette", a.cgaPalette,
                   "with --cga: the CGA palette, 0 (green, red, brown), 1 (cyan, magenta, "
                   "light grey), or 0i or 1i, the same intense (default: the one that suits "
                   "the pictures best)")
      ->check(CLI::IsMember({"0", "0i", "1", "1i"}));
  convertCmd->add_option("--cga-background", a.cgaBackground,
                         "with --cga: the colour of pixel value 0 and of the whole screen "
                         "behind the gallery, 0-15 or a name such as black or magenta "
                         "(default: the one that suits the pictures best)");
  convertCmd->add_flag("--dither", a.dither, "spread the colour error over neighbouring pixels");
  convertCmd->add_flag("--force", a.force, "replace the PCX files if they exist");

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
  extractCmd
      ->add_option("NAME", a.name,
                   "the picture, e.g. heartfc1.pcx, or as the script names it: DARLV01U")
      ->required();
  // Not required: extract then builds the name from the picture's key.
  extractCmd->add_option("OUT.pcx", a.output, "where to write it (default: its stored name)");
  extractCmd->add_flag("--force", a.force, "replace OUT.pcx if it exists");

  CLI::App* renderCmd = app.add_subcommand(
      "render",
      "Draw a library picture through the show's own picture code and save what the "
      "screen shows as a palette PNG of its mode's colours, as a recording's pages");
  renderCmd->add_option("LIB.pcl", a.library, "the library")->required();
  renderCmd
      ->add_option("NAME", a.name,
                   "the picture, e.g. heartfc1.pcx, or as the script names it: DARLV01U")
      ->required();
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
    // This form of CLI11's parse takes its arguments from the back of the vector, so they go in
    // reversed: "list", "a.pcl" becomes "a.pcl", "list".
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // --help and --version arrive here as exceptions too, with code 0. Passing the streams keeps
    // their text on the caller's out and err.
    const int code = app.exit(e, out, err);
    return code == 0 ? 0 : 2;
  }

  try {
    // Has to come before convert, which uses it to refuse --palette together with --cga.
    a.paletteGiven = paletteOption->count() > 0;
    if (convertCmd->parsed()) convert(a, out);
    if (createCmd->parsed()) create(a, out);
    // list alone reports trouble by its return value, since an incomplete library is still listed;
    // the others throw.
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
