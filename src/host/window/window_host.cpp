#include "host/window/window_host.h"

#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "host/common/capture_files.h"
#include "host/window/pc_keys.h"
#include "host/window/scaler.h"
#include "pc/scan_codes.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrameInterval = std::chrono::microseconds(16667);  // about 60 frames a second
// How often the screen is compared with what was last shown even when no event said it
// changed (a palette or memory written behind the services' back).
constexpr auto kCheckInterval = std::chrono::seconds(2);
constexpr auto kLongestWait = std::chrono::milliseconds(250);
constexpr auto kOpeningDelay = std::chrono::milliseconds(100);

std::string FolderName(const std::filesystem::path& dir) {
  std::filesystem::path p = dir;
  if (p.filename().empty()) p = p.parent_path();
  std::string name = p.filename().string();
  return name.empty() ? p.string() : name;
}

// Whether an OpenGL renderer is a software rasteriser (Mesa's llvmpipe, softpipe, swrast).
bool DrawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  if (std::string_view(info.name).rfind("opengl", 0) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  constexpr unsigned kGlRenderer = 0x1F01;
  const unsigned char* name = getString(kGlRenderer);
  if (!name) return false;
  const std::string_view n(reinterpret_cast<const char*>(name));
  for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software"}) {
    if (n.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

WindowCommand CommandForKey(SDL_Keycode key, Uint16 mod) {
  const bool alt = mod & KMOD_ALT;
  const bool ctrl = mod & KMOD_CTRL;
  if (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) return WindowCommand::ToggleFullscreen;
  if (ctrl && key == SDLK_F5) return WindowCommand::Screenshot;
  if (ctrl && key == SDLK_F6) return WindowCommand::ToggleRecording;
  return WindowCommand::None;
}

WindowHost::WindowHost(const WindowOptions& options) : options_(options) {
  options_.scale = std::max(options_.scale, 1);
  // The title is UTF-8 ("dvdemo — " and the folder): X only takes it in a UTF-8 locale.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  utf8Title_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw WindowError(std::string("cannot start the window: ") + SDL_GetError());
  }
  const DisplayGeometry g = DisplaySize(640, 400, options_.scale, options_.aspect);
  // Hidden until the show has set its screen mode, so the window opens at the right size.
  window_ = SDL_CreateWindow("dvdemo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, g.width,
                             g.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  created_ = Clock::now();
  if (!window_) {
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw WindowError("cannot open a window: " + why);
  }
  // A graphics card draws the window; without one (a virtual display, a remote session) SDL's
  // own software renderer straight to the window costs far less than OpenGL done in software.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ && DrawsInSoftware(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    std::string why = SDL_GetError();
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw WindowError("cannot draw in the window: " + why);
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_StartTextInput();
  std::string why;
  audio_ = std::make_unique<SpeakerAudio>(options_.audio, &why);
  if (!audio_->hasDevice() && !options_.audio.mute) {
    std::fprintf(stderr, "dvdemo: no sound (%s)\n", why.c_str());
  }
}

WindowHost::~WindowHost() {
  audio_.reset();
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowHost::updateTitle() {
  std::string title = baseTitle_;
  if (!recordingNote_.empty()) title += " (" + recordingNote_ + ")";
  SDL_SetWindowTitle(window_, title.c_str());
}

std::filesystem::path WindowHost::captureDirectory(runtime::Runtime& rt) const {
  return options_.captureDirectory.empty() ? rt.options().currentDirectory
                                           : options_.captureDirectory;
}

bool WindowHost::fullscreen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void WindowHost::toggleFullscreen() {
  SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  exposed_ = true;
  if (!fullscreen() && frameWidth_ > 0) {
    const DisplayGeometry g =
        DisplaySize(frameWidth_, frameHeight_, options_.scale, options_.aspect);
    SDL_SetWindowSize(window_, g.width, g.height);
  }
}

imaging::Image WindowHost::lastImage() const {
  return ScaleFrame(frame_, shownScale_, options_.aspect);
}

std::filesystem::path WindowHost::saveScreenshot(runtime::Runtime& rt) {
  if (frame_.pixels.empty()) presentNow(rt);
  std::filesystem::path p = ReserveNumberedFile(captureDirectory(rt), "dvdemo", ".png");
  imaging::WritePng(p, lastImage());
  return p;
}

std::filesystem::path WindowHost::toggleRecording(runtime::Runtime& rt) {
  if (audio_->recording()) {
    recordingNote_.clear();
    updateTitle();
    return audio_->stopRecording();
  }
  audio_->update(rt.machine());  // the recording starts now, not at the last pump
  std::filesystem::path p = audio_->startRecording(captureDirectory(rt));
  recordingNote_ = "recording " + p.filename().string();
  updateTitle();
  return p;
}

void WindowHost::handleEvent(runtime::Runtime& rt, const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          e.window.event == SDL_WINDOWEVENT_RESTORED) {
        exposed_ = true;
      }
      break;
    case SDL_TEXTINPUT:
      for (const pc::Key& k : pc::keysForText(e.text.text)) rt.machine().keyboard.press(k);
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = e.key.keysym.sym;
      const Uint16 mod = e.key.keysym.mod;
      const WindowCommand command = CommandForKey(key, mod);
      if (command != WindowCommand::None) {
        if (e.key.repeat) break;
        try {
          if (command == WindowCommand::ToggleFullscreen) toggleFullscreen();
          if (command == WindowCommand::Screenshot) {
            std::fprintf(stderr, "dvdemo: screenshot %s\n", saveScreenshot(rt).c_str());
          }
          if (command == WindowCommand::ToggleRecording) {
            const bool was = audio_->recording();
            std::filesystem::path p = toggleRecording(rt);
            std::fprintf(stderr, "dvdemo: %s %s\n", was ? "recorded" : "recording the speaker to",
                         p.c_str());
          }
        } catch (const std::exception& ex) {
          std::fprintf(stderr, "dvdemo: %s\n", ex.what());
        }
        break;
      }
      if (auto k = PcKeyForKeydown(key, mod)) rt.machine().keyboard.press(*k);
      break;
    }
    default:
      break;
  }
}

