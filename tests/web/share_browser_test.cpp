// A show exported for the browser (dvdemo --export show.html or site.zip), played in headless
// Chromium with the show's virtual clock and the sample's keys: the page opened from disk with
// no server, and the unzipped site served with no show in its address. Every page's text must be
// the headless run's and the canvas at scale 1 the headless run's picture, pixel for pixel. The
// exports are made by the build's dvdemo from the player scripts/build-web.sh made.
//
// Chromium is driven through DevTools and waited for in real time: the page unpacks its player
// and its show before it starts, work that Chromium's own virtual time does not wait for.
//
// Skipped, saying why, where Emscripten or Chromium is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/png.h"
#include "support/files.h"
#include "support/run.h"
#include "support/support.h"
#include "web/web_support.h"

namespace {

namespace fs = std::filesystem;

using webtest::Chromium;
using webtest::kBuild;
using webtest::kSource;
using webtest::Quoted;
using webtest::Server;
using webtest::Site;

// Exports the show in `show` to `target` with the build's dvdemo; its exit status.
int Export(const fs::path& show, const fs::path& target) {
  const std::string command = Quoted((kBuild / "bin" / "dvdemo").string()) + " " +
                              Quoted(show.string()) + " --export " + Quoted(target.string()) +
                              " --web-player " + Quoted(Site().string()) + " >/dev/null";
  return std::system(command.c_str());
}

// The keys a show is played with: its own keys.txt, else the sample's.
fs::path KeysOf(const fs::path& show) {
  return fs::exists(show / "keys.txt") ? show / "keys.txt" : kBuild / "sample" / "keys.txt";
}

// The headless run of the show in `show` with its keys, as the pages are compared with,
// from a copy in `copy` (which keeps the recording).
dvtest::RunResult Headless(const fs::path& show, const dvtest::TempDir& copy) {
  for (const auto& entry : fs::directory_iterator(show)) {
    fs::copy_file(entry.path(), copy / entry.path().filename().string());
  }
  dvtest::RunOptions ro;
  ro.time = "10:00:00";
  ro.keys = dvtest::ReadFile(KeysOf(show));
  ro.record = true;
  return dvtest::RunShowIn(copy.path(), ro);
}

// What the page showed once the show had ended.
struct PagePlay {
  std::string status;   // its data-exit-status
  std::string message;  // #dv-message
  std::string pages;    // #dv-pages
  std::string title;
  int images = 0;      // <img> elements in the document
  std::string canvas;  // the canvas's picture, as a PNG file's bytes
};

// Opens `url` in headless Chromium (with `flags`, its files in `dir`) and waits for the show's
// end.
PagePlay Play(const std::string& url, const fs::path& dir, const std::vector<std::string>& flags) {
  Chromium browser(dir, std::chrono::seconds(240), flags);
  browser.navigate(url);
  const nlohmann::json v = browser.evaluate(
      "new Promise((done) => { const look = () => {"
      " const status = document.body.dataset.exitStatus;"
      " if (status === undefined) { setTimeout(look, 20); return; }"
      " done({ status, message: document.getElementById('dv-message').textContent,"
      " pages: document.getElementById('dv-pages').textContent, title: document.title,"
      " images: document.getElementsByTagName('img').length,"
      " canvas: document.getElementById('dv-screen').toDataURL('image/png') }); };"
      " look(); })");
  const std::string canvas = v["canvas"];
  return {v["status"], v["message"], v["pages"],
          v["title"],  v["images"],  dvtest::DecodeBase64(canvas.substr(canvas.find(',') + 1))};
}

constexpr char kVirtualRun[] = "clock=virtual&time=10:00:00&scale=1&page=5&keys=";
constexpr int kComparedPage = 5;  // one with a picture, text and frames

// Exports the show in `show` to a page alone in its folder in `work` (nothing beside it that it
// could fetch instead), and opens it from disk with the show's keys (KeysOf): another folder's
// file, which Chromium reads for a page from disk only when told to.
PagePlay PlayFromDisk(const fs::path& show, const fs::path& work) {
  for (const char* folder : {"page", "keys", "browser"}) fs::create_directory(work / folder);
  EXPECT_EQ(Export(show, work / "page" / "show.html"), 0);
  fs::copy_file(KeysOf(show), work / "keys" / "keys.txt");
  return Play(
      "file://" + (work / "page" / "show.html").string() + "?" + kVirtualRun + "../keys/keys.txt",
      work / "browser", {"--allow-file-access-from-files"});
}

// The page's run against the headless run: the same pages, and with `page`, the canvas at the
// end the same picture as that page.
void ExpectPlaysAsHeadless(const PagePlay& play, const dvtest::RunResult& expected, int page,
                           const fs::path& work) {
  EXPECT_EQ(play.status, "0") << play.message;
  std::string pages;
  for (std::size_t i = 0; i < expected.screens.size(); ++i) {
    pages += (i ? "\f" : "") + expected.screens[i];
  }
  EXPECT_EQ(play.pages, pages);
  if (page == 0) return;
  char name[16];
  std::snprintf(name, sizeof name, "%04d.png", page);
  const imaging::Image want = imaging::ReadPng(*expected.recording / "screens" / name);
  dvtest::WriteFile(work / "canvas.png", play.canvas);
  const imaging::Image shot = imaging::ReadPng(work / "canvas.png");
  ASSERT_EQ(shot.width, want.width);
  ASSERT_EQ(shot.height, want.height);
  int differing = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!(shot.at(x, y) == want.at(x, y))) ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << "pixels of the canvas differ from page " << page;
}

