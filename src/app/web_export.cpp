/*
 * Builds a web export of a show, either one HTML page with the player and the show inside it or a
 * .zip laid out as a site. The target's extension chooses between the two. The player's files and
 * then the show's are read whole into memory as names with bytes, one of two makers joins them
 * into a single string, and that string is written to disk as the last step. The readers and
 * makers report trouble by throwing; WebExport turns the exceptions into a message and an exit
 * status. Size limits are applied while reading, so the makers take what they are given.
 */
#include "app/web_export.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "app/helpers.h"
#include "app/run.h"
#include "app/zip_archive.h"
#include "files/files.h"
#include "runtime/runtime.h"
#include "script/rules.h"
#include "script/script.h"
#include "version.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// Changes byte for byte, so the result has the length of `text` and positions in one hold for the
// other, which InlineText counts on. The lambda takes unsigned char because std::tolower is
// undefined for negative values, which a plain char above 127 can be.
std::string Lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The player's page, and the files besides those its page names.
constexpr char kPage[] = "index.html";
constexpr char kWasm[] = "dvdemo.wasm";
constexpr char kFonts[] = "pcfonts.bin";
// The largest file of the player that is read.
constexpr std::uint64_t kLargestPlayerFile = WebLimits::kLibrary;
// The folder of the show in a site's .zip; the page plays it when its address names none.
constexpr char kSiteShowFolder[] = "show/";

// Every three bytes become four digits of six bits, and a shorter last group is filled up with
// "=", so the length is a multiple of four: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. Empty
// input gives an empty string.
std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round to a huge number for input shorter
  // than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                            std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
                            std::uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kDigits[(v >> shift) & 63];
  }
  // One or two bytes are left here. One byte gives two digits and "=="; two bytes give three
  // digits and one "=". The bits missing from the last digit are zero.
  if (i < bytes.size()) {
    std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// `text` as the text of an HTML element or the value of a quoted attribute.
std::string HtmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A script or style sheet as the text of its element in the page: nothing in it can end the
// element early ("</script" and "</style", in any letter case, become "<\/script" and
// "<\/style", which a script's strings, regular expressions and comments and a style sheet's
// strings read the same), nor start the parser's escaped state ("<!--" becomes "<\!--").
std::string InlineText(const std::string& text) {
  // Only the search uses the lowered copy; the output is taken from `text`, so the letter case of
  // the script is kept.
  const std::string lowered = Lowered(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = std::string_view(lowered).substr(i);
    if (rest.starts_with("</script") || rest.starts_with("</style")) {
      // Only the first two characters are replaced here. The tag's name follows from the next
      // rounds of the loop, in its own letter case.
      out += "<\\/";
      ++i;  // past the "/"
    } else if (rest.starts_with("<!--")) {
      out += "<\\!";
      ++i;  // past the "!"
    } else {
      out += text[i];
    }
  }
  return out;
}

// The name must match in letter case too. The reference points into `files`, so it holds only
// while that vector lives unchanged.
const NamedFile& Find(const std::vector<NamedFile>& files, const std::string& name) {
  for (const NamedFile& f : files) {
    if (f.name == name) return f;
  }
  throw std::runtime_error("the web player has no " + name);
}

// Bytes the page reads back with embeddedBytes() (web/player.js): base64, gzip-packed when
// `packed`, in an element the browser keeps as text and never runs.
std::string DataBlock(const std::string& id, std::string_view bytes, bool packed) {
  return "<script type=\"application/octet-stream\" id=\"" + id + "\"" +
         (packed ? " data-encoding=\"gzip\"" : "") + ">" + Base64(packed ? Gzip(bytes) : bytes) +
         "</script>\n";
}

// The style sheets and scripts `page` names, in their order (the player's own files: names
// without a folder).
std::vector<std::string> NamedByPage(const std::string& page) {
  // The tags must be written exactly like this: one with a further attribute, other quotes or a
  // folder in its name is not found, and its file is then neither read nor put inline. That also
  // keeps the blocks of DataBlock out, since their tags begin with a type.
  static const std::regex kReference(
      R"rx(<link rel="stylesheet" href="([^"/]+)">|<script src="([^"/]+)"></script>)rx");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), kReference);
       it != std::sregex_iterator(); ++it) {
    // Group 1 is set for a style sheet and group 2 for a script, never both.
    names.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  }
  return names;
}

// Units are of 1024: 1023 gives "1023 bytes", 1536 gives "1.5 KiB" and 1048576 gives "1.00 MiB".
std::string Size(std::uint64_t bytes) {
  char text[32];
  if (bytes < 1024) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.2f MiB", double(bytes) / (1024 * 1024));
  }
  return text;
}

// The most bytes ReadShowFiles accepts for a file, chosen by its name in any letter case. A name
// that is neither the script's nor a .vox file gets the library's limit.
std::uint64_t LargestFor(const std::string& name) {
  const std::string lowered = Lowered(name);
  if (lowered == Lowered(script::kScriptFile)) return WebLimits::kScript;
  if (lowered.ends_with(".vox")) return WebLimits::kVoice;
  return WebLimits::kLibrary;
}

}  // namespace

