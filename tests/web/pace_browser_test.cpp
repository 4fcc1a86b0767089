// The page at the viewer's own pace and aloud, in headless Chromium: speed=2 halves the run on
// the viewer's clock with the same pages; the pause stops the show's clock and keys typed
// meanwhile reach nobody; speak=1 hands each utterance to the browser's speech in order and
// the show waits for each one's end (or for a browser that never ends one, a timeout); "Save
// my keys" after a person's run downloads a key file that, replayed headless, is the same run.
// Bad values of the new parameters are refused with a message.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/utterance.h"
#include "support/files.h"
#include "support/run.h"
#include "support/support.h"
#include "web/web_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using webtest::kBuild;
using webtest::Site;

class PagePace : public webtest::WebPlayerTest {
 protected:
  // A small show on the player's site, so a run on the real clock is short: a title, two
  // turns with their captions and a closing page.
  static void SetUpTestSuite() {
    if (Site().empty()) return;
    const fs::path show = Site() / "pace";
    fs::remove_all(show);
    fs::create_directories(show);
    dvtest::WriteScript(show,
                        {"Darlivette", "Tiny", "N", "Welcome, reader", "AB", "CD", "Caption one",
                         "Hello %1, how are you?", "AB", "CD", "Caption two", "bye"});
    fs::copy_file(kBuild / "sample" / "DemoLib.pcl", show / "DemoLib.pcl");
  }
  // The small show's run headless with `keys`, at ten in the morning.
  static dvtest::RunResult native(const std::string& keys) {
    dvtest::TempDir copy;
    for (const char* name : {"DVScr.dat", "DemoLib.pcl"})
      fs::copy_file(Site() / "pace" / name, copy / name);
    dvtest::RunOptions ro;
    ro.time = "10:00:00";
    ro.keys = keys;
    return dvtest::RunShowIn(copy.path(), ro);
  }
  // What a run said, each complete utterance's line as the page's log has it.
  static std::vector<std::string> lines(const std::vector<runtime::Utterance>& said) {
    std::vector<std::string> out;
    for (const runtime::Utterance& u : said) out.push_back(runtime::SaidLine(u));
    return out;
  }
  static std::vector<std::string> logLines(webtest::Chromium& page) {
    // Entries go into the log at most every quarter second: the last ones are there after it.
    std::this_thread::sleep_for(400ms);
    return page.evaluate("[...document.querySelectorAll('#dv-log p')].map((p) => p.textContent)")
        .get<std::vector<std::string>>();
  }
  static std::string endOf(webtest::Chromium& page) {
    return page.when("document.body.dataset.exitStatus").get<std::string>();
  }
  // The small show headless with kKeys, which go into its folder on the site for the page.
  static dvtest::RunResult scripted() {
    dvtest::WriteFile(Site() / "pace" / "keys.txt", kKeys);
    return native(kKeys);
  }
  // Opens `query` on the player's site in headless Chromium; `script` runs in the page before
  // its own scripts (to watch the page, or to stand in for the browser's speech).
  webtest::Chromium& open(const std::string& query, const std::string& script = "") {
    server_.emplace(Site());
    EXPECT_TRUE(server_->up());
    page_.emplace(dir_.path());
    if (!script.empty()) {
      page_->call("Page.enable");
      page_->call("Page.addScriptToEvaluateOnNewDocument", {{"source", script}});
    }
    page_->navigate(server_->url(query));
    return *page_;
  }
  std::string url(const std::string& query) const { return server_->url(query); }

  // The keys of a scripted run: the name, then Enter at each of the show's prompts.
  static constexpr char kKeys[] =
      "input Ann\\r\n"
      "on \"Press ENTER to continue\" +0.5 \\r\n"
      "on \"Press ENTER to continue\" +0.5 \\r\n"
      "on \"Press ENTER to continue\" +0.5 \\r\n"
      "on \"Press ENTER to continue\" +0.5 \\r\n";

 private:
  dvtest::TempDir dir_;
  std::optional<webtest::Server> server_;
  std::optional<webtest::Chromium> page_;
};

