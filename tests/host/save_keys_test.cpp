// --save-keys: a person's run as a key script. The saved lines give back every key at its very
// cycle, and a window run on the real clock, its keys typed through SDL's event queue, saved
// and replayed headless shows the same pages.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/headless/key_saver_host.h"
#include "host/headless/key_script.h"
#include "show/show.h"
#include "support/files.h"
#include "support/run.h"
#include "window_show_fixture.h"

namespace {

namespace fs = std::filesystem;
using dvtest::TempDir;

TEST(SaveKeys, EachSavedLineGivesBackItsKeysAtTheSameCycle) {
  const std::vector<pc::Key> keys = {{'A', 0x1E}, {'"', 0x28}, {'\\', 0x2B}, {13, 0x1C},
                                     {27, 0x01},  {0x82, 0},   {0, 0x48},    {' ', 0x39}};
  for (const std::uint64_t cycle : {std::uint64_t(0), std::uint64_t(1), std::uint64_t(65536),
                                    std::uint64_t(1193182) * 3600 + 7}) {
    const double seconds = double(cycle) / double(pc::kPitHz);
    const std::string line = host::SavedKeyLine(seconds, keys);
    SCOPED_TRACE(line);
    const host::KeyScript script = host::ParseKeyScript(line);
    ASSERT_EQ(script.events.size(), 1u);
    const host::KeyEvent& ev = script.events[0];
    EXPECT_EQ(ev.kind, host::KeyEventKind::At);
    // Plain characters come back as the key that types them; the show reads the character.
    ASSERT_EQ(ev.keys.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(ev.keys[i].ch, keys[i].ch) << i;
      if (keys[i].ch == 0) {
        EXPECT_EQ(ev.keys[i].scan, keys[i].scan);
      }
    }
    // The first cycle at or after the saved time is the cycle the key came at.
    const auto back = std::uint64_t(std::ceil(ev.seconds * double(pc::kPitHz) - 1e-3));
    EXPECT_EQ(back, cycle);
  }
}

TEST(SaveKeys, RefusesToReplaceAFileUnasked) {
  TempDir dir;
  const fs::path file = dir.path() / "keys.txt";
  dvtest::WriteFile(file, "mine\n");
  EXPECT_THROW(host::SavedKeys(file, false, nullptr), std::runtime_error);
  EXPECT_EQ(dvtest::ReadFile(file), "mine\n");
  EXPECT_THROW(host::SavedKeys(dir.path(), true, nullptr), std::runtime_error);
}

std::vector<std::string> PageTexts(const fs::path& recording) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(recording / "screens"))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> texts;
  for (const fs::path& f : files) texts.push_back(dvtest::ReadFile(f));
  return texts;
}

TEST(SaveKeys, AWindowRunSavedAndReplayedHeadlessShowsTheSamePages) {
  TempDir dir, out;
  fetest::WriteShow(dir.path(), false);
  const fs::path keys = out.path() / "keys.txt", recording = out.path() / "rec";
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::unsetenv("SDL_RENDER_DRIVER");

  // A person at the window, following what it says (--transcript): the name once the show
  // asks for it, then Enter now and then until the show is over. A show still going after two
  // minutes is closed: the test fails instead of hanging.
  const fs::path said = out.path() / "said.txt";
  std::atomic<bool> over{false}, closed{false};
  std::thread person([&] {
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::now();
    auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
    SDL_Event enter{};
    enter.type = SDL_KEYDOWN;
    enter.key.keysym.sym = SDLK_RETURN;
    bool named = false;
    while (!over) {
      std::this_thread::sleep_for(named ? 700ms : 50ms);
      if (std::chrono::steady_clock::now() - start > 120s) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        push(quit);
        closed = true;
        return;
      }
      if (!SDL_WasInit(SDL_INIT_VIDEO)) continue;
      if (!named && fs::exists(said) &&
          dvtest::ReadFile(said).find("(type your name") != std::string::npos) {
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        std::snprintf(text.text.text, sizeof text.text.text, "%s", "Zo\xC3\xAB");
        push(text);
        named = true;
      }
      if (named) push(enter);
    }
  });
  const dvtest::CommandLineRun window = dvtest::RunCommandLine(
      dir.path(), show::RunShow,
      {"--frontend", "window", "--speed", "4", "--mute", "--save-keys", keys.string(), "--record",
       recording.string(), "--transcript", said.string()});
  over = true;
  person.join();
  if (window.status == 1 && window.messages.find("window") != std::string::npos)
    GTEST_SKIP() << "SDL cannot open a window with its offscreen driver: " << window.messages;
  ASSERT_FALSE(closed) << "the show in the window did not end";
  ASSERT_EQ(window.status, 0) << window.messages;
  const std::string saved = dvtest::ReadFile(keys);
  EXPECT_NE(saved.find(" \"Zo\\x89"), std::string::npos) << saved;

  dvtest::RunOptions replay;
  replay.keys = saved;
  const dvtest::RunResult r = dvtest::RunShowIn(dir.path(), replay);
  ASSERT_EQ(r.status, 0) << r.messages;
  const std::vector<std::string> pages = PageTexts(recording);
  ASSERT_GT(pages.size(), 5u);
  EXPECT_EQ(r.screens, pages);
}

}  // namespace