// Only the last extension counts, in any letter case: "demo.HTM" is a page and "demo.html.zip" a
// site. No extension or another one gives nullopt.
std::optional<WebExportKind> WebExportKindOf(const fs::path& file) {
  const std::string extension = Lowered(file.extension().string());
  if (extension == ".html" || extension == ".htm") return WebExportKind::Html;
  if (extension == ".zip") return WebExportKind::Zip;
  return std::nullopt;
}

// The folder counts as a player when it has a regular index.html; the other files are first missed
// when ReadPlayerFiles reads them. The error_code keeps a failed look at the disk from throwing,
// so it counts as no player.
std::optional<fs::path> InstalledWebPlayer() {
  const std::optional<fs::path> programs = DvdemoFolder();
  if (!programs) return std::nullopt;
  const fs::path player = (*programs / dvdemo::kWebPlayerFromPrograms).lexically_normal();
  std::error_code ec;
  if (!fs::is_regular_file(player / kPage, ec)) return std::nullopt;
  return player;
}

// Gives the script first, the library second and then the voices in sorted order. Throws FileError
// when the folder cannot be listed or the files together pass the limit.
std::vector<NamedFile> ReadShowFiles(const fs::path& folder) {
  std::vector<fs::path> paths = {
      runtime::ResolveInFolder(folder, script::kScriptFile),
      runtime::ResolveInFolder(folder, std::string(script::kLibraryName))};
  std::vector<fs::path> voices;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (Lowered(it->path().extension().string()) == ".vox") voices.push_back(it->path());
  }
  // An error in opening the folder or in stepping through it ends the loop early, so it is looked
  // at here, before a partial list of voices could be taken for the whole.
  if (ec)
    throw files::FileError("cannot read the show folder " + folder.string() + ": " + ec.message());
  // A directory is listed in no set order; sorting gives the same order of files in each export of
  // the same show.
  std::sort(voices.begin(), voices.end());
  paths.insert(paths.end(), voices.begin(), voices.end());

  std::vector<NamedFile> show;
  std::uint64_t total = 0;
  for (const fs::path& path : paths) {
    const std::string name = path.filename().string();
    NamedFile file{name, files::ReadRegularFile(path, LargestFor(name))};
    total += file.bytes.size();
    // Checked after each file, so reading stops at the first one that goes over. A total of
    // exactly the limit is accepted.
    if (total > WebLimits::kTotal) {
      throw files::FileError("cannot export " + folder.string() + ": its files are more than " +
                             Size(WebLimits::kTotal) + ", the most the web player takes");
    }
    show.push_back(std::move(file));
  }
  return show;
}

// The page is read first because its text says which style sheets and scripts to read next. A file
// the page starts to name is therefore exported without a change here.
std::vector<NamedFile> ReadPlayerFiles(const fs::path& player) {
  std::vector<NamedFile> files = {
      {kPage, files::ReadRegularFile(player / kPage, kLargestPlayerFile)}};
  std::vector<std::string> names = NamedByPage(files[0].bytes);
  names.push_back(kWasm);
  names.push_back(kFonts);
  for (const std::string& name : names) {
    files.push_back({name, files::ReadRegularFile(player / name, kLargestPlayerFile)});
  }
  return files;
}

std::string MakeHtmlPage(const std::vector<NamedFile>& player, const std::vector<NamedFile>& show,
                         const std::string& title) {
  std::string page = Find(player, kPage).bytes;
  const std::size_t titleStart = page.find("<title>");
  const std::size_t titleEnd = page.find("</title>");
  const std::size_t firstScript = page.find("<script");
  if (titleStart == std::string::npos || titleEnd < titleStart ||
      firstScript == std::string::npos) {
    throw std::runtime_error("the web player's index.html has no <title> or no <script>");
  }
  // The player's code, its fonts and the show, each read back by the page before the player
  // starts: so they come before the first script.
  ZipArchive archive;
  for (const NamedFile& f : show) archive.add(f.name, f.bytes);
  const std::string blocks = DataBlock("dv-embedded-wasm", Find(player, kWasm).bytes, true) +
                             DataBlock("dv-embedded-fonts", Find(player, kFonts).bytes, true) +
                             DataBlock("dv-embedded-show", archive.finish(), false);
  // The blocks go in before the title is changed, so titleStart and titleEnd are still right for
  // the next step. This needs the title to stand before the first script.
  page.insert(firstScript, blocks);
  // The part replaced stops short of the closing title tag, which stays in the page.
  page.replace(titleStart, titleEnd - titleStart, "<title>" + HtmlEscaped(title) + " - dvdemo");

  // The names are collected once, before anything is put inline, so the text of a script or style
  // sheet adds none. The tags are rebuilt in the very form NamedByPage matches, and each is
  // searched for afresh because every replacement moves what follows it.
  for (const std::string& name : NamedByPage(page)) {
    const std::string& text = Find(player, name).bytes;
    const std::string style = "<link rel=\"stylesheet\" href=\"" + name + "\">";
    const std::string script = "<script src=\"" + name + "\"></script>";
    if (std::size_t at = page.find(style); at != std::string::npos) {
      page.replace(at, style.size(), "<style>\n" + InlineText(text) + "</style>");
    } else if (std::size_t at2 = page.find(script); at2 != std::string::npos) {
      page.replace(at2, script.size(), "<script>\n" + InlineText(text) + "</script>");
    }
  }
  return page;
}