void WindowHost::drainEvents(runtime::Runtime& rt) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handleEvent(rt, e);
}

void WindowHost::service(runtime::Runtime& rt) {
  if (!titled_) {
    baseTitle_ = options_.title.empty() ? (utf8Title_ ? "dvdemo \xE2\x80\x94 " : "dvdemo - ") +
                                              FolderName(rt.options().currentDirectory)
                                        : options_.title;
    titled_ = true;
    updateTitle();
  }
  drainEvents(rt);
  audio_->update(rt.machine());
  present(rt, false);
}

void WindowHost::pump(runtime::Runtime& rt) {
  service(rt);
  if (closed_) throw runtime::ProgramEnd{0};
}

bool WindowHost::pumpWhileCommandRuns(runtime::Runtime& rt) {
  service(rt);
  return closed_;
}

void WindowHost::sleepUntil(runtime::Runtime& rt, Clock::time_point until) {
  waited_ = true;
  for (;;) {
    service(rt);
    if (closed_) throw runtime::ProgramEnd{0};
    const auto now = Clock::now();
    if (now >= until) return;
    const auto left = until - now;
    if (left < std::chrono::milliseconds(2)) {
      std::this_thread::sleep_until(until);
      continue;
    }
    // Any event (a key, the close button, the window uncovered) ends the wait at once; with
    // none, nothing can change before the deadline (the show is waiting), so there is no
    // reason to wake before it.
    const auto wait = std::min<Clock::duration>(left - std::chrono::milliseconds(1), kLongestWait);
    SDL_Event e;
    if (SDL_WaitEventTimeout(
            &e, int(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()))) {
      handleEvent(rt, e);
    }
  }
}

void WindowHost::onEvent(runtime::Runtime& rt, const runtime::Event& e) {
  (void)rt;
  if (runtime::ChangesScreen(e.kind)) dirty_ = true;
}

void WindowHost::beforeScreenChange(runtime::Runtime& rt) {
  if (!readBack_) return;
  presentNow(rt);
  pages_.push_back(shown_);
}

void WindowHost::presentNow(runtime::Runtime& rt) {
  present(rt, true);
}

