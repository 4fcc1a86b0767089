// The web player in a real browser: the player is built with Emscripten (scripts/build-web.sh,
// once), served on 127.0.0.1 by python3's http.server, and the sample show is played with its key
// file in headless Chromium on the virtual clock in the VGA, EGA and text layouts. The text of
// every page the page gives back (#dv-pages) must be the headless run's, and a screenshot of the
// canvas at scale 1 (its 640 x 480 box, the page letterboxed in it) must be the headless run's
// picture of the same page, pixel for pixel.
//
// Skipped, saying why, where Emscripten or Chromium is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/png.h"
#include "support/files.h"
#include "support/run.h"
#include "web/web_support.h"

namespace {

namespace fs = std::filesystem;

using webtest::kBuild;
using webtest::Quoted;
using webtest::Server;
using webtest::Site;

// What the page left after a run in headless Chromium.
struct PageRun {
  std::string dom;
  fs::path screenshot;
};

PageRun RunInChromium(const std::string& url, const fs::path& dir, int width, int height) {
  PageRun run;
  run.screenshot = dir / "screenshot.png";
  const fs::path dom = dir / "dom.html";
  std::string command = "timeout 120 chromium --headless";
  if (::geteuid() == 0) command += " --no-sandbox";
  command +=
      " --disable-gpu --no-first-run --disable-background-networking"
      " --disable-component-update --disable-sync --hide-scrollbars"
      " --user-data-dir=" +
      Quoted((dir / "profile").string()) +
      " --virtual-time-budget=600000 --window-size=" + std::to_string(width) + "," +
      std::to_string(height) + " --screenshot=" + Quoted(run.screenshot.string()) + " --dump-dom " +
      Quoted(url) + " >" + Quoted(dom.string()) + " 2>" + Quoted((dir / "chromium.log").string());
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << command;
  run.dom = dvtest::ReadFile(dom);
  return run;
}

// The text of the element with id `id` in a dumped DOM, with the serializer's escapes undone.
std::string ElementText(const std::string& dom, const std::string& id) {
  const std::size_t open = dom.find("id=\"" + id + "\"");
  if (open == std::string::npos) return "(no element " + id + ")";
  const std::size_t start = dom.find('>', open) + 1;
  const std::size_t end = dom.find('<', start);
  std::string raw = dom.substr(start, end - start), text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    bool replaced = false;
    for (auto [entity, ch] : {std::pair<const char*, const char*>{"&amp;", "&"},
                              {"&lt;", "<"},
                              {"&gt;", ">"},
                              {"&quot;", "\""},
                              {"&nbsp;", "\xC2\xA0"}}) {
      if (raw.compare(i, std::strlen(entity), entity) == 0) {
        text += ch;
        i += std::strlen(entity) - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) text += raw[i];
  }
  return text;
}

std::string ExitStatus(const std::string& dom) {
  const std::string key = "data-exit-status=\"";
  const std::size_t at = dom.find(key);
  if (at == std::string::npos) return "(none)";
  return dom.substr(at + key.size(), dom.find('"', at + key.size()) - at - key.size());
}

using WebPlayer = webtest::WebPlayerTest;

TEST_F(WebPlayer, PlaysTheSampleShowInChromiumAsTheHeadlessRunDoes) {
  struct Layout {
    std::string adapter;
    int page;  // the page whose picture is compared: one with a picture, text and frames
  };
  const Layout layouts[] = {{"vga", 5}, {"ega", 5}, {"cga", 3}};
  Server server(Site());
  ASSERT_TRUE(server.up()) << "python3 -m http.server did not start";
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.adapter);
    // The headless run, from a copy of the sample show so its folder stays as built.
    dvtest::TempDir native;
    for (const char* name : {"DVScr.dat", "DemoLib.pcl", "keys.txt"}) {
      fs::copy_file(kBuild / "sample" / name, native / name);
    }
    dvtest::RunOptions ro;
    ro.adapter = layout.adapter;
    ro.time = "10:00:00";
    ro.keys = dvtest::ReadFile(native / "keys.txt");
    ro.record = true;
    const dvtest::RunResult expected = dvtest::RunShowIn(native.path(), ro);
    ASSERT_EQ(expected.status, 0) << expected.messages;
    ASSERT_GE(expected.screens.size(), std::size_t(layout.page));
    const imaging::Image page = imaging::ReadPng(
        *expected.recording / "screens" /
        (std::string(layout.page < 10 ? "000" : "00") + std::to_string(layout.page) + ".png"));
    // The canvas at scale 1 shows the 640 x 200 text screen line-doubled, as the window does.
    const int shownHeight = page.width >= 3 * page.height ? 2 * page.height : page.height;

    dvtest::TempDir browser;
    const PageRun run = RunInChromium(
        server.url("?clock=virtual&keys=sample/keys.txt&time=10:00:00&scale=1&adapter=" +
                   layout.adapter + "&page=" + std::to_string(layout.page)),
        browser.path(), 640, 480);
    EXPECT_EQ(ExitStatus(run.dom), "0") << ElementText(run.dom, "dv-message");

    std::string pages;
    for (std::size_t i = 0; i < expected.screens.size(); ++i) {
      pages += (i ? "\f" : "") + expected.screens[i];
    }
    EXPECT_EQ(ElementText(run.dom, "dv-pages"), pages);

    const imaging::Image shot = imaging::ReadPng(run.screenshot);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // The box is 640 x 480 whatever the mode: a shorter page sits in its middle, on black.
    const int top = (480 - shownHeight) / 2;
    int differing = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const bool inPage = y >= top && y < top + shownHeight;
        const int sourceRow = shownHeight == page.height ? y - top : (y - top) / 2;
        const pc::Rgb want = inPage ? page.at(x, sourceRow) : pc::Rgb{0, 0, 0};
        if (!(shot.at(x, y) == want)) ++differing;
      }
    }
    EXPECT_EQ(differing, 0) << "pixels of the screenshot differ from page " << layout.page;
  }
}

// A show address with nothing there: the show's own error report ("File not found" for its
// script) and a plain message naming what was missing; nothing hangs. (The key file's first
// key answers the report's "Hit any key".)
TEST_F(WebPlayer, AShowThatIsNotThereGivesTheShowsErrorReportAndAPlainMessage) {
  Server server(Site());
  ASSERT_TRUE(server.up());
  dvtest::TempDir browser;
  const PageRun run = RunInChromium(server.url("?clock=virtual&show=nowhere/&keys=sample/keys.txt"),
                                    browser.path(), 640, 400);
  EXPECT_EQ(ExitStatus(run.dom), "53");
  const std::string message = ElementText(run.dom, "dv-message");
  EXPECT_NE(message.find("Not found on the web server"), std::string::npos) << message;
  EXPECT_NE(message.find("nowhere/DVScr.dat"), std::string::npos) << message;
  EXPECT_NE(ElementText(run.dom, "dv-pages").find("File not found"), std::string::npos);
}

}  // namespace