// Puts the player's files at the root of the archive and the show's in their own folder. Throws
// when index.html has no head tag to carry that folder's name.
std::string MakeSiteZip(const std::vector<NamedFile>& player, const std::vector<NamedFile>& show) {
  ZipArchive archive;
  auto add = [&](const std::string& name, const std::string& bytes) {
    archive.add(name, bytes);
    // A copy a server sends as it is to a browser that takes gzip, where it is smaller.
    std::string packed = Gzip(bytes);
    if (packed.size() < bytes.size()) archive.add(name + ".gz", packed);
  };
  for (const NamedFile& f : player) {
    std::string bytes = f.bytes;
    if (f.name == kPage) {
      const std::size_t head = bytes.find("<head>");
      if (head == std::string::npos)
        throw std::runtime_error("the web player's index.html has no <head>");
      // The 6 is the length of the head tag, so the new line comes right after it. It goes in
      // before add() runs, so the .gz copy has it too.
      bytes.insert(head + 6, std::string("\n<meta name=\"dvdemo-show\" content=\"") +
                                 kSiteShowFolder + "\">");
    }
    add(f.name, bytes);
  }
  for (const NamedFile& f : show) add(kSiteShowFolder + f.name, f.bytes);
  return archive.finish();
}

// options.exportSettings.file must be set and have an extension WebExportKindOf knows, since both
// are used unchecked. Returns 0 only when the file is written.
int WebExport(const AppOptions& options, std::ostream& out, std::ostream& err) {
  const ExportSettings& es = options.exportSettings;
  const fs::path target = *es.file;
  const WebExportKind kind = *WebExportKindOf(target);
  if (es.captions) {
    err << "dvdemo: --captions: a web export shows the captions itself; leave out --captions\n";
    return kBadOptions;
  }
  const std::optional<fs::path> player = es.webPlayer ? es.webPlayer : InstalledWebPlayer();
  if (!player) {
    err << "dvdemo: --export " << target.string()
        << ": this dvdemo was built without the web player (configure it with -DDV_WEB=ON, "
           "or give --web-player DIR)\n";
    return kCannotStart;
  }
  std::vector<NamedFile> playerFiles, show;
  try {
    playerFiles = ReadPlayerFiles(*player);
  } catch (const files::FileError& e) {
    err << "dvdemo: --export: the web player in " << player->string() << ": " << e.what() << '\n';
    return kCannotStart;
  }
  try {
    show = ReadShowFiles(options.currentDirectory);
  } catch (const files::FileError& e) {
    err << "dvdemo: --export: " << e.what() << '\n';
    return kCannotStart;
  }
  std::string bytes;
  try {
    // Made absolute first so that a relative folder has a name to show: "shows/demo" gives "demo".
    // When the last part is empty, as for the root folder, the page is titled "show".
    const std::string title =
        fs::absolute(options.currentDirectory).lexically_normal().filename().string();
    // The whole result is made before the target is touched, so an error in making it leaves an
    // earlier export as it was.
    bytes = kind == WebExportKind::Html
                ? MakeHtmlPage(playerFiles, show, title.empty() ? "show" : title)
                : MakeSiteZip(playerFiles, show);
    files::WriteFileSafely(target, bytes,
                           es.force ? files::Existing::Replace : files::Existing::Refuse);
  } catch (const files::ExistsError&) {
    err << "dvdemo: --export: " << target.string()
        << " exists already; give --force to replace it\n";
    return kRecordingFailed;
  } catch (const std::runtime_error& e) {
    err << "dvdemo: --export: " << target.string() << ": " << e.what() << '\n';
    return kRecordingFailed;
  }
  // These are the sizes as read, before packing and base64, so they do not add up to the size
  // given for the target.
  std::uint64_t playerSize = 0;
  std::string playerNames;
  for (const NamedFile& f : playerFiles) {
    playerSize += f.bytes.size();
    playerNames += (playerNames.empty() ? "" : ", ") + f.name;
  }
  out << target.string() << " (" << Size(bytes.size()) << ", "
      << (kind == WebExportKind::Html ? "one page that plays from disk" : "a site for a web host")
      << "):\n  the web player: " << playerNames << " (" << Size(playerSize) << ")\n";
  for (const NamedFile& f : show) {
    out << "  " << (kind == WebExportKind::Zip ? kSiteShowFolder : "") << f.name << " ("
        << Size(f.bytes.size()) << ")\n";
  }
  return 0;
}

}  // namespace app