// speed=2 on the virtual clock: the sample's pages as at speed 1, in half the viewer's time,
// which is the native --speed 2 run's.
TEST_F(PagePace, SpeedTwoHalvesTheViewersTimeWithTheSamePages) {
  dvtest::TempDir copy;
  for (const char* name : {"DVScr.dat", "DemoLib.pcl", "keys.txt"})
    fs::copy_file(kBuild / "sample" / name, copy / name);
  dvtest::RunOptions ro;
  ro.time = "10:00:00";
  ro.keys = dvtest::ReadFile(copy / "keys.txt");
  const dvtest::RunResult plain = dvtest::RunShowIn(copy.path(), ro);
  ro.args = {"--speed", "2"};
  const dvtest::RunResult twice = dvtest::RunShowIn(copy.path(), ro);
  ASSERT_EQ(plain.status, 0) << plain.messages;
  ASSERT_EQ(twice.status, 0) << twice.messages;
  std::string pages;
  for (std::size_t i = 0; i < plain.screens.size(); ++i)
    pages += (i ? "\f" : "") + plain.screens[i];

  webtest::Chromium& page = open("?clock=virtual&time=10:00:00&keys=sample/keys.txt");
  std::vector<double> viewer;
  for (const char* speed : {"1", "2"}) {
    SCOPED_TRACE(std::string("speed=") + speed);
    page.navigate(url("?clock=virtual&time=10:00:00&keys=sample/keys.txt&speed=") + speed);
    ASSERT_EQ(endOf(page), "0") << page.evaluate(
        "document.getElementById('dv-message').textContent");
    EXPECT_EQ(page.evaluate("document.getElementById('dv-pages').textContent"), pages);
    viewer.push_back(
        std::stod(page.evaluate("document.body.dataset.viewerSeconds").get<std::string>()));
  }
  ASSERT_GT(viewer[0], 60);
  EXPECT_NEAR(viewer[0], plain.viewerSeconds, 1e-6 * plain.viewerSeconds);
  EXPECT_NEAR(viewer[1], twice.viewerSeconds, 1e-6 * twice.viewerSeconds);
  EXPECT_NEAR(viewer[1] / viewer[0], 0.5, 0.005);
}

// The pause on the real clock: F2 stops the show's clock, the page says so outside the picture,
// the keys typed meanwhile reach nobody, and the pause button goes on. The viewer's time is the
// show's (at speed 4, a quarter) plus the pause.
TEST_F(PagePace, ThePauseStopsTheClockAndItsKeysGoToNobody) {
  const dvtest::RunResult expected = scripted();
  ASSERT_EQ(expected.status, 0) << expected.messages;
  webtest::Chromium& page =
      open("?show=pace/&keys=pace/keys.txt&clock=real&poster=0&time=10:00:00&mute=1&speed=4");
  page.when("document.querySelector('#dv-log p') ? true : undefined");
  page.evaluate("document.getElementById('dv-screen').focus()");
  page.press("F2");
  const double pausedAt =
      page.when("document.body.dataset.paused === 'pause' ? performance.now() : undefined");
  EXPECT_NE(page.evaluate("document.title").get<std::string>().find("paused"), std::string::npos);
  EXPECT_NE(page.evaluate("document.getElementById('dv-status').textContent")
                .get<std::string>()
                .find("Paused"),
            std::string::npos);
  // The touch screen's text field types nothing meanwhile.
  EXPECT_EQ(page.evaluate("document.getElementById('dv-line').readOnly"), true);
  const std::vector<std::string> before = logLines(page);
  const std::string canvas = page.evaluate("document.getElementById('dv-screen').toDataURL()");
  for (const char* key : {"Z", "o", "e", "Enter"}) page.press(key);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(logLines(page), before) << "the show went on while paused";
  EXPECT_EQ(page.evaluate("document.getElementById('dv-screen').toDataURL()"), canvas);
  const double goneOnAt =
      page.evaluate("document.getElementById('dv-pause').click(); performance.now()");
  ASSERT_EQ(endOf(page), "0");
  EXPECT_EQ(page.evaluate("document.body.dataset.paused"), json());
  EXPECT_EQ(page.evaluate("document.getElementById('dv-line').readOnly"), false);
  EXPECT_EQ(logLines(page), lines(expected.said)) << "a key typed while paused reached the show";
  const double show =
      std::stod(page.evaluate("document.body.dataset.showSeconds").get<std::string>());
  const double viewer =
      std::stod(page.evaluate("document.body.dataset.viewerSeconds").get<std::string>());
  const double paused = (goneOnAt - pausedAt) / 1000;
  ASSERT_GT(paused, 1.5);
  EXPECT_GT(viewer - show / 4, paused - 0.1) << "the clock ran while paused";
  EXPECT_LT(viewer - show / 4, paused + 0.6) << "the clock stood still longer than the pause";
}

