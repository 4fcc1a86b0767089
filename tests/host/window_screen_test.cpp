// The window on a real X screen (Xvfb): fullscreen, a window the user resized and an exact
// --scale, each looked at pixel by pixel. The picture must fill the room it has at the largest
// size that fits (or stay at the scale asked for), centred on black, and stay sharp: every
// screen pixel well inside a PC pixel's share of the row is that PC pixel's colour exactly.
//
// Skipped, saying why, where Xvfb is not installed or SDL cannot open a window on it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "host/common/scaler.h"
#include "host/window/window_host.h"
#include "imaging/png.h"
#include "runtime/fonts.h"
#include "runtime/runtime.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

// Xvfb on a display of its own, with one screen of the given size; stopped with the object.
class VirtualScreen {
 public:
  VirtualScreen(int width, int height) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return;
    for (int n = 90 + int(::getpid() % 400); n < 1000; ++n) {
      const fs::path lock = "/tmp/.X" + std::to_string(n) + "-lock";
      if (fs::exists(lock)) continue;
      display_ = ":" + std::to_string(n);
      break;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
      std::freopen("/dev/null", "w", stderr);
      ::execlp("Xvfb", "Xvfb", display_.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const fs::path socket = "/tmp/.X11-unix/X" + display_.substr(1);
    for (int i = 0; i < 100 && !fs::exists(socket); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    up_ = fs::exists(socket);
  }
  ~VirtualScreen() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool up() const { return up_; }
  const std::string& display() const { return display_; }

 private:
  std::string display_;
  pid_t pid_ = -1;
  bool up_ = false;
};

// A 640 x 480 picture whose every pixel differs from the ones beside it, so any blur shows.
int PatternColour(int x, int y) {
  return (x * 5 + y / 3) % 16;
}

// What the window showed after `act` (with the runtime running a program that draws the
// pattern), and the frame it showed.
struct Shown {
  imaging::Image screen;
  pc::Frame frame;
};

std::optional<Shown> ShowPattern(const VirtualScreen& screen, host::WindowOptions wo,
                                 const std::function<void(host::WindowHost&)>& act) {
  ::setenv("DISPLAY", screen.display().c_str(), 1);
  ::setenv("SDL_VIDEODRIVER", "x11", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::unsetenv("SDL_RENDER_DRIVER");
  wo.audio.mute = true;
  std::optional<host::WindowHost> window;
  try {
    window.emplace(wo);
  } catch (const host::WindowError&) {
    return std::nullopt;
  }
  window->setReadBack(true);
  runtime::Options ro;
  ro.clock = runtime::ClockMode::Virtual;
  ro.fonts = runtime::LoadPcFonts();
  runtime::Runtime rt(ro, *window);
  Shown shown;
  runtime::RunProgram(rt, [&](runtime::Runtime& r) {
    r.SetScreenMode(12);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) r.machine().video.setPixel(x, y, PatternColour(x, y));
    window->presentNow(r);
    // The window is mapped (and can go fullscreen) once the X server has answered.
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      window->pump(r);
    }
    act(*window);
    // The window manager's (here the X server's) answer comes as events: a moment to take
    // them in, then the picture drawn again as it is now.
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      window->pump(r);
    }
    window->presentNow(r);
    shown.screen = window->shown();
    shown.frame = r.machine().video.render();
  });
  return shown;
}

// Checks `shown` against the frame placed in `box`: black outside it, and on rows through the
// middle of PC rows, every screen pixel at least half a pixel inside its PC pixel's share of the
// row is exactly that PC pixel's colour. Returns the number of pixels that break the rule.
int Blemishes(const Shown& shown, const host::FramePlacement& box, std::string& where) {
  int bad = 0;
  const imaging::Image& s = shown.screen;
  const pc::Frame& f = shown.frame;
  const double across = double(box.width) / f.width, down = double(box.height) / f.height;
  for (int row : {1, 100, 239, 478}) {
    const int sy = box.y + int((row + 0.5) * down);
    for (int sx = 0; sx < s.width; ++sx) {
      const double u = (sx + 0.5 - box.x) / across;  // the pixel's centre, in PC pixels
      const bool inside = sx >= box.x && sx < box.x + box.width;
      pc::Rgb want{0, 0, 0};
      if (inside) {
        const int px = int(u);
        const double fromEdge = std::min(u - px, px + 1 - u) * across;
        if (fromEdge < 0.5) continue;  // on a boundary: a blend is allowed
        want = f.at(px, row);
      }
      if (!(s.at(sx, sy) == want)) {
        if (bad++ == 0) {
          where = "first at (" + std::to_string(sx) + ", " + std::to_string(sy) + ")";
        }
      }
    }
  }
  return bad;
}

struct ScreenCase {
  std::string name;
  int screenWidth, screenHeight;
  host::WindowOptions options;
  std::function<void(host::WindowHost&)> act;
  // The picture's box the window must show.
  int x, y, width, height;
};

host::WindowOptions Options(int scale, bool exact, bool aspect) {
  host::WindowOptions wo;
  wo.scale = scale;
  wo.exactScale = exact;
  wo.fitScreen = true;
  wo.aspect = aspect;
  return wo;
}

TEST(WindowOnAScreen, FillsFullscreenAndResizedWindowsSharplyAndKeepsAnExactScale) {
  const auto fullscreen = [](host::WindowHost& w) { w.toggleFullscreen(); };
  const auto resize = [](host::WindowHost& w) { SDL_SetWindowSize(w.window(), 1000, 760); };
  const ScreenCase cases[] = {
      // 1366 x 768 fullscreen with --aspect: the height filled, 1.6 times, centred.
      {"fullscreen-aspect", 1366, 768, Options(0, false, true), fullscreen, 171, 0, 1024, 768},
      // A window resized to 1000 x 760: the width filled (1.5625 times), centred down.
      {"resized", 1366, 768, Options(0, false, false), resize, 0, 5, 1000, 750},
      // --scale 2 on a screen it fits: exactly 2 times, in the window and fullscreen.
      {"scale-2", 1920, 1080, Options(2, true, false), [](host::WindowHost&) {}, 0, 0, 1280, 960},
      {"scale-2-fullscreen", 1920, 1080, Options(2, true, false), fullscreen, 320, 60, 1280, 960},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualScreen screen(c.screenWidth, c.screenHeight);
    if (!screen.up()) GTEST_SKIP() << "Xvfb is not installed or did not start";
    const std::optional<Shown> shown = ShowPattern(screen, c.options, c.act);
    if (!shown) GTEST_SKIP() << "SDL cannot open a window on Xvfb";
    const fs::path png = fs::path(DV_BINARY_DIR) / ("window-" + c.name + ".png");
    imaging::WritePng(png, shown->screen);  // to look at
    const int wantWidth = c.x * 2 + c.width, wantHeight = c.y * 2 + c.height;
    ASSERT_EQ(shown->screen.width, wantWidth) << png;
    ASSERT_EQ(shown->screen.height, wantHeight) << png;
    host::FramePlacement box;
    box.x = c.x;
    box.y = c.y;
    box.width = c.width;
    box.height = c.height;
    std::string where;
    EXPECT_EQ(Blemishes(*shown, box, where), 0) << where << " in " << png;
  }
}

}  // namespace
