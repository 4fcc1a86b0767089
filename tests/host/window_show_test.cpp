// The window front-end running the whole show under SDL's offscreen video and dummy audio
// drivers: it shows what a headless run records, pixel for pixel, without changing what the
// show does, and its own keys and the close button behave as a user expects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "app/frontends.h"
#include "host/common/scaler.h"
#include "host/headless/key_script_host.h"
#include "host/headless/recorder_host.h"
#include "host/headless/speech_host.h"
#include "host/window/window_host.h"
#include "imaging/png.h"
#include "runtime/fonts.h"
#include "runtime/runtime.h"
#include "show/show.h"
#include "window_show_fixture.h"

namespace {

using dvtest::TempDir;

// The two ways the window is drawn without a graphics card: into its own surface, the pixels
// that changed (the window's choice), or through the SDL renderer SDL_RENDER_DRIVER names (here
// SDL's software renderer; a graphics card's renderer takes the same path).
enum class Drawing { Surface, Renderer };

std::string DrawingName(Drawing d) {
  return d == Drawing::Surface ? "Surface" : "Renderer";
}

// SDL without a display: pictures go to memory, sound to nowhere.
void UseOffscreenDrivers(Drawing drawing = Drawing::Surface) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (drawing == Drawing::Renderer) {
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
  } else {
    ::unsetenv("SDL_RENDER_DRIVER");
  }
}

// When a test acts on the window mid-show.
enum class Moment { Pump, Event, AwaitTyping };
using Hook =
    std::function<void(host::WindowHost&, runtime::Runtime&, Moment, const runtime::Event*)>;

// Calls `hook` at each pump, each event and each wait for typed keys.
class Prodding : public runtime::Host {
 public:
  Prodding(runtime::Host& inner,
           std::function<void(runtime::Runtime&, Moment, const runtime::Event*)> hook)
      : inner_(inner), hook_(std::move(hook)) {}
  void pump(runtime::Runtime& rt) override {
    hook_(rt, Moment::Pump, nullptr);
    inner_.pump(rt);
  }
  void awaitTyping(runtime::Runtime& rt) override {
    hook_(rt, Moment::AwaitTyping, nullptr);
    inner_.awaitTyping(rt);
  }
  std::optional<double> nextTimedKey(const runtime::Runtime& rt) const override {
    return inner_.nextTimedKey(rt);
  }
  void sleepUntil(runtime::Runtime& rt, std::chrono::steady_clock::time_point t) override {
    inner_.sleepUntil(rt, t);
  }
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override {
    inner_.onEvent(rt, e);
    hook_(rt, Moment::Event, &e);
  }
  void beforeScreenChange(runtime::Runtime& rt) override { inner_.beforeScreenChange(rt); }
  void onStage(runtime::Runtime& rt, std::string_view stage, int number) override {
    inner_.onStage(rt, stage, number);
  }
  bool pumpWhileCommandRuns(runtime::Runtime& rt) override {
    return inner_.pumpWhileCommandRuns(rt);
  }

 private:
  runtime::Host& inner_;
  std::function<void(runtime::Runtime&, Moment, const runtime::Event*)> hook_;
};

struct WindowRun {
  int status = -1;
  std::vector<runtime::Event> events;
  std::vector<imaging::Image> pages;  // what the window showed as each page was complete
  std::string text;                   // everything written to the screen
};