using WebExport = webtest::WebPlayerTest;

TEST_F(WebExport, ThePageOpenedFromDiskPlaysAsTheHeadlessRunDoes) {
  dvtest::TempDir native, work;
  const dvtest::RunResult expected = Headless(kBuild / "sample", native);
  ASSERT_EQ(expected.status, 0) << expected.messages;
  const PagePlay play = PlayFromDisk(kBuild / "sample", work.path());
  EXPECT_LE(fs::file_size(work / "page" / "show.html"), 1536u * 1024u);
  ExpectPlaysAsHeadless(play, expected, kComparedPage, work.path());
}

// A voiced show's page carries its voice files, unpacked from the page as the show plays them.
TEST_F(WebExport, AVoicedShowsPagePlaysItsVoiceFilesFromThePage) {
  const fs::path show = kBuild / "sample-voiced";
  if (!fs::exists(show / "DVScr.dat")) GTEST_SKIP() << "the voiced sample is not built";
  dvtest::TempDir work;
  const PagePlay play = PlayFromDisk(show, work.path());
  EXPECT_EQ(play.status, "0") << play.message;
  EXPECT_NE(play.pages.find("Darlivette"), std::string::npos);
  // The web player's narrator says on the screen when a voice file is not there.
  EXPECT_EQ(play.pages.find("Voice file not found"), std::string::npos);
  EXPECT_EQ(play.message, "");
}

TEST_F(WebExport, TheUnzippedSitePlaysItsShowWithNoShowInTheAddress) {
  dvtest::TempDir native, out, site, browser;
  const dvtest::RunResult expected = Headless(kBuild / "sample", native);
  ASSERT_EQ(expected.status, 0) << expected.messages;
  ASSERT_EQ(Export(kBuild / "sample", out / "site.zip"), 0);
  ASSERT_EQ(std::system(("unzip -q " + Quoted((out / "site.zip").string()) + " -d " +
                         Quoted(site.path().string()))
                            .c_str()),
            0);
  fs::copy_file(kBuild / "sample" / "keys.txt", site / "keys.txt");
  Server server(site.path());
  ASSERT_TRUE(server.up());
  const PagePlay play =
      Play(server.url(std::string("?") + kVirtualRun + "keys.txt"), browser.path(), {});
  ExpectPlaysAsHeadless(play, expected, kComparedPage, out.path());
}

