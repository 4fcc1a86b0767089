// dvdemo --export FILE.html and FILE.zip, made by the build's dvdemo from a stand-in web player
// (a page, a style sheet, two scripts, the player's code and fonts as arbitrary bytes): what
// the page and the site hold, that the page's markup stays the page's whatever the files hold,
// and the refusals. The real player plays the exports in tests/web/share_browser_test.cpp.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDvdemo = fs::path(DV_BINARY_DIR) / "bin" / "dvdemo";

// The show's folder name in these tests holds quotes, angle brackets and an ampersand, which the
// shell would act on if they were not quoted.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Outcome {
  // Stays -1 when the program did not exit by itself, for example when a signal ended it.
  int status = -1;
  std::string out, err;
};

// dvdemo with `args`, from `dir`.
Outcome Dvdemo(const fs::path& dir, const std::string& args) {
  // The output files are relative to `dir`, since the shell has changed into it by then. `args`
  // goes in as it is, so the caller quotes what needs quoting.
  const std::string command = "cd " + Quoted(dir.string()) + " && " + Quoted(kDvdemo.string()) +
                              " " + args + " >out.txt 2>err.txt";
  Outcome run;
  const int status = std::system(command.c_str());
  // std::system gives a wait status, not the exit code: an exit with 4 arrives as 1024 and has to
  // be unpacked.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = dvtest::ReadFile(dir / "out.txt");
  run.err = dvtest::ReadFile(dir / "err.txt");
  // Removed so that the folder holds only what the test and dvdemo put there.
  fs::remove(dir / "out.txt");
  fs::remove(dir / "err.txt");
  return run;
}