// Runs the show in `dir` in a window on the virtual clock, with the scripted keys of a headless
// run beside it, as `dvdemo --frontend window --clock virtual --keys ...` does.
std::optional<WindowRun> RunInWindow(const std::filesystem::path& dir, const std::string& keys,
                                     host::WindowOptions wo, const Hook& hook = {},
                                     Drawing drawing = Drawing::Surface) {
  UseOffscreenDrivers(drawing);
  std::optional<host::WindowHost> window;
  try {
    window.emplace(wo);
  } catch (const host::WindowError& e) {
    return std::nullopt;
  }
  // No graphics card: SDL's renderer only when one is named.
  EXPECT_EQ(SDL_GetRenderer(window->window()) != nullptr, drawing == Drawing::Renderer);
  window->setReadBack(true);
  host::KeyScriptOptions ko;
  ko.keys = host::ParseKeyScript(keys);
  ko.stopWhenKeysRunOut = false;
  host::KeyScriptHost script(std::move(ko));
  host::RecorderHost recorder({});
  app::TeeHost beside(script, recorder);
  app::TeeHost tee(beside, *window);
  Prodding prodding(tee, [&](runtime::Runtime& rt, Moment m, const runtime::Event* e) {
    if (hook) hook(*window, rt, m, e);
    // The show ends in minutes of its time: a run still going after an hour waits for keys
    // that will never come, and fails instead of spinning on.
    if (rt.now() > 3600) {
      ADD_FAILURE() << "the show did not end: it waits for keys";
      throw runtime::ProgramEnd{-1};
    }
  });

  runtime::Options ro;
  ro.adapter = pc::AdapterKind::Vga;
  ro.clock = runtime::ClockMode::Virtual;
  ro.startSecondsOfDay = 12 * 3600;
  ro.currentDirectory = dir;
  ro.fonts = runtime::LoadPcFonts();
  runtime::Runtime rt(ro, prodding);
  WindowRun run;
  try {
    run.status = runtime::RunProgram(rt, show::RunShow);
  } catch (const runtime::ProgramEnd& end) {
    run.status = end.status;
  }
  recorder.finish(rt);
  window->presentNow(rt);
  run.pages = window->pages();
  run.pages.push_back(window->shown());
  run.events = recorder.results().events;
  for (const runtime::Event& e : run.events)
    if (e.kind == runtime::EventKind::Text) run.text += e.text("text");
  return run;
}

// Consecutive pages that look the same are one page, as a headless recording keeps them.
std::vector<imaging::Image> DistinctPages(const std::vector<imaging::Image>& pages) {
  std::vector<imaging::Image> out;
  for (const imaging::Image& p : pages) {
    if (out.empty() || out.back().width != p.width || out.back().height != p.height ||
        out.back().pixels != p.pixels) {
      out.push_back(p);
    }
  }
  return out;
}

std::vector<std::string> Json(const std::vector<runtime::Event>& events) {
  std::vector<std::string> out;
  for (const runtime::Event& e : events) out.push_back(runtime::toJson(e));
  return out;
}

// The front-end test's show written into `dir`, run headless with its keys and recorded.
dvtest::RunResult RecordHeadless(const std::filesystem::path& dir) {
  fetest::WriteShow(dir, false);
  dvtest::RunOptions options;
  options.keys = fetest::ShowKeys();
  options.record = true;
  return dvtest::RunShowIn(dir, options);
}

// RunInWindow with the front-end test's keys, calling `act` once: as the title's
// "Demonstration Disk" is written, the window presenting it. `acted` says whether it was.
std::optional<WindowRun> ActAtTheTitle(
    const std::filesystem::path& dir, const host::WindowOptions& wo, bool& acted,
    const std::function<void(host::WindowHost&, runtime::Runtime&)>& act,
    Drawing drawing = Drawing::Surface) {
  acted = false;
  return RunInWindow(
      dir, fetest::ShowKeys(), wo,
      [&](host::WindowHost& window, runtime::Runtime& rt, Moment, const runtime::Event* e) {
        const std::string text = e ? e->text("text") : std::string();
        if (acted || text.find("Demonstration Disk") == std::string::npos) return;
        acted = true;
        window.presentNow(rt);
        act(window, rt);
      },
      drawing);
}

class WindowShow : public ::testing::TestWithParam<std::tuple<int, Drawing>> {};