// step=1 on the real clock: the show pauses itself at the end of each reply, caption and
// closing page, saying so, and F2 goes on; the run is the one without steps.
TEST_F(PagePace, StepPausesAtTheEndOfEachLineUntilF2) {
  const dvtest::RunResult expected = scripted();
  ASSERT_EQ(expected.status, 0) << expected.messages;
  std::vector<std::string> lineEnds;
  for (const runtime::Utterance& u : expected.said) {
    if (u.kind == runtime::UtteranceKind::Reply || u.kind == runtime::UtteranceKind::Caption ||
        u.kind == runtime::UtteranceKind::Page) {
      lineEnds.push_back(runtime::SaidLine(u));
    }
  }
  ASSERT_GE(lineEnds.size(), 4u);
  // Each pause the page shows, counted as it starts (one may follow another at once).
  webtest::Chromium& page =
      open("?show=pace/&keys=pace/keys.txt&clock=real&poster=0&time=10:00:00&mute=1&speed=4&step=1",
           R"js(
    window.pauses = [];
    new MutationObserver((records) => {
      for (const r of records) {
        if (r.oldValue === null) window.pauses.push(r.target.dataset.paused || "(gone)");
      }
    }).observe(document, { subtree: true, attributeFilter: ["data-paused"], attributeOldValue: true });
  )js");
  std::vector<std::string> pausedAfter;  // the newest line of the log at each pause
  for (;;) {
    const std::string seen = std::to_string(pausedAfter.size());
    const json state = page.when("window.pauses.length > " + seen + " ? window.pauses[" + seen +
                                 "] : document.body.dataset.exitStatus !== undefined ? 'ended' "
                                 ": undefined");
    if (state == "ended") break;
    ASSERT_EQ(state, "step");
    ASSERT_LT(pausedAfter.size(), lineEnds.size() + 2) << "the show pauses where it should not";
    EXPECT_NE(page.evaluate("document.getElementById('dv-status').textContent")
                  .get<std::string>()
                  .find("Paused"),
              std::string::npos);
    const std::vector<std::string> log = logLines(page);
    pausedAfter.push_back(log.empty() ? "" : log.back());
    page.press("F2");
  }
  EXPECT_EQ(page.evaluate("document.body.dataset.exitStatus"), "0");
  EXPECT_EQ(pausedAfter, lineEnds);
  EXPECT_EQ(logLines(page), lines(expected.said));
}

// speak=1 with a stand-in for the browser's speech: every utterance is handed to it in order,
// the show waits for each one's end, a line whose end never comes is given up on after the
// timeout, and F8 turns speech off, saying so.
TEST_F(PagePace, EachUtteranceIsSpokenInOrderAndTheShowWaitsForItsEnd) {
  const dvtest::RunResult expected = scripted();
  ASSERT_EQ(expected.status, 0) << expected.messages;
  const std::vector<std::string> said = lines(expected.said);
  ASSERT_GT(said.size(), 5u);
  webtest::Chromium& page =
      open("?show=pace/&keys=pace/keys.txt&clock=virtual&time=10:00:00&speak=1", R"js(
    window.spoken = []; window.cancels = 0; window.endAtOnce = false;
    class Utterance extends EventTarget { constructor(text) { super(); this.text = text; } }
    const voice = {
      speak(u) {
        window.spoken.push(u.text); window.saying = u;
        if (window.endAtOnce) setTimeout(() => u.dispatchEvent(new Event("end")), 0);
      },
      cancel() { window.cancels++; },
    };
    Object.defineProperty(window, "speechSynthesis", { value: voice, configurable: true });
    Object.defineProperty(window, "SpeechSynthesisUtterance", { value: Utterance, configurable: true });
    window.endSaying = () => window.saying.dispatchEvent(new Event("end"));
  )js");
  auto spokenCount = [&] { return page.evaluate("window.spoken.length").get<int>(); };
  // The first line's end never comes: the show goes on after the timeout.
  page.when("window.spoken.length === 1 ? true : undefined");
  const double firstAt = page.evaluate("performance.now()");
  const double nextAt = page.when("window.spoken.length === 2 ? performance.now() : undefined");
  EXPECT_GE(nextAt - firstAt, 2900) << "the show did not wait for the first line's speech";
  EXPECT_GE(page.evaluate("window.cancels").get<int>(), 1);
  // The second waits until its end comes.
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(spokenCount(), 2);
  const std::size_t logged = logLines(page).size();
  EXPECT_EQ(logged, 2u) << "the show went on before the speech ended";
  // F8: speech goes off at the show's next look at the page, once the line being said is
  // over, saying so; nothing after it is spoken.
  page.press("F8");
  for (int i = 0; i < 8; ++i) {
    const int count = spokenCount();
    page.evaluate("window.endSaying()");
    page.when("window.spoken.length > " + std::to_string(count) + " ? true : undefined");
    if (page.evaluate("window.spoken[window.spoken.length - 1]") == "speech off") break;
  }
  page.evaluate("window.endAtOnce = true; window.endSaying()");
  ASSERT_EQ(endOf(page), "0");
  std::vector<std::string> spoken = page.evaluate("window.spoken");
  ASSERT_GE(spoken.size(), 3u);
  EXPECT_EQ(spoken.back(), "speech off");
  spoken.pop_back();
  ASSERT_LE(spoken.size(), said.size());
  EXPECT_EQ(spoken, std::vector<std::string>(said.begin(), said.begin() + spoken.size()));
  EXPECT_EQ(logLines(page), said);
}