// The show's texts are the show's data, never the page's markup: a caption and a reply holding
// closing script tags, a script and an image with an onerror handler play as the text they are.
TEST_F(WebExport, MarkupInTheShowsTextPlaysAsText) {
  std::vector<std::string> lines;
  std::ifstream script(kSource / "sample" / "script.txt");
  for (std::string line; std::getline(script, line);) lines.push_back(line);
  ASSERT_GT(lines.size(), 10u);
  lines[6] = "</script><img src=x onerror=\"document.title='taken'\">";
  lines[7] = "Good %2, %1! </SCRIPT><script>document.title='taken'</script>";
  dvtest::TempDir show, native, work;
  dvtest::WriteScript(show.path(), lines);
  fs::copy_file(kBuild / "sample" / "DemoLib.pcl", show / "DemoLib.pcl");
  const dvtest::RunResult expected = Headless(show.path(), native);
  ASSERT_EQ(expected.status, 0) << expected.messages;
  ASSERT_NE(expected.allText().find("onerror"), std::string::npos);

  const PagePlay play = PlayFromDisk(show.path(), work.path());
  ExpectPlaysAsHeadless(play, expected, 0, work.path());
  EXPECT_EQ(play.images, 0);
  EXPECT_NE(play.title, "taken") << "the show's text ran";
}

// ---- Links and embedding, on the player's own site ------------------------------------------

// Opens `query` on the player's site in headless Chromium; `script`, run in the page before its
// own scripts, may watch the player from the start.
class SitePage {
 public:
  SitePage(const std::string& query, const std::string& script = "")
      : server_(Site()), browser_(dir_.path()) {
    if (!script.empty()) {
      browser_.call("Page.enable");
      browser_.call("Page.addScriptToEvaluateOnNewDocument", {{"source", script}});
    }
    browser_.navigate(server_.url(query));
  }
  nlohmann::json evaluate(const std::string& expression) { return browser_.evaluate(expression); }
  // The value of `expression` once it is no longer undefined (polled every 20 ms).
  nlohmann::json when(const std::string& expression) {
    return evaluate("new Promise((done) => { const look = () => { const v = (" + expression +
                    "); if (v === undefined) setTimeout(look, 20); else done(v); }; look(); })");
  }
  // A PNG of the canvas, or of the picture `expression` holds (an ImageData), in `file`.
  imaging::Image picture(const std::string& expression, const fs::path& file) {
    const std::string url = evaluate(
        "(() => { const image = " + expression +
        "; const c = document.createElement('canvas');"
        " c.width = image.width; c.height = image.height;"
        " c.getContext('2d').putImageData(image, 0, 0); return c.toDataURL('image/png'); })()");
    dvtest::WriteFile(file, dvtest::DecodeBase64(url.substr(url.find(',') + 1)));
    return imaging::ReadPng(file);
  }

 private:
  dvtest::TempDir dir_;
  Server server_;
  Chromium browser_;
};

constexpr char kCanvasImage[] =
    "document.getElementById('dv-screen').getContext('2d').getImageData(0, 0, 640, 480)";

int DifferingPixels(const imaging::Image& a, const imaging::Image& b) {
  if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
  int differing = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (!(a.at(x, y) == b.at(x, y))) ++differing;
    }
  }
  return differing;
}

// The native preview of turn `turn` (with the stand-in name, at 10:00), as the poster is drawn.
imaging::Image NativePreview(int turn, const fs::path& folder) {
  const std::string command = Quoted((kBuild / "bin" / "dvdemo").string()) + " " +
                              Quoted((kBuild / "sample").string()) + " --time 10:00:00 --preview " +
                              Quoted((folder / "preview.png").string()) + " --from-turn " +
                              std::to_string(turn) + " --force 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return imaging::ReadPng(folder / "preview.png");
}

// Before any key, the canvas holds the first turn's page, drawn by the player itself, and the
// show has not started; with turn=N, turn N's.
TEST_F(WebExport, ThePosterIsTheFirstTurnsPageBeforeAnyKey) {
  dvtest::TempDir work;
  for (int turn : {1, 3}) {
    SCOPED_TRACE(turn);
    SitePage page("?mute=1&time=10:00:00&scale=1" +
                  (turn > 1 ? "&turn=" + std::to_string(turn) : std::string()));
    EXPECT_EQ(page.when("document.body.dataset.poster").get<std::string>(), "drawn");
    EXPECT_TRUE(page.evaluate("document.body.dataset.exitStatus === undefined"));
    EXPECT_TRUE(page.evaluate("Module.dvPlayer.running === false"));
    EXPECT_EQ(DifferingPixels(page.picture(kCanvasImage, work / "canvas.png"),
                              NativePreview(turn, work.path())),
              0);
    // The first key starts the show.
    page.evaluate(
        "document.getElementById('dv-screen').dispatchEvent("
        "new KeyboardEvent('keydown', { key: 'x', bubbles: true }))");
    EXPECT_TRUE(page.when("Module.dvPlayer.running || undefined"));
  }
}