// Every page is built up a few pixels at a time (typed letters, a picture's rows): drawn into
// the window's surface only where it changed, it still ends up the very page recorded.
TEST_P(WindowShow, ShowsEveryPageTheHeadlessRunRecordsPixelForPixel) {
  const auto [scale, drawing] = GetParam();
  TempDir dir;
  const dvtest::RunResult headless = RecordHeadless(dir.path());
  ASSERT_EQ(headless.status, 0) << headless.messages;

  host::WindowOptions wo;
  wo.scale = scale;
  wo.audio.mute = true;
  const auto window = RunInWindow(dir.path(), fetest::ShowKeys(), wo, {}, drawing);
  if (!window) GTEST_SKIP() << "SDL cannot open a window with its offscreen driver";
  EXPECT_EQ(window->status, 0);

  // The same run: the same events, in the same order, at the same times.
  EXPECT_EQ(Json(window->events), Json(headless.events));

  const std::vector<imaging::Image> shown = DistinctPages(window->pages);
  std::vector<imaging::Image> recorded;
  for (std::size_t n = 1;; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%04zu.png", n);
    const auto file = *headless.recording / "screens" / name;
    if (!std::filesystem::exists(file)) break;
    recorded.push_back(imaging::ReadPng(file));
  }
  ASSERT_GE(recorded.size(), 5u);  // title, frame, gallery, turns, closing pages
  ASSERT_EQ(shown.size(), recorded.size());
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    pc::Frame frame;
    frame.width = recorded[i].width;
    frame.height = recorded[i].height;
    frame.pixels = recorded[i].pixels;
    const imaging::Image expected = host::ScaleFrame(frame, scale, false);
    ASSERT_EQ(shown[i].width, expected.width) << "page " << i + 1;
    ASSERT_EQ(shown[i].height, expected.height) << "page " << i + 1;
    std::size_t wrong = 0;
    for (std::size_t p = 0; p < expected.pixels.size(); ++p)
      wrong += shown[i].pixels[p] != expected.pixels[p];
    EXPECT_EQ(wrong, 0u) << "page " << i + 1 << " at scale " << scale;
  }
}

INSTANTIATE_TEST_SUITE_P(ScalesAndDrawings, WindowShow,
                         ::testing::Combine(::testing::Values(1, 2),
                                            ::testing::Values(Drawing::Surface, Drawing::Renderer)),
                         [](const auto& info) {
                           return "Scale" + std::to_string(std::get<0>(info.param)) +
                                  DrawingName(std::get<1>(info.param));
                         });

// The files of a recording, by their path in it, with their bytes.
std::map<std::string, std::string> RecordingFiles(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), dir).string()] = dvtest::ReadFile(entry.path());
    }
  }
  return files;
}

// As dvdemo runs it from its command line, with the key script and the recorder beside the
// window: on the virtual clock the window's recording is the headless run's, byte for byte.
TEST(WindowFrontEnd, WithKeysAndRecordItRecordsWhatTheHeadlessRunRecords) {
  UseOffscreenDrivers();
  TempDir dir, elsewhere;
  const dvtest::RunResult headless = RecordHeadless(dir.path());
  ASSERT_EQ(headless.status, 0) << headless.messages;

  dvtest::WriteFile(elsewhere / "keys.txt", fetest::ShowKeys());
  const std::filesystem::path recording = elsewhere / "window-rec";
  const dvtest::CommandLineRun window =
      dvtest::RunCommandLine(dir.path(), show::RunShow,
                             {"--frontend", "window", "--clock", "virtual", "--mute", "--keys",
                              (elsewhere / "keys.txt").string(), "--record", recording.string()});
  if (window.status == app::kCannotStart) {
    GTEST_SKIP() << "SDL cannot open a window with its offscreen driver: " << window.messages;
  }
  ASSERT_EQ(window.status, 0) << window.messages;
  ASSERT_TRUE(std::filesystem::is_directory(recording)) << "the window recorded nothing";

  const std::map<std::string, std::string> shown = RecordingFiles(recording);
  const std::map<std::string, std::string> recorded = RecordingFiles(*headless.recording);
  ASSERT_TRUE(recorded.count("events.jsonl") && recorded.count("speaker.wav"));
  ASSERT_GE(recorded.size(), 12u);  // the two, and a picture and a text for each of 5 pages
  for (const auto& [name, bytes] : recorded) {
    ASSERT_TRUE(shown.count(name)) << name << " is missing from the window's recording";
    EXPECT_TRUE(shown.at(name) == bytes) << name << " differs";
  }
  EXPECT_EQ(shown.size(), recorded.size());
}