void WindowHost::present(runtime::Runtime& rt, bool force) {
  const auto now = Clock::now();
  if (!force) {
    if (now - lastPresent_ < kFrameInterval) return;
    // The show sets its mode right at the start: the window waits for it (the first wait, or
    // a tenth of a second) before it opens.
    if (!windowShown_ && !waited_ && now - created_ < kOpeningDelay) return;
    const bool check = now - lastCheck_ >= kCheckInterval;
    if (!dirty_ && !exposed_ && !check) return;
  }
  lastCheck_ = now;
  pc::Frame frame = rt.machine().video.render();
  const bool same =
      frame.width == frame_.width && frame.height == frame_.height &&
      frame.pixels.size() == frame_.pixels.size() &&
      (frame.pixels.empty() || std::memcmp(frame.pixels.data(), frame_.pixels.data(),
                                           frame.pixels.size() * sizeof(pc::Rgb)) == 0);
  dirty_ = false;
  if (same && !exposed_ && !force) return;

  if ((frame.width != frameWidth_ || frame.height != frameHeight_ || !windowShown_) &&
      !fullscreen()) {
    // A new mode: the window takes the mode's size, as a monitor switched to it, and stays
    // centred where it was.
    const DisplayGeometry g =
        DisplaySize(frame.width, frame.height, options_.scale, options_.aspect);
    if (!windowShown_) {
      SDL_SetWindowSize(window_, g.width, g.height);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else {
      int x = 0, y = 0, w = 0, h = 0;
      SDL_GetWindowPosition(window_, &x, &y);
      SDL_GetWindowSize(window_, &w, &h);
      SDL_SetWindowSize(window_, g.width, g.height);
      SDL_SetWindowPosition(window_, std::max(0, x + (w - g.width) / 2),
                            std::max(0, y + (h - g.height) / 2));
    }
  }
  if (!windowShown_) {
    SDL_ShowWindow(window_);
    windowShown_ = true;
  }
  frameWidth_ = frame.width;
  frameHeight_ = frame.height;

  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  if (!fullscreen()) {
    // The window may still be on its way to the new size: draw for the size it will have.
    const DisplayGeometry g =
        DisplaySize(frame.width, frame.height, options_.scale, options_.aspect);
    int winW = 0, winH = 0;
    SDL_GetWindowSize(window_, &winW, &winH);
    if (winW == g.width && winH == g.height) {
      outW = g.width;
      outH = g.height;
    }
  }
  // The largest whole scale that fits what the window has (the chosen scale when the window
  // has its own size); a window smaller than the frame shrinks it.
  int scale = 1;
  while (true) {
    const DisplayGeometry g = DisplaySize(frame.width, frame.height, scale + 1, options_.aspect);
    if (g.width > outW || g.height > outH) break;
    ++scale;
  }
  shownScale_ = scale;
  frame_ = std::move(frame);

  // Square pixels go to the screen as they are and are scaled up whole by the renderer; the
  // 4:3 stretch blends the rows it splits, so it is scaled here.
  imaging::Image stretched;
  if (options_.aspect) stretched = ScaleFrame(frame_, scale, true);
  const int texW = options_.aspect ? stretched.width : frame_.width;
  const int texH = options_.aspect ? stretched.height : frame_.height;
  const void* texPixels = options_.aspect ? static_cast<const void*>(stretched.pixels.data())
                                          : static_cast<const void*>(frame_.pixels.data());
  if (!texture_ || textureWidth_ != texW || textureHeight_ != texH) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                 texW, texH);
    textureWidth_ = texW;
    textureHeight_ = texH;
  }
  if (!texture_) return;
  SDL_UpdateTexture(texture_, nullptr, texPixels, texW * 3);

  const DisplayGeometry shown = DisplaySize(frame_.width, frame_.height, scale, options_.aspect);
  SDL_Rect dest;
  if (shown.width <= outW && shown.height <= outH) {
    dest = {(outW - shown.width) / 2, (outH - shown.height) / 2, shown.width, shown.height};
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  } else {
    const double f = std::min(double(outW) / shown.width, double(outH) / shown.height);
    const int w = std::max(1, int(shown.width * f)), h = std::max(1, int(shown.height * f));
    dest = {(outW - w) / 2, (outH - h) / 2, w, h};
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
  }
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
  if (readBack_) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    shown_.width = w;
    shown_.height = h;
    shown_.pixels.assign(std::size_t(w) * std::size_t(h), {});
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB24, shown_.pixels.data(), w * 3);
  }
  SDL_RenderPresent(renderer_);
  exposed_ = false;
  lastPresent_ = now;
  ++presents_;
}

}  // namespace host
