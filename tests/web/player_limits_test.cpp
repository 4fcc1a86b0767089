// The web player against hostile input, in headless Chromium driven through DevTools: .zip files
// that would fill the tab (a huge entry, directory entries sharing one large entry, a size that
// lies, a bad CRC, a bomb among files the show never opens), show and key addresses off the
// page's own server, and a show of 200 000 turns on the virtual clock. Each is refused with a
// line on the page or played, with the page's process (its peak resident memory) under 300 MB.
//
// Skipped, saying why, where Emscripten or Chromium is not installed. The long show plays for
// a few minutes and is the test of its own WebPlayerSlow.*.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>

#include "support/files.h"
#include "web/web_support.h"

namespace {

namespace fs = std::filesystem;

using webtest::Chromium;
using webtest::Quoted;
using webtest::Server;
using webtest::Site;
using WebPlayer = webtest::WebPlayerTest;
using WebPlayerSlow = webtest::WebPlayerTest;

constexpr std::uint64_t kMostPageMemory = 300ull * 1024 * 1024;

// How a show ended on the page, or the message it gave instead of starting one.
struct Outcome {
  std::string status;  // the page's data-exit-status, "(none)" when not set
  std::string message;
  double milliseconds = 0;  // from the start of the wait
};

// Waits until the page sets its exit status (the show ended, or the page refused to start it),
// or, with `messageIsEnough`, until it shows a message; at most `limitMs`. The time is from
// StartTheClock, or else from the start of the wait.
Outcome WaitForOutcome(Chromium& browser, bool messageIsEnough, int limitMs) {
  const nlohmann::json v = browser.evaluate(
      "new Promise((done) => { const t0 = window.dvTestStart ?? performance.now();"
      " const look = () => {"
      " const status = document.body.dataset.exitStatus;"
      " const box = document.getElementById('dv-message');"
      " const message = box ? box.textContent : '';"
      " const ms = performance.now() - t0;"
      " if (status !== undefined || (" +
      std::string(messageIsEnough ? "true" : "false") + " && message) || ms > " +
      std::to_string(limitMs) +
      ") done({ status: status === undefined ? '(none)' : status, message, ms });"
      " else setTimeout(look, 5); }; look(); })");
  return {v["status"], v["message"], v["ms"]};
}

// Forgets how the last show ended, and starts the clock of the next WaitForOutcome.
void StartTheClock(Chromium& browser) {
  browser.evaluate(
      "delete document.body.dataset.exitStatus;"
      " document.getElementById('dv-message').textContent = '';"
      " window.dvTestStart = performance.now()");
}

std::string MiB(std::uint64_t bytes) {
  return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

// Writes one of tests/web/zip_builder.js's .zip files.
fs::path BuildZip(const fs::path& folder, const std::string& kind) {
  const fs::path out = folder / (kind + ".zip");
  const fs::path sample = Site() / "sample";
  std::string command = "node " + Quoted((webtest::kSource / "tests/web/zip_builder.js").string()) +
                        " " + kind + " " + Quoted(out.string());
  for (const char* name : {"DVScr.dat", "DemoLib.pcl"})
    command += " " + Quoted((sample / name).string());
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

TEST_F(WebPlayer, AZipBeyondThePlayersLimitsIsRefusedWithALineAndTheTabStaysSmall) {
  struct Case {
    std::string kind;
    std::string status;   // after the .zip was chosen: "(none)" when refused before any show
    std::string message;  // a part of the page's message
  };
  const Case cases[] = {
      // 1.5 MB holding one 1.5 GiB DVScr.dat.
      {"huge", "(none)",
       "huge.zip cannot be opened: DVScr.dat is 1536 MiB unpacked; the player takes at most 16 "
       "MiB."},
      // Three directory entries (DVScr.dat, DemoLib.pcl, Sound1.vox) on one 768 MiB entry.
      {"overlapping", "(none)", "overlapping.zip cannot be opened: DVScr.dat overlaps DemoLib.pcl"},
      // DVScr.dat said to be 1000 bytes and packed from 1.5 GiB: unpacking stops past 1000.
      {"lying", "53",
       "lying.zip: DVScr.dat unpacks to more than the 1000 bytes its directory says."},
      // The sample show with DVScr.dat's CRC off by one: the show finds no script.
      {"bad-crc", "53", "bad-crc.zip: DVScr.dat is damaged (its CRC does not match)."},
      // The sample show and a 1.5 GiB bomb the show never opens: it plays.
      {"unused-bomb", "0", ""},
  };
  Server server(Site());
  ASSERT_TRUE(server.up());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    dvtest::TempDir dir;
    const fs::path zip = BuildZip(dir.path(), c.kind);
    Chromium browser(dir.path());
    browser.navigate(server.url("?clock=virtual&keys=sample/keys.txt&time=10:00:00"));
    ASSERT_EQ(WaitForOutcome(browser, false, 60000).status, "0") << "the sample show at load";
    StartTheClock(browser);
    browser.chooseFile("#dv-open-zip", zip);
    const Outcome outcome = WaitForOutcome(browser, true, 60000);
    const std::uint64_t peak = browser.peakPageMemory();
    std::cout << c.kind << ".zip (" << fs::file_size(zip) << " bytes): " << outcome.message
              << " [status " << outcome.status << ", " << outcome.milliseconds
              << " ms after choosing it; the page's process at most " << MiB(peak) << "]\n";
    EXPECT_EQ(outcome.status, c.status);
    if (c.message.empty()) {
      EXPECT_EQ(outcome.message, "");
    } else {
      EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome.message;
    }
    EXPECT_GT(peak, 0u) << "no page process of the browser found";
    EXPECT_LT(peak, kMostPageMemory) << MiB(peak);
  }
}

// Another server (which lets any page read its files) holds a show and a key file; the page
// plays neither, nor anything a javascript: address names, and says why.
TEST_F(WebPlayer, AShowOrKeyAddressOffThePagesOwnServerIsRefusedWithAMessageAndAStatus) {
  Server server(Site());
  Server other(Site(), Server::kAnyOrigin);
  ASSERT_TRUE(server.up() && other.up());
  const std::string elsewhere = other.url("");  // "http://127.0.0.1:PORT/"
  const std::string sameHostOtherPort = elsewhere.substr(std::string("http:").size());
  const std::string cases[] = {
      "show=" + elsewhere + "sample/",
      "show=" + sameHostOtherPort + "sample/",  // //127.0.0.1:PORT/sample/
      "show=javascript:alert(1)//",
      "show=%20javascript:alert(1)//",
      "show=data:text/plain,x/",
      "keys=" + elsewhere + "sample/keys.txt",
      "keys=javascript:alert(1)",
  };
  dvtest::TempDir dir;
  Chromium browser(dir.path());
  for (const std::string& query : cases) {
    SCOPED_TRACE(query);
    browser.navigate(server.url("?clock=virtual&" + query));
    const Outcome outcome = WaitForOutcome(browser, false, 20000);
    EXPECT_EQ(outcome.status, "2");
    EXPECT_NE(outcome.message.find("is refused: give a path on this page's own server"),
              std::string::npos)
        << outcome.message;
    const std::string pages = browser.evaluate("document.getElementById('dv-pages').textContent");
    EXPECT_TRUE(pages.empty()) << "a show played: " << pages.substr(0, 200);
  }
}

// The stored form of a script line: each character's code raised by its position (from 1).
std::string Stored(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) out += char(line[i] + char(i + 1));
  return out + "\r\n";
}

// A short opening, then `turns` turns of 75 bytes, then a farewell: 15 MB for 200 000 turns.
std::string LongScript(int turns) {
  std::string script;
  for (const char* line : {"Darlivette", "A long show", "N", "Hello there.", "STAGE", "DARLV01U",
                           "Your name, please."}) {
    script += Stored(line);
  }
  script += Stored("Good %2, %1!");
  for (int i = 0; i < turns; ++i) {
    const std::string n = std::to_string(100000 + i);
    script += Stored("HILLS1") + Stored("HILLS2") + Stored("Turn " + n + " of many.") +
              Stored("Yes, I am still here.") + Stored("So am I, %1!");
  }
  for (const char* line : {"BEACH", "SUNSET", "The end.", "Good-bye"}) script += Stored(line);
  return script;
}

TEST_F(WebPlayerSlow, AShowOf200000TurnsOnTheVirtualClockKeepsTheTabSmall) {
  // The player's site and, beside it, the long show with the sample's library.
  dvtest::TempDir site;
  for (const auto& entry : fs::directory_iterator(Site())) {
    fs::create_symlink(entry.path(), site / entry.path().filename().string());
  }
  fs::create_directories(site / "long");
  dvtest::WriteFile(site / "long" / "DVScr.dat", LongScript(200000));
  fs::create_symlink(Site() / "sample" / "DemoLib.pcl", site / "long" / "DemoLib.pcl");
  std::cout << "the script: " << fs::file_size(site / "long" / "DVScr.dat") << " bytes\n";

  Server server(site.path());
  ASSERT_TRUE(server.up());
  dvtest::TempDir dir;
  // A hang guard only: on a small runner shared with other work the show takes minutes.
  Chromium browser(dir.path(), std::chrono::seconds(560));
  browser.navigate(server.url("?clock=virtual&show=long/&keys=sample/keys.txt&time=10:00:00"));
  const Outcome outcome = WaitForOutcome(browser, false, 540000);
  const std::uint64_t peak = browser.peakPageMemory();
  std::cout << "the show ended with status " << outcome.status << " after " << outcome.milliseconds
            << " ms; the page's process at most " << MiB(peak) << "\n";
  EXPECT_EQ(outcome.status, "0") << outcome.message;
  const std::string pages = browser.evaluate("document.getElementById('dv-pages').textContent");
  EXPECT_NE(pages.find("Press ENTER to continue"), std::string::npos) << "no closing pages";
  EXPECT_GT(peak, 0u) << "no page process of the browser found";
  EXPECT_LT(peak, kMostPageMemory) << MiB(peak);
}

}  // namespace