TEST(WindowFrontEnd, ClosingTheWindowEndsTheProgramAtOnceWithStatusZero) {
  TempDir dir;
  fetest::WriteShow(dir.path(), false);
  bool closed = false;
  host::WindowOptions wo;
  wo.audio.mute = true;
  const auto run =
      RunInWindow(dir.path(), fetest::ShowKeys(), wo,
                  [&](host::WindowHost&, runtime::Runtime&, Moment, const runtime::Event* e) {
                    if (!closed && e && e->text("text").find("Creator") != std::string::npos) {
                      SDL_Event quit{};
                      quit.type = SDL_QUIT;
                      SDL_PushEvent(&quit);
                      closed = true;
                    }
                  });
  if (!run) GTEST_SKIP() << "SDL cannot open a window with its offscreen driver";
  EXPECT_TRUE(closed);
  EXPECT_EQ(run->status, 0);
  // It ended there: no more of the title, no closing pages.
  EXPECT_NE(run->text.find("Creator"), std::string::npos);
  EXPECT_EQ(run->text.find("Is Pleased To Present This"), std::string::npos);
  EXPECT_EQ(run->text.find("PRICES"), std::string::npos);
}

TEST(WindowFrontEnd, TypedTextAndKeysReachTheShowInCodePage437) {
  TempDir dir;
  fetest::WriteShow(dir.path(), false);
  bool typed = false;
  host::WindowOptions wo;
  wo.audio.mute = true;
  // No name in the key script: the window types it, as a user with a European keyboard would.
  std::string keys;
  for (int i = 0; i < 6; ++i) keys += "on \"Press ENTER\" +0.5 \\r\n";
  const auto run =
      RunInWindow(dir.path(), keys, wo,
                  [&](host::WindowHost&, runtime::Runtime&, Moment m, const runtime::Event*) {
                    if (!typed && m == Moment::AwaitTyping) {
                      SDL_Event text{};
                      text.type = SDL_TEXTINPUT;
                      std::snprintf(text.text.text, sizeof text.text.text, "%s", "Zo\xC3\xAB");
                      SDL_PushEvent(&text);
                      SDL_Event enter{};
                      enter.type = SDL_KEYDOWN;
                      enter.key.keysym.sym = SDLK_RETURN;
                      SDL_PushEvent(&enter);
                      typed = true;
                    }
                  });
  if (!run) GTEST_SKIP() << "SDL cannot open a window with its offscreen driver";
  EXPECT_EQ(run->status, 0);
  EXPECT_NE(run->text.find("Zo\xC3\xAB -> How are you today?"), std::string::npos) << run->text;
  EXPECT_NE(run->text.find("Nice to meet you, Zo\xC3\xAB."), std::string::npos);
}