std::string Gunzip(const std::string& packed) {
  z_stream stream{};
  // 31 is zlib's largest window, 15, plus 16, which makes it expect a gzip header and trailer
  // instead of its own format.
  EXPECT_EQ(inflateInit2(&stream, 31), Z_OK);
  // The data is unpacked in a single call, so it must fit into this 1 MiB; more would miss
  // Z_STREAM_END and fail the expectation below.
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = uInt(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

// The bytes in the page's element `id`, unpacked when it says it is gzip.
std::string Embedded(const std::string& page, const std::string& id) {
  // The element's contents run from the end of its opening tag to the next "<", which base64
  // cannot contain. The encoding is looked for between the id and the end of the tag, so that
  // attribute has to follow the id.
  const std::size_t at = page.find("id=\"" + id + "\"");
  // Returned as text instead of failing here, so that the caller's comparison fails and names the
  // missing element.
  if (at == std::string::npos) return "(no " + id + ")";
  const std::size_t start = page.find('>', at) + 1;
  const std::string bytes = dvtest::DecodeBase64(page.substr(start, page.find('<', start) - start));
  const bool packed =
      page.substr(at, start - at).find("data-encoding=\"gzip\"") != std::string::npos;
  return packed ? Gunzip(bytes) : bytes;
}

// Only standard output is collected; the command's exit status is dropped, so callers judge by the
// text.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  // Appending by count keeps NUL bytes, so binary files can be read through `unzip -p` too.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// A stand-in web player and a show beside it, in one folder.
class WebExportTest : public ::testing::Test {
 protected:
  // Uses only the paths below and can run again on an emptied folder, which the test of the
  // refusals relies on.
  void SetUp() override {
    fs::create_directories(player);
    dvtest::WriteFile(player / "index.html",
                      "<!doctype html>\n<html>\n<head>\n<title>dvdemo</title>\n"
                      "<link rel=\"stylesheet\" href=\"player.css\">\n</head>\n<body>\n"
                      "<canvas id=\"dv-screen\"></canvas>\n<script src=\"zip.js\"></script>\n"
                      "<script src=\"player.js\"></script>\n</body>\n</html>\n");
    // This file and the two scripts hold text that would end their own element early if copied
    // into a page unchanged. "</Script>" is there because HTML ignores the case of tag names.
    dvtest::WriteFile(player / "player.css", "body::after { content: \"</style>\"; }\n");
    dvtest::WriteFile(player / "zip.js", "var a = \"</script><!-- \";\n");
    dvtest::WriteFile(player / "player.js", "var b = '</Script>';\n");
    // Long runs of one byte pack well, so this file, the fonts and the library are sure to get a
    // gzip copy in the site.
    dvtest::WriteFile(player / "dvdemo.wasm", std::string(5000, '\x01') + "\0asm");
    dvtest::WriteFile(player / "pcfonts.bin", std::string(3000, 'F'));
    fs::create_directories(show);
    dvtest::WriteFile(show / "dvscr.dat", "the script");
    dvtest::WriteFile(show / "DemoLib.pcl", std::string(20000, 'L'));
    dvtest::WriteFile(show / "TURN01.VOX", "a voice");
    // This file and Narrator lie in the show's folder but must not be exported; the archive
    // listings below would show them.
    dvtest::WriteFile(show / "keys.txt", "input Alex\\r\n");
    dvtest::WriteFile(show / "Narrator", "#!/bin/sh\n");
  }

  // `target` reaches the shell unquoted and must be a plain file name; `more` is appended directly
  // and so begins with a space.
  Outcome exportTo(const std::string& target, const std::string& more = "") {
    return Dvdemo(dir.path(), Quoted(show.string()) + " --export " + target + " --web-player " +
                                  Quoted(player.string()) + more);
  }

  // Must stay declared before `player` and `show`, whose initialisers use it: members are
  // initialised in the order of their declaration.
  dvtest::TempDir dir;
  fs::path player = dir / "player";
  // A folder name that is markup, for the page's title.
  fs::path show = dir / "a<b onclick=\"x\">&amp;";
};

TEST_F(WebExportTest, ThePageHoldsThePlayerAndTheShowAndNoMarkupOfTheirs) {
  const Outcome run = exportTo("show.html");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = dvtest::ReadFile(dir / "show.html");
  EXPECT_EQ(Embedded(page, "dv-embedded-wasm"), dvtest::ReadFile(player / "dvdemo.wasm"));
  EXPECT_EQ(Embedded(page, "dv-embedded-fonts"), dvtest::ReadFile(player / "pcfonts.bin"));
  // The show as a .zip of the files the player takes: the script, the library, the voices.
  dvtest::WriteFile(dir / "show.zip", Embedded(page, "dv-embedded-show"));
  // `unzip -Z1` prints one name per line in the archive's order, so this checks the order and the
  // absence of other files as well.
  EXPECT_EQ(Shell("cd " + Quoted(dir.path().string()) + " && unzip -Z1 show.zip"),
            "dvscr.dat\nDemoLib.pcl\nTURN01.VOX\n");
  EXPECT_EQ(Shell("cd " + Quoted(dir.path().string()) + " && unzip -p show.zip DemoLib.pcl"),
            dvtest::ReadFile(show / "DemoLib.pcl"));

  // The scripts and the style sheet are in the page, and none of them ends its element early.
  EXPECT_EQ(page.find("src=\"zip.js\""), std::string::npos);
  EXPECT_EQ(page.find("href=\"player.css\""), std::string::npos);
  // Inside a JavaScript string "<\/" means the same as "</", so the script's value is unchanged
  // while the HTML parser sees no closing tag. The "<!--" is broken up as well, because it changes
  // how the parser looks for the end of a script.
  EXPECT_NE(page.find("var a = \"<\\/script><\\!-- \";"), std::string::npos) << page;
  EXPECT_NE(page.find("var b = '<\\/Script>';"), std::string::npos) << page;
  EXPECT_NE(page.find("content: \"<\\/style>\""), std::string::npos) << page;
  // The data comes before the scripts that read it.
  EXPECT_LT(page.find("dv-embedded-show"), page.find("var a"));
  // The folder's own "&amp;" must become "&amp;amp;", so that the title shows the name exactly as
  // it is on disk.
  EXPECT_NE(page.find("<title>a&lt;b onclick=&quot;x&quot;&gt;&amp;amp; - dvdemo</title>"),
            std::string::npos);

  // What went in, and how large it is.
  for (const char* line :
       {"show.html (", "index.html, player.css, zip.js, player.js, dvdemo.wasm,",
        "  dvscr.dat (10 bytes)", "  DemoLib.pcl (19.5 KiB)", "  TURN01.VOX (7 bytes)"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;
  }
  EXPECT_EQ(run.out.find("keys.txt"), std::string::npos);
}

TEST_F(WebExportTest, TheSiteHasThePageTheShowBesideItAndGzipCopies) {
  const Outcome run = exportTo("site.zip");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string in = "cd " + Quoted(dir.path().string()) + " && ";
  EXPECT_NE(Shell(in + "unzip -tq site.zip"), "") << "unzip finds no errors";
  // The gzip copies are filtered out here, since which files get one is tested separately below.
  EXPECT_EQ(Shell(in + "unzip -Z1 site.zip | grep -v '\\.gz$'"),
            "index.html\nplayer.css\nzip.js\nplayer.js\ndvdemo.wasm\npcfonts.bin\n"
            "show/dvscr.dat\nshow/DemoLib.pcl\nshow/TURN01.VOX\n");
  // Unpacked into a folder of its own, so that a file found there can only have come from the
  // archive.
  ASSERT_EQ(std::system((in + "mkdir site && cd site && unzip -q ../site.zip").c_str()), 0);
  const fs::path site = dir / "site";
  EXPECT_NE(dvtest::ReadFile(site / "index.html")
                .find("<head>\n<meta name=\"dvdemo-show\" content=\"show/\">"),
            std::string::npos);
  EXPECT_EQ(dvtest::ReadFile(site / "show" / "DemoLib.pcl"),
            dvtest::ReadFile(show / "DemoLib.pcl"));
  // A copy a server sends as it is, for each file that packs smaller.
  for (const char* name : {"dvdemo.wasm", "pcfonts.bin", "show/DemoLib.pcl"}) {
    // The copy must unpack to exactly the file beside it, because a browser would get one in place
    // of the other.
    EXPECT_EQ(Gunzip(dvtest::ReadFile(site / (std::string(name) + ".gz"))),
              dvtest::ReadFile(site / name))
        << name;
  }
  // A gzip header and trailer alone take 18 bytes, more than the whole file.
  EXPECT_FALSE(fs::exists(site / "show" / "TURN01.VOX.gz")) << "7 bytes pack no smaller";
}

TEST_F(WebExportTest, RefusesWhatItCannotExportNamingWhy) {
  struct Case {
    const char* what;
    // Spoils one thing in a fresh show or player; the cases with bad options leave both as they
    // are.
    std::function<void(const fs::path& show, const fs::path& player)> make;
    std::string target, more;
    int status;
    std::string message;
  };
  // Gives the file its size without writing the contents, so the large cases stay quick. Both
  // sizes are 1 MiB over the limit in the message: 65 MiB against 67108864 bytes (64 MiB), and 5
  // MiB against 4194304 (4 MiB).
  const auto sparse = [](const fs::path& file, std::uintmax_t size) {
    dvtest::WriteFile(file, "");
    fs::resize_file(file, size);
  };
  const std::vector<Case> cases = {
      {"a library larger than the player takes",
       [&](const fs::path& s, const fs::path&) { sparse(s / "DemoLib.pcl", 65u << 20); },
       "show.html", "", 1, "DemoLib.pcl: it is larger than 67108864 bytes"},
      {"a voice file larger than the player takes",
       [&](const fs::path& s, const fs::path&) { sparse(s / "TURN01.VOX", 5u << 20); }, "show.html",
       "", 1, "TURN01.VOX: it is larger than 4194304 bytes"},
      {"a voice file that is a folder",
       [](const fs::path& s, const fs::path&) { fs::create_directory(s / "Bad.vox"); }, "site.zip",
       "", 1, "Bad.vox: it is a folder"},
      {"no script", [](const fs::path& s, const fs::path&) { fs::remove(s / "dvscr.dat"); },
       "show.html", "", 1, "DVScr.dat"},
      {"a player without its code",
       [](const fs::path&, const fs::path& p) { fs::remove(p / "dvdemo.wasm"); }, "show.html", "",
       1, "dvdemo.wasm"},
      {"a page of the player that names none of its scripts",
       [](const fs::path&, const fs::path& p) {
         // Has a head but neither a title nor a script, the places where an export has to put its
         // own text.
         dvtest::WriteFile(p / "index.html", "<html><head></head><body></body></html>");
       },
       "show.html", "", 4, "index.html has no <title> or no <script>"},
      {"captions of a page", [](const fs::path&, const fs::path&) {}, "show.html",
       " --captions c.vtt", 2, "--captions"},
      {"a web player for a video", [](const fs::path&, const fs::path&) {}, "show.mp4", "", 2,
       "--web-player is the web player of a web export"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture object, so each starts by emptying the folder and calling
    // SetUp() by hand. Otherwise the damage done by one case would still be there in the next.
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    SetUp();
    c.make(show, player);
    const Outcome run = exportTo(c.target, c.more);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Exactly one line: the reason, with no second message following from the first.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // A refusal must not leave a partly written export behind.
    EXPECT_FALSE(fs::exists(dir / c.target));
  }
}

// The refused run comes first and has to leave the old contents untouched; the second run then
// replaces that same file.
TEST_F(WebExportTest, ReplacesAnExistingFileOnlyWithForce) {
  dvtest::WriteFile(dir / "show.html", "the user's page");
  const Outcome refused = exportTo("show.html");
  EXPECT_EQ(refused.status, 4);
  EXPECT_NE(refused.err.find("show.html exists already; give --force to replace it"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(dvtest::ReadFile(dir / "show.html"), "the user's page");
  const Outcome forced = exportTo("show.html", " --force");
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(dvtest::ReadFile(dir / "show.html").find("dv-embedded-show"), std::string::npos);
}

TEST_F(WebExportTest, ABuildWithoutTheWebPlayerSaysWhichOptionMakesIt) {
  // With a player in the build's own share folder the export would find it and succeed, so there
  // is no refusal to test.
  if (fs::exists(fs::path(DV_BINARY_DIR) / "share" / "dvdemo" / "web" / "index.html")) {
    GTEST_SKIP() << "this build has the web player (-DDV_WEB=ON)";
  }
  // Calls Dvdemo directly because exportTo() always passes --web-player, which would hide the case
  // tested here.
  const Outcome run = Dvdemo(dir.path(), Quoted(show.string()) + " --export show.zip");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "dvdemo: --export show.zip: this dvdemo was built without the web player (configure "
            "it with -DDV_WEB=ON, or give --web-player DIR)\n");
}

}  // namespace