// turn=3 shows the show from turn 3 on: the first picture the page draws is the screen as turn 3
// begins, and the run goes on to the show's end.
TEST_F(WebExport, TurnThreeStartsAtTurnThree) {
  dvtest::TempDir native, work;
  const dvtest::RunResult expected = Headless(kBuild / "sample", native);
  ASSERT_EQ(expected.status, 0) << expected.messages;
  // The player's every picture as the page is given it, the first one kept.
  SitePage page(std::string("?clock=virtual&time=10:00:00&scale=1&turn=3&keys=sample/keys.txt"),
                "let module; Object.defineProperty(window, 'Module', { configurable: true,"
                " get() { return module; }, set(m) { module = m;"
                " const player = m.dvPlayer; if (!player || player.watched) return;"
                " player.watched = true; const present = player.present.bind(player);"
                " player.present = (rgba, w, h, now) => { if (!window.dvFirst)"
                " window.dvFirst = new ImageData(new Uint8ClampedArray(rgba), w, h);"
                " present(rgba, w, h, now); }; } });");
  EXPECT_EQ(page.when("document.body.dataset.exitStatus").get<std::string>(), "0");
  const imaging::Image first = page.picture("window.dvFirst", work / "first.png");
  int matched = 0;
  for (std::size_t i = 0; i < expected.screens.size() && matched == 0; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.png", int(i + 1));
    if (DifferingPixels(first, imaging::ReadPng(*expected.recording / "screens" / name)) == 0) {
      matched = int(i + 1);
    }
  }
  // Page 5, turn 2's finished page: the screen as turn 3 begins, when the front-end takes over
  // (as --from-turn 3 hands it to the window); none of the pages before it was drawn.
  EXPECT_EQ(matched, 5) << "the first picture is no page of the headless run, or an earlier one";
}

// embed=1 shows the screen alone: nothing else of the page is laid out where a viewer sees it
// (what is there for screen readers only, a pixel off the page, stays).
TEST_F(WebExport, EmbeddedThePageShowsOnlyTheScreen) {
  const std::string others =
      "[...document.body.querySelectorAll('*')].filter((e) => e.getClientRects().length &&"
      " e.tagName !== 'SCRIPT' && !e.closest('.dv-offscreen') &&"
      " !['dv-stage', 'dv-screen'].includes(e.id))"
      ".map((e) => e.id || e.tagName).join(' ')";
  for (const bool embed : {false, true}) {
    SCOPED_TRACE(embed);
    SitePage page(std::string("?mute=1&time=10:00:00") + (embed ? "&embed=1" : ""));
    page.when("document.body.dataset.poster");
    const std::string shown = page.evaluate(others);
    if (embed) {
      EXPECT_EQ(shown, "");
    } else {
      EXPECT_NE(shown.find("dv-bar"), std::string::npos) << shown;
    }
  }
}

// "Copy link to this turn" gives this page's address with the turn the show is in.
TEST_F(WebExport, TheCopiedLinkNamesTheTurnTheShowIsIn) {
  SitePage page("?clock=virtual&time=10:00:00&keys=sample/keys.txt");
  EXPECT_EQ(page.when("document.body.dataset.exitStatus").get<std::string>(), "0");
  EXPECT_TRUE(page.evaluate("!document.getElementById('dv-copy-link').hidden"));
  page.evaluate("document.getElementById('dv-copy-link').click()");
  const std::string message = page.when(
      "document.getElementById('dv-message').textContent.includes('turn=') ?"
      " document.getElementById('dv-message').textContent : undefined");
  const std::string link = message.substr(message.find("http"));
  EXPECT_NE(message.find("turn 13: "), std::string::npos) << message;
  EXPECT_NE(link.find("keys=sample%2Fkeys.txt"), std::string::npos) << link;
  EXPECT_NE(link.find("&turn=13"), std::string::npos) << link;
}

}  // namespace