TEST(WindowFrontEnd, ItsOwnKeysSaveAScreenshotAndARecordingUnseenByTheShow) {
  TempDir dir;
  TempDir captures;
  fetest::WriteShow(dir.path(), false);
  dvtest::RunOptions options;
  options.keys = fetest::ShowKeys();
  const dvtest::RunResult headless = dvtest::RunShowIn(dir.path(), options);
  ASSERT_EQ(headless.status, 0) << headless.messages;

  auto press = [](host::WindowHost& window, runtime::Runtime& rt, SDL_Keycode key, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    window.handleEvent(rt, e);
  };
  int step = 0;
  imaging::Image shownAtScreenshot;
  std::size_t keysBefore = 0, keysAfter = 0;
  host::WindowOptions wo;
  wo.audio.mute = true;  // the recording needs no device
  wo.screenshotDirectory = captures.path();
  wo.soundDirectory = captures.path();
  const auto run = RunInWindow(
      dir.path(), fetest::ShowKeys(), wo,
      [&](host::WindowHost& window, runtime::Runtime& rt, Moment, const runtime::Event* e) {
        const std::string text = e ? e->text("text") : std::string();
        if (step == 0 && text.find("Demonstration Disk") != std::string::npos) {
          window.presentNow(rt);
          keysBefore = rt.machine().keyboard.size();
          press(window, rt, SDLK_F6, KMOD_LCTRL);  // start recording
          press(window, rt, SDLK_F5, KMOD_LCTRL);  // screenshot of what is shown
          keysAfter = rt.machine().keyboard.size();
          shownAtScreenshot = window.lastImage();
          step = window.audio().recording() ? 1 : -1;
        } else if (step == 1 && text.find("PRICES") != std::string::npos) {
          press(window, rt, SDLK_F6, KMOD_RCTRL);  // stop recording
          step = window.audio().recording() ? -1 : 2;
        }
      });
  if (!run) GTEST_SKIP() << "SDL cannot open a window with its offscreen driver";
  EXPECT_EQ(step, 2);
  EXPECT_EQ(keysAfter, keysBefore);
  EXPECT_EQ(run->status, 0);
  // The show saw none of those keys: everything happened as without them.
  EXPECT_EQ(Json(run->events), Json(headless.events));

  const auto png = captures / "dvdemo-0001.png";
  ASSERT_TRUE(std::filesystem::exists(png));
  const imaging::Image saved = imaging::ReadPng(png);
  EXPECT_EQ(saved.width, shownAtScreenshot.width);
  EXPECT_EQ(saved.height, shownAtScreenshot.height);
  EXPECT_TRUE(saved.pixels == shownAtScreenshot.pixels);

  const auto wav = captures / "dvdemo-0001.wav";
  ASSERT_TRUE(std::filesystem::exists(wav));
  // From the title to the closing pages: the gallery's three jingles are in it.
  EXPECT_GT(std::filesystem::file_size(wav), 44u + 2u * 44100u * 5u);
}

TEST(WindowFrontEnd, ClosingTheWindowKeepsTheSpeakerRecordingSoFar) {
  TempDir dir;
  TempDir captures;
  fetest::WriteShow(dir.path(), false);
  host::WindowOptions wo;
  wo.audio.mute = true;  // the recording needs no device
  wo.soundDirectory = captures.path();
  bool started = false;
  const auto run = RunInWindow(
      dir.path(), fetest::ShowKeys(), wo,
      [&](host::WindowHost& window, runtime::Runtime& rt, Moment, const runtime::Event* e) {
        const std::string text = e ? e->text("text") : std::string();
        if (!started && text.find("Demonstration Disk") != std::string::npos) {
          SDL_Event key{};
          key.type = SDL_KEYDOWN;
          key.key.keysym.sym = SDLK_F6;
          key.key.keysym.mod = KMOD_LCTRL;
          window.handleEvent(rt, key);
          started = window.audio().recording();
        } else if (started && text.find("What is your name?") != std::string::npos) {
          SDL_Event quit{};
          quit.type = SDL_QUIT;
          SDL_PushEvent(&quit);
        }
      });
  if (!run) GTEST_SKIP() << "SDL cannot open a window with its offscreen driver";
  ASSERT_TRUE(started);
  const std::string wav = dvtest::ReadFile(captures / "dvdemo-0001.wav");
  ASSERT_GT(wav.size(), 44u);
  const auto le32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(wav[at + std::size_t(i)]);
    return v;
  };
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(40) + 44, wav.size());
  EXPECT_EQ(le32(4), 36 + le32(40));
}