// A person's run on the real clock, keys typed as a person types them; "Save my keys"
// downloads them, and the file replayed headless and on the page's virtual clock is the same
// run: what it said, and the same pages.
TEST_F(PagePace, SavedKeysReplayedHeadlessAreTheSameRun) {
  dvtest::TempDir downloads;
  webtest::Chromium& page = open("?show=pace/&clock=real&poster=0&time=10:00:00&mute=1&speed=4");
  page.call("Page.setDownloadBehavior",
            {{"behavior", "allow"}, {"downloadPath", downloads.path().string()}});
  std::size_t prompts = 0;
  bool named = false;
  for (const auto until = std::chrono::steady_clock::now() + 120s;
       std::chrono::steady_clock::now() < until &&
       page.evaluate("document.body.dataset.exitStatus").is_null();) {
    std::this_thread::sleep_for(150ms);
    page.evaluate("document.getElementById('dv-screen').focus()");
    const std::vector<std::string> log =
        page.evaluate("[...document.querySelectorAll('#dv-log p')].map((p) => p.textContent)");
    std::size_t seen = 0;
    for (const std::string& line : log) {
      if (!named && line.find("(type your name") != std::string::npos) {
        named = true;
        for (const char* key : {"A", "n", "n", "Enter"}) {
          std::this_thread::sleep_for(90ms);
          page.press(key);
        }
      }
      if (line.find("Press ENTER to continue") != std::string::npos) ++seen;
    }
    if (seen > prompts) {
      prompts = seen;
      std::this_thread::sleep_for(300ms);
      page.press("Enter");
    }
  }
  ASSERT_EQ(endOf(page), "0");
  ASSERT_TRUE(named);
  const std::vector<std::string> pageSaid = logLines(page);
  page.evaluate("document.getElementById('dv-save-keys').click()");
  const fs::path file = downloads / "dvdemo-keys.txt";
  for (int i = 0; i < 100 && !fs::exists(file); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(file)) << "nothing was downloaded";
  const std::string keys = dvtest::ReadFile(file);
  // The keys as typed, each at its moment: the name, and Enter at each prompt.
  std::string typed;
  for (std::size_t at = keys.find('"'); at != std::string::npos;) {
    const std::size_t end = keys.find('"', at + 1);
    typed += keys.substr(at + 1, end - at - 1);
    at = keys.find('"', end + 1);
  }
  EXPECT_EQ(typed.rfind("Ann\\r", 0), 0u) << keys;
  EXPECT_EQ(prompts, (typed.size() - 5) / 2) << keys;

  const dvtest::RunResult replay = native(keys);
  ASSERT_EQ(replay.status, 0) << replay.messages;
  EXPECT_EQ(lines(replay.said), pageSaid);
  std::string pages;
  for (std::size_t i = 0; i < replay.screens.size(); ++i)
    pages += (i ? "\f" : "") + replay.screens[i];
  dvtest::WriteFile(Site() / "pace" / "saved.txt", keys);
  page.navigate(url("?show=pace/&keys=pace/saved.txt&clock=virtual&time=10:00:00"));
  ASSERT_EQ(endOf(page), "0");
  EXPECT_EQ(page.evaluate("document.getElementById('dv-pages').textContent"), pages);
}

// Each bad value of the new parameters is named with what is allowed, and nothing plays.
TEST_F(PagePace, BadValuesAreRefusedWithAMessage) {
  struct Case {
    const char* parameter;
    const char* message;
  };
  const Case cases[] = {
      {"speed=9", "speed=9: give a number from 0.25 to 4"},
      {"speed=0.1", "speed=0.1: give a number from 0.25 to 4"},
      {"speed=fast", "speed=fast: give a number from 0.25 to 4"},
      {"speed=", "speed=: give a number from 0.25 to 4"},
      {"step=maybe", "step=maybe: give 1 or 0"},
      {"speak=2", "speak=2: give 1 or 0"},
  };
  webtest::Chromium& page = open("?clock=virtual&speed=9");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    page.navigate(url(std::string("?clock=virtual&") + c.parameter));
    EXPECT_EQ(endOf(page), "2");
    const std::string message = page.evaluate("document.getElementById('dv-message').textContent");
    EXPECT_NE(message.find(std::string("bad parameter: ") + c.message), std::string::npos)
        << message;
    EXPECT_EQ(page.evaluate("document.getElementById('dv-pages').textContent"), "");
  }
}

}  // namespace