// The offscreen driver's screen is 1024 x 768: scale 2 (1280 x 960) does not fit, so a window
// that fits the screen is shown at scale 1 whether the scale was asked for or not; a window
// told not to fit keeps the scale it was given (as the tests above do).
TEST(WindowFrontEnd, TheWindowFitsTheUsableScreen) {
  UseOffscreenDrivers();
  struct Case {
    int scale;
    bool fit;
    int width, height;
  };
  for (const Case& c : std::vector<Case>{
           {0, true, 640, 400}, {8, true, 640, 400}, {1, true, 640, 400}, {2, false, 1280, 800}}) {
    host::WindowOptions wo;
    wo.scale = c.scale;
    wo.fitScreen = c.fit;
    wo.audio.mute = true;
    std::optional<host::WindowHost> window;
    try {
      window.emplace(wo);
    } catch (const host::WindowError& e) {
      GTEST_SKIP() << "SDL cannot open a window with its offscreen driver: " << e.what();
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window->window(), &w, &h);
    EXPECT_EQ(w, c.width) << "scale " << c.scale << (c.fit ? ", fitted" : "");
    EXPECT_EQ(h, c.height) << "scale " << c.scale << (c.fit ? ", fitted" : "");
  }
}

// ESC pressed in a turn waits for the turn's end: the window's title says so until the show
// takes it, and the show then goes to its closing pages. In the name's line ESC is the line's
// own (it takes back what was typed): no note then.
TEST(WindowFrontEnd, TheTitleSaysAnEscWaitsForTheEndOfTheTurnUntilTheShowTakesIt) {
  TempDir dir;
  fetest::WriteShow(dir.path(), false);
  host::WindowOptions wo;
  wo.audio.mute = true;
  wo.scale = 1;
  const auto esc = [] {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    return e;
  }();
  bool pressedInLine = false, named = false, pressed = false, taken = false;
  std::string titleInLine, titleWaiting, titleTaken;
  const auto run = RunInWindow(
      dir.path(), fetest::ShowKeys(), wo,
      [&](host::WindowHost& window, runtime::Runtime& rt, Moment m, const runtime::Event* e) {
        if (!pressedInLine && m == Moment::AwaitTyping && rt.readingTypedLine()) {
          pressedInLine = true;
          window.handleEvent(rt, esc);
          titleInLine = SDL_GetWindowTitle(window.window());
        }
        // Once the name's line is over (its Enter taken), the next pump is in the turn.
        if (e && e->kind == runtime::EventKind::Key && e->integer("code") == 13) named = true;
        if (named && !pressed && m == Moment::Pump) {
          pressed = true;
          window.handleEvent(rt, esc);
          titleWaiting = SDL_GetWindowTitle(window.window());
        }
        if (pressed && !taken && e && e->kind == runtime::EventKind::Key &&
            e->integer("code") == 27) {
          taken = true;
          titleTaken = SDL_GetWindowTitle(window.window());
        }
      });
  if (!run) GTEST_SKIP() << "SDL cannot open a window with its offscreen driver";
  ASSERT_TRUE(pressedInLine);
  ASSERT_TRUE(pressed);
  ASSERT_TRUE(taken);
  EXPECT_EQ(titleInLine.find("ESC"), std::string::npos) << titleInLine;
  EXPECT_NE(titleWaiting.find(std::string("\xE2\x80\x94 ") + host::WindowHost::kEscNote),
            std::string::npos)
      << titleWaiting;
  EXPECT_EQ(titleTaken.find("ESC"), std::string::npos) << titleTaken;
  EXPECT_EQ(run->status, 0);
  // The turn of "How are you today?" was the last: the farewell turn never came.
  EXPECT_EQ(run->text.find("Bye"), std::string::npos);
}

// F1 puts the help over the show and takes it away again; the show sees nothing of it and
// runs exactly as without it.
class WindowHelp : public ::testing::TestWithParam<Drawing> {};

TEST_P(WindowHelp, F1ShowsTheHelpOverTheShowWhichSeesNothingOfIt) {
  TempDir dir;
  fetest::WriteShow(dir.path(), false);
  dvtest::RunOptions options;
  options.keys = fetest::ShowKeys();
  const dvtest::RunResult headless = dvtest::RunShowIn(dir.path(), options);
  ASSERT_EQ(headless.status, 0) << headless.messages;

  bool shown = false, helpDiffers = false, gone = false;
  std::size_t keysBefore = 0, keysAfter = 0;
  host::WindowOptions wo;
  wo.audio.mute = true;
  wo.scale = 1;
  const auto run = ActAtTheTitle(
      dir.path(), wo, shown,
      [&](host::WindowHost& window, runtime::Runtime& rt) {
        const imaging::Image before = window.shown();
        keysBefore = rt.machine().keyboard.size();
        window.showHelp(rt, [&] {
          helpDiffers = window.helpShown() && window.shown().pixels != before.pixels &&
                        window.lastImage().pixels == before.pixels;
        });
        keysAfter = rt.machine().keyboard.size();
        gone = !window.helpShown() && window.shown().pixels == before.pixels;
      },
      GetParam());
  if (!run) GTEST_SKIP() << "SDL cannot open a window with its offscreen driver";
  EXPECT_TRUE(shown);
  EXPECT_TRUE(helpDiffers) << "the help is drawn over what was shown, not into the show's frame";
  EXPECT_TRUE(gone) << "the show's own picture is back after the help";
  EXPECT_EQ(keysAfter, keysBefore);
  EXPECT_EQ(run->status, 0);
  EXPECT_EQ(Json(run->events), Json(headless.events));
  EXPECT_EQ(host::CommandForKey(SDLK_F1, KMOD_NONE), host::WindowCommand::Help);
}

// F2 pauses the show under a notice until F2 again, and F3 runs it fast while held: the keys
// pressed while it is paused go to nobody, and the show runs exactly as without any of them.
TEST(WindowFrontEnd, PauseAndFastForwardAreTheViewersAndTheShowSeesNothingOfThem) {
  TempDir dir;
  const dvtest::RunResult headless = RecordHeadless(dir.path());
  ASSERT_EQ(headless.status, 0) << headless.messages;

  auto key = [](Uint32 type, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    return e;
  };
  bool done = false, noticeShown = false, titled = false;
  double fastPace = 0, paceAfter = 0;
  std::size_t keysBefore = 0, keysAfter = 0;
  host::WindowOptions wo;
  wo.audio.mute = true;
  const auto run =
      ActAtTheTitle(dir.path(), wo, done, [&](host::WindowHost& window, runtime::Runtime& rt) {
        const imaging::Image before = window.shown();
        keysBefore = rt.machine().keyboard.size();
        // Typed while paused, then F2 goes on.
        SDL_Event typed{};
        typed.type = SDL_TEXTINPUT;
        std::snprintf(typed.text.text, sizeof typed.text.text, "%s", "x");
        SDL_PushEvent(&typed);
        SDL_Event x = key(SDL_KEYDOWN, SDLK_RETURN), goOn = key(SDL_KEYDOWN, SDLK_F2);
        SDL_PushEvent(&x);
        SDL_PushEvent(&goOn);
        window.handleEvent(rt, key(SDL_KEYDOWN, SDLK_F2));
        keysAfter = rt.machine().keyboard.size();
        window.pauseShow(rt, "pause", [&] {
          noticeShown = window.paused() && window.shown().pixels != before.pixels;
          titled =
              std::string(SDL_GetWindowTitle(window.window())).find("paused") != std::string::npos;
        });
        window.handleEvent(rt, key(SDL_KEYDOWN, SDLK_F3));
        fastPace = rt.pace();
        window.handleEvent(rt, key(SDL_KEYUP, SDLK_F3));
        paceAfter = rt.pace();
      });
  if (!run) GTEST_SKIP() << "SDL cannot open a window with its offscreen driver";
  ASSERT_TRUE(done);
  EXPECT_EQ(keysAfter, keysBefore) << "keys pressed while paused reached the show";
  EXPECT_TRUE(noticeShown) << "the pause is said over the picture";
  EXPECT_TRUE(titled) << "the pause is said in the title";
  EXPECT_DOUBLE_EQ(fastPace, runtime::kFastForward);
  EXPECT_DOUBLE_EQ(paceAfter, 1);
  EXPECT_EQ(run->status, 0);
  std::vector<runtime::Event> shows, held;
  for (const runtime::Event& e : run->events)
    (e.kind == runtime::EventKind::Pause ? held : shows).push_back(e);
  EXPECT_EQ(Json(shows), Json(headless.events));
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].text("why"), "pause");
  EXPECT_EQ(host::CommandForKey(SDLK_F2, KMOD_NONE), host::WindowCommand::Pause);
  EXPECT_EQ(host::CommandForKey(SDLK_F3, KMOD_NONE), host::WindowCommand::FastForward);
}

// A voice that takes 10 ms a character and keeps what it was given.
struct ListeningVoice : host::Speech {
  std::vector<std::string> said;
  std::optional<double> say(const std::string& text) override {
    said.push_back(text);
    return 0.01 * double(text.size());
  }
};

// F8 turns the speech off and on again: each time the voice says which and the title shows
// it; the show never gets the key. Without a voice F8 says how to have one.
TEST(WindowFrontEnd, TheSpeechKeySaysItsStateThroughTheVoiceAndInTheTitle) {
  TempDir dir;
  const dvtest::RunResult headless = RecordHeadless(dir.path());
  ASSERT_EQ(headless.status, 0) << headless.messages;
  ListeningVoice voice;
  host::SpeechHost speech(voice);
  struct Case {
    bool voiced;
    std::vector<std::string> titles;  // after each of two presses
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {true, {"speech off", "speech on"}, {"speech off", "speech on"}},
      {false, {"no speech: start dvdemo with --speak", "no speech"}, {}},
  };
  for (const Case& c : cases) {
    voice.said.clear();
    host::WindowOptions wo;
    wo.audio.mute = true;
    if (c.voiced) {
      wo.toggleSpeech = [&](runtime::Runtime& rt) {
        speech.toggle(rt);
        return speech.on();
      };
    }
    bool done = false;
    std::vector<std::string> titles;
    std::size_t keysBefore = 0, keysAfter = 0;
    const auto run =
        ActAtTheTitle(dir.path(), wo, done, [&](host::WindowHost& window, runtime::Runtime& rt) {
          keysBefore = rt.machine().keyboard.size();
          for (int press = 0; press < 2; ++press) {
            SDL_Event f8{};
            f8.type = SDL_KEYDOWN;
            f8.key.keysym.sym = SDLK_F8;
            window.handleEvent(rt, f8);
            window.pump(rt);
            titles.push_back(window.title());
          }
          keysAfter = rt.machine().keyboard.size();
        });
    if (!run) GTEST_SKIP() << "SDL cannot open a window with its offscreen driver";
    ASSERT_TRUE(done);
    ASSERT_EQ(titles.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_NE(titles[i].find(c.titles[i]), std::string::npos) << titles[i];
    }
    EXPECT_EQ(voice.said, c.said);
    EXPECT_EQ(keysAfter, keysBefore) << "the show got the speech key";
    EXPECT_EQ(run->status, 0);
    std::vector<runtime::Event> shows;
    for (const runtime::Event& e : run->events)
      if (e.kind != runtime::EventKind::Pause) shows.push_back(e);
    EXPECT_EQ(Json(shows), Json(headless.events));
  }
  EXPECT_EQ(host::CommandForKey(SDLK_F8, KMOD_NONE), host::WindowCommand::ToggleSpeech);
}

INSTANTIATE_TEST_SUITE_P(Drawings, WindowHelp,
                         ::testing::Values(Drawing::Surface, Drawing::Renderer),
                         [](const auto& info) { return DrawingName(info.param); });

}  // namespace
