#include "host/window/window_host.h"

#include <langinfo.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "host/common/capture_files.h"
#include "host/common/scaler.h"
#include "host/window/graphics_card.h"
#include "host/window/help_overlay.h"
#include "host/window/pc_keys.h"
#include "pc/scan_codes.h"
#include "runtime/errors.h"
#include "runtime/fonts.h"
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
// How long a notice (a screenshot saved) stays in the window's title.
constexpr auto kNoticeTime = std::chrono::seconds(4);

std::string FolderName(const std::filesystem::path& dir) {
  std::filesystem::path p = dir;
  if (p.filename().empty()) p = p.parent_path();
  std::string name = p.filename().string();
  return name.empty() ? p.string() : name;
}

// Whether a renderer draws in software: SDL's own, or OpenGL through a software rasteriser
// (Mesa's llvmpipe, softpipe, swrast).
bool DrawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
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
  if (key == SDLK_F1 && !ctrl && !alt) return WindowCommand::Help;
  if (key == SDLK_F2 && !ctrl && !alt) return WindowCommand::Pause;
  if (key == SDLK_F3 && !ctrl && !alt) return WindowCommand::FastForward;
  if (key == SDLK_F8 && !ctrl && !alt) return WindowCommand::ToggleSpeech;
  if (ctrl && key == SDLK_F5) return WindowCommand::Screenshot;
  if (ctrl && key == SDLK_F6) return WindowCommand::ToggleRecording;
  return WindowCommand::None;
}

WindowHost::WindowHost(const WindowOptions& options) : options_(options) {
  // The title is UTF-8 ("dvdemo — " and the folder): X only takes it in a UTF-8 locale.
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  utf8Title_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    throw WindowError(std::string("cannot start the window: ") + SDL_GetError());
  }
  fitScale();
  const DisplayGeometry g = DisplaySize(640, 400, options_.scale, options_.aspect);
  // Hidden until the show has set its screen mode, so the window opens at the right size.
  requestedSize_ = g;
  window_ = SDL_CreateWindow("dvdemo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, g.width,
                             g.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  created_ = Clock::now();
  if (!window_) {
    std::string why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw WindowError("cannot open a window: " + why);
  }
  chooseDrawing();
  // SDL blocks on the display's connection until an event comes only with these drivers; with
  // any other it looks for one every millisecond. The offscreen and dummy drivers have no
  // devices: their only events are the program's own.
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  waitsOnEvents_ =
      driver == "x11" || driver == "wayland" || driver == "windows" || driver == "cocoa";
  eventLookInterval_ =
      driver == "offscreen" || driver == "dummy" ? kLongestWait : std::chrono::milliseconds(10);
  SDL_StartTextInput();
  std::string why;
  audio_ = std::make_unique<SpeakerAudio>(options_.audio, &why);
  if (!audio_->hasDevice() && !options_.audio.mute) {
    std::fprintf(stderr, "dvdemo: no sound device (%s): the show plays without sound\n",
                 why.c_str());
  }
}

void WindowHost::chooseDrawing() {
  // The window's own surface stays in memory, copied to the screen without OpenGL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (named && *named) {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
  } else if (MayDrawWithGraphicsCard(window_)) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    // OpenGL drawn in software costs far more than scaling the frame into the window's
    // surface, which needs no more than the pixels that changed.
    if (renderer_ && DrawsInSoftware(renderer_)) {
      SDL_DestroyRenderer(renderer_);
      renderer_ = nullptr;
    }
  }
  if (renderer_) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    return;
  }
  if (!SDL_GetWindowSurface(window_)) {
    std::string why = SDL_GetError();
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw WindowError("cannot draw in the window: " + why);
  }
}

void WindowHost::fitScale() {
  if (!options_.fitScreen) {
    options_.scale = std::clamp(options_.scale, 1, kLargestScale);
    return;
  }
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    options_.scale = options_.scale > 0 ? std::clamp(options_.scale, 1, kLargestScale) : 2;
    return;
  }
  const int largest = LargestFittingScale({usable.w, usable.h}, options_.aspect);
  if (options_.scale > largest) {
    const DisplayGeometry asked = DisplaySize(640, 480, options_.scale, options_.aspect);
    std::fprintf(stderr,
                 "dvdemo: --scale %d would make a %d x %d window on a screen of %d x %d: "
                 "using --scale %d, the largest that fits\n",
                 options_.scale, asked.width, asked.height, usable.w, usable.h, largest);
  }
  options_.scale = options_.scale > 0 ? std::min(options_.scale, largest) : largest;
}

WindowHost::~WindowHost() {
  audio_.reset();
  if (staging_) SDL_FreeSurface(staging_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string WindowHost::title() const {
  const char* t = SDL_GetWindowTitle(window_);
  return t ? t : "";
}

void WindowHost::toggleSpeech(runtime::Runtime& rt) {
  if (!options_.toggleSpeech) {
    notify("no speech: start dvdemo with --speak");
    return;
  }
  toggling_ = true;
  const bool on = options_.toggleSpeech(rt);
  toggling_ = false;
  notify(on ? "speech on" : "speech off");
}

void WindowHost::updateTitle() {
  std::string title = baseTitle_;
  if (!recordingNote_.empty()) title += " (" + recordingNote_ + ")";
  const std::string dash = utf8Title_ ? " \xE2\x80\x94 " : " - ";
  if (overlay_ == Overlay::Paused) title += dash + "paused (F2 goes on)";
  if (fast_) title += dash + "fast-forward";
  if (escWaiting_) title += dash + kEscNote;
  if (!notice_.empty()) title += dash + notice_;
  if (!titleNote_.empty()) title += dash + titleNote_;
  SDL_SetWindowTitle(window_, title.c_str());
}

void WindowHost::setTitleNote(std::string note) {
  titleNote_ = std::move(note);
  updateTitle();
}

void WindowHost::letGoOfFastForward(runtime::Runtime& rt) {
  if (!rt.fastForwarding()) return;
  rt.fastForward(false);
  fast_ = false;
  paceChanged_ = true;
  updateTitle();
}

void WindowHost::notify(std::string notice) {
  notice_ = std::move(notice);
  noticeEnds_ = Clock::now() + kNoticeTime;
  updateTitle();
}

std::filesystem::path WindowHost::captureDirectory(const std::filesystem::path& folder) {
  if (folder.empty()) {
    throw std::runtime_error("no folder to save into can be written: give one with --capture-dir");
  }
  return folder;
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
    requestedSize_ = g;
    userSized_ = false;
    SDL_SetWindowSize(window_, g.width, g.height);
  }
}

imaging::Image WindowHost::lastImage() const {
  return ScaleFrame(frame_, shownScale_, options_.aspect);
}

std::filesystem::path WindowHost::saveScreenshot(runtime::Runtime& rt) {
  if (frame_.pixels.empty()) presentNow(rt);
  std::filesystem::path p =
      ReserveNumberedFile(captureDirectory(options_.screenshotDirectory), "dvdemo", ".png");
  const imaging::Image image = lastImage();
  WriteReservedFile(p, [&](const std::filesystem::path& file) { imaging::WritePng(file, image); });
  return p;
}

std::filesystem::path WindowHost::toggleRecording(runtime::Runtime& rt) {
  if (audio_->recording()) {
    recordingNote_.clear();
    updateTitle();
    return audio_->stopRecording();
  }
  audio_->update(rt.machine());  // the recording starts now, not at the last pump
  std::filesystem::path p = audio_->startRecording(captureDirectory(options_.soundDirectory));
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
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && !fullscreen() &&
          (e.window.data1 != requestedSize_.width || e.window.data2 != requestedSize_.height)) {
        userSized_ = true;
      }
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
          if (command == WindowCommand::Help) showHelp(rt);
          if (command == WindowCommand::Pause) pauseShow(rt, "pause");
          if (command == WindowCommand::FastForward) {
            rt.fastForward(true);
            fast_ = paceChanged_ = true;
            updateTitle();
          }
          // Toggled at the next pump, not inside the wait that read the key: the toggle waits
          // for what is being said.
          if (command == WindowCommand::ToggleSpeech) speechAsked_ = true;
          if (command == WindowCommand::ToggleFullscreen) toggleFullscreen();
          if (command == WindowCommand::Screenshot) {
            const std::filesystem::path p = saveScreenshot(rt);
            std::fprintf(stderr, "dvdemo: screenshot %s\n", p.c_str());
            notify("saved " + p.filename().string());
          }
          if (command == WindowCommand::ToggleRecording) {
            const bool was = audio_->recording();
            std::filesystem::path p = toggleRecording(rt);
            std::fprintf(stderr, "dvdemo: %s %s\n", was ? "recorded" : "recording the speaker to",
                         p.c_str());
            if (was) notify("saved " + p.filename().string());
          }
        } catch (const std::exception& ex) {
          std::fprintf(stderr, "dvdemo: %s\n", ex.what());
          notify(command == WindowCommand::Screenshot ? "screenshot not saved"
                                                      : "recording not saved");
        }
        break;
      }
      if (auto k = PcKeyForKeydown(key, mod)) {
        rt.machine().keyboard.press(*k);
        // The show reads ESC only at the end of a turn (in a typed line it takes back the
        // line): the title says it was seen until the show takes it.
        if (k->ch == 27 && inConversation_ && !rt.readingTypedLine() && !escWaiting_) {
          escWaiting_ = true;
          updateTitle();
        }
      }
      break;
    }
    case SDL_KEYUP:
      if (e.key.keysym.sym == SDLK_F3) letGoOfFastForward(rt);
      break;
    default:
      break;
  }
}

void WindowHost::showHelp(runtime::Runtime& rt, const std::function<void()>& whileShown) {
  holdUnder(rt, Overlay::Help, {SDLK_F1, SDLK_ESCAPE}, {}, whileShown);
}

void WindowHost::pauseShow(runtime::Runtime& rt, std::string_view why,
                           const std::function<void()>& whileShown) {
  holdUnder(rt, Overlay::Paused, {SDLK_F2}, why, whileShown);
}

bool WindowHost::awaitGoOn(runtime::Runtime& rt) {
  pauseShow(rt, "step");
  if (closed_) throw runtime::ProgramEnd{0};
  return true;
}

void WindowHost::holdUnder(runtime::Runtime& rt, Overlay overlay,
                           std::initializer_list<SDL_Keycode> goOnKeys, std::string_view why,
                           const std::function<void()>& whileShown) {
  const Clock::time_point start = Clock::now();
  // Fast-forward is let go: its key's release goes to nobody either.
  letGoOfFastForward(rt);
  overlay_ = overlay;
  updateTitle();
  presentNow(rt);
  if (whileShown) {
    whileShown();
  } else {
    while (overlay_ != Overlay::None && !closed_) {
      SDL_Event e;
      if (!SDL_WaitEventTimeout(&e, 250)) continue;
      if (e.type == SDL_QUIT ||
          (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
        closed_ = true;
      } else if (e.type == SDL_WINDOWEVENT) {
        exposed_ = true;
        presentNow(rt);
      } else if (e.type == SDL_KEYDOWN && !e.key.repeat &&
                 std::find(goOnKeys.begin(), goOnKeys.end(), e.key.keysym.sym) != goOnKeys.end()) {
        overlay_ = Overlay::None;
      }
      // Every other key and the text it types go to nobody: the show never sees them.
    }
  }
  overlay_ = Overlay::None;
  rt.holdClock(Clock::now() - start, why);
  updateTitle();
  presentNow(rt);
}

void WindowHost::drainEvents(runtime::Runtime& rt) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handleEvent(rt, e);
}

void WindowHost::service(runtime::Runtime& rt) {
  if (!titled_) {
    baseTitle_ = (utf8Title_ ? "dvdemo \xE2\x80\x94 " : "dvdemo - ") +
                 FolderName(rt.options().currentDirectory);
    titled_ = true;
    updateTitle();
  }
  if (!notice_.empty() && Clock::now() >= noticeEnds_) {
    notice_.clear();
    updateTitle();
  }
  drainEvents(rt);
  audio_->update(rt.machine());
  present(rt, false);
  if (!toggling_ && std::exchange(speechAsked_, false)) toggleSpeech(rt);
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
  service(rt);
  if (closed_) throw runtime::ProgramEnd{0};
  for (;;) {
    const auto now = Clock::now();
    if (now >= until) return;
    // Any event (a key, the close button, the window uncovered) ends the wait at once; with
    // none, nothing can change before the deadline (the show is waiting), so there is no
    // reason to wake before it. SDL waits whole milliseconds: its wait is the time left rounded
    // up, so it ends in one wake, at the deadline or less than a millisecond after it (the
    // deadlines are the show's clock's, so nothing adds up).
    const auto wait = std::min<Clock::duration>(until - now, kLongestWait);
    SDL_Event e;
    bool got = false;
    if (waitsOnEvents_) {
      got =
          SDL_WaitEventTimeout(&e, int(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    } else {
      // SDL would look for events every millisecond: sleep instead, looking now and then.
      std::this_thread::sleep_for(std::min<Clock::duration>(wait, eventLookInterval_));
      got = SDL_PollEvent(&e);
    }
    if (got) {
      handleEvent(rt, e);
      service(rt);
      if (closed_) throw runtime::ProgramEnd{0};
      // A new pace moves the deadline: the runtime works it out again.
      if (std::exchange(paceChanged_, false)) return;
    } else {
      audio_->update(rt.machine());  // a device paused long enough is closed meanwhile
    }
  }
}

void WindowHost::onEvent(runtime::Runtime& rt, const runtime::Event& e) {
  audio_->follow(rt.machine().speaker);
  if (runtime::ChangesScreen(e.kind)) dirty_ = true;
  if (e.kind == runtime::EventKind::Key && e.integer("code") == 27 && escWaiting_) {
    escWaiting_ = false;
    updateTitle();
  }
}

void WindowHost::onStage(runtime::Runtime& rt, std::string_view stage, int number) {
  (void)rt;
  (void)number;
  if (stage == runtime::kTurnStage) inConversation_ = true;
}

void WindowHost::beforeScreenChange(runtime::Runtime& rt) {
  if (!readBack_) return;
  presentNow(rt);
  pages_.push_back(shown_);
}

void WindowHost::presentNow(runtime::Runtime& rt) {
  present(rt, true);
}

// Whether a frame is due now: at most about 60 a second, not before the window opens, and only
// when the screen may have changed or the window needs painting again.
bool WindowHost::frameDue(Clock::time_point now) const {
  if (now - lastPresent_ < kFrameInterval) return false;
  // The show sets its mode right at the start: the window waits for it (the first wait, or a
  // tenth of a second) before it opens.
  if (!windowShown_ && !waited_ && now - created_ < kOpeningDelay) return false;
  return dirty_ || exposed_ || now - lastCheck_ >= kCheckInterval;
}

// A new mode: the window takes the mode's size, as a monitor switched to it, and stays centred
// where it was. The window is shown with its first frame.
void WindowHost::fitWindowToMode(const pc::Frame& frame) {
  const bool keepSize =
      userSized_ && windowShown_ && !options_.exactScale && options_.scaling == Scaling::Sharp;
  if ((frame.width != frameWidth_ || frame.height != frameHeight_ || !windowShown_) &&
      !fullscreen() && !keepSize) {
    const DisplayGeometry g =
        DisplaySize(frame.width, frame.height, options_.scale, options_.aspect);
    requestedSize_ = g;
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
}

// The size the frame is drawn into: the renderer's output, or the size the window is on its
// way to.
DisplayGeometry WindowHost::drawingSize(const pc::Frame& frame) const {
  DisplayGeometry out;
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &out.width, &out.height);
  } else {
    SDL_GetWindowSizeInPixels(window_, &out.width, &out.height);
  }
  if (!fullscreen()) {
    const DisplayGeometry g =
        DisplaySize(frame.width, frame.height, options_.scale, options_.aspect);
    int winW = 0, winH = 0;
    SDL_GetWindowSize(window_, &winW, &winH);
    if (winW == g.width && winH == g.height) out = g;
  }
  return out;
}

// Brings the frame to show up to date with the adapter: only the rows of pixels whose memory
// changed since the frame last taken are drawn again (every row after a change of mode), and
// frame_ gets the colours of the pixels that differ (all of them after a change of colours).
// Returns the box around the pixels that changed, empty when none did.
SDL_Rect WindowHost::takeFrame(const pc::VideoAdapter& video) {
  pc::IndexedFrame& shown = shownIndexed_;
  const int w = video.pixelWidth(), h = video.pixelHeight();
  const bool sameShape = shownVideo_ && shown.width == w && shown.height == h &&
                         frame_.width == w && frame_.height == h;
  int top = 0, bottom = h - 1, left = 0, right = w - 1;
  if (sameShape) {
    const std::array<pc::Rgb, 16> colours = shown.palette;
    std::tie(top, bottom) = video.differingRows(*shownVideo_);
    // The rows about to be drawn again, as they were.
    const std::size_t from = std::size_t(std::max(top, 0)) * std::size_t(w);
    const std::size_t to = std::size_t(std::max(bottom + 1, 0)) * std::size_t(w);
    rowsBefore_.assign(shown.indices.begin() + std::ptrdiff_t(std::min(from, to)),
                       shown.indices.begin() + std::ptrdiff_t(to));
    video.renderIndexedRows(shown, top, bottom);
    if (shown.palette != colours) {
      top = 0;
      bottom = h - 1;
    } else {
      left = w;
      right = -1;
      int changedTop = h, changedBottom = -1;
      for (int y = std::max(top, 0); y <= bottom; ++y) {
        const std::uint8_t* a = shown.indices.data() + std::size_t(y) * std::size_t(w);
        const std::uint8_t* b = rowsBefore_.data() + std::size_t(y - top) * std::size_t(w);
        if (std::memcmp(a, b, std::size_t(w)) == 0) continue;
        changedTop = std::min(changedTop, y);
        changedBottom = y;
        int x0 = 0, x1 = w - 1;
        while (a[x0] == b[x0]) ++x0;
        while (a[x1] == b[x1]) --x1;
        left = std::min(left, x0);
        right = std::max(right, x1);
      }
      if (changedBottom < 0) return SDL_Rect{0, 0, 0, 0};
      top = changedTop;
      bottom = changedBottom;
    }
  } else {
    video.renderIndexed(shown);
    frame_.width = w;
    frame_.height = h;
    frame_.pixels.resize(std::size_t(w) * std::size_t(h));
  }
  for (int y = top; y <= bottom; ++y) {
    const std::size_t row = std::size_t(y) * std::size_t(w);
    for (int x = left; x <= right; ++x) {
      frame_.pixels[row + std::size_t(x)] = shown.palette[shown.indices[row + std::size_t(x)]];
    }
  }
  return SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

FramePlacement WindowHost::placement(const pc::Frame& frame, const DisplayGeometry& out) const {
  return PlaceFrame(frame.width, frame.height, out, options_.aspect, options_.scaling,
                    options_.exactScale ? options_.scale : 0);
}

// Square pixels at a whole scale go as they are, scaled up whole as they are drawn. The 4:3
// stretch blends the rows it splits, and a box between two whole scales is reached from the
// larger one, so both are scaled here first.
WindowHost::Source WindowHost::sourceOf(const pc::Frame& frame, const FramePlacement& p) const {
  Source s;
  s.scaled = options_.aspect || p.smooth();
  if (s.scaled) s.image = ScaleFrame(frame, p.wholeScale, options_.aspect);
  s.width = s.scaled ? s.image.width : frame.width;
  s.height = s.scaled ? s.image.height : frame.height;
  s.pixels = s.scaled ? s.image.pixels.data() : frame.pixels.data();
  return s;
}

// Puts the frame into the texture: the pixels that changed, or all of them (`whole`). False
// when no texture could be made.
bool WindowHost::uploadFrame(const pc::Frame& frame, const SDL_Rect& changed, bool whole,
                             const FramePlacement& p) {
  const Source source = sourceOf(frame, p);
  const bool scaled = source.scaled;
  const int texW = source.width, texH = source.height;
  const pc::Rgb* texPixels = source.pixels;
  if (!texture_ || textureWidth_ != texW || textureHeight_ != texH) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                 texW, texH);
    textureWidth_ = texW;
    textureHeight_ = texH;
    whole = true;
  }
  if (!texture_) return false;
  if (whole || scaled) {
    SDL_UpdateTexture(texture_, nullptr, texPixels, texW * 3);
  } else if (changed.w > 0) {
    SDL_UpdateTexture(
        texture_, &changed,
        texPixels + std::size_t(changed.y) * std::size_t(texW) + std::size_t(changed.x), texW * 3);
  }
  return true;
}

// Draws the texture in its box, smoothly for the last fraction; reads it back for tests when
// asked, and shows it.
void WindowHost::drawTexture(const FramePlacement& p) {
  const SDL_Rect dest{p.x, p.y, p.width, p.height};
  SDL_SetTextureScaleMode(texture_, p.smooth() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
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
}

// Without a renderer: scales the pixels that changed (or all, `whole`) into the window's own
// surface and shows just that part of it. The surface keeps what was drawn before, so a
// typed letter costs one cell, not the screen. False when the window has no surface.
bool WindowHost::drawOnSurface(const pc::Frame& frame, SDL_Rect changed, bool whole,
                               const DisplayGeometry& out) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return false;
  if (surface != windowSurface_ || surface->w != surfaceWidth_ || surface->h != surfaceHeight_) {
    windowSurface_ = surface;
    surfaceWidth_ = surface->w;
    surfaceHeight_ = surface->h;
    whole = true;
  }
  DisplayGeometry room = out;
  room.width = std::min(room.width, surface->w);
  room.height = std::min(room.height, surface->h);
  const FramePlacement p = placement(frame, room);
  const SDL_Rect dest{p.x, p.y, p.width, p.height};
  const Source source = sourceOf(frame, p);
  const int srcW = source.width, srcH = source.height;
  const pc::Rgb* src = source.pixels;
  const int sx = dest.w / srcW, sy = dest.h / srcH;
  // Only a whole scale maps a part of the frame onto exactly the pixels the whole would give.
  if (source.scaled) whole = true;
  if (!staging_ || staging_->w != srcW || staging_->h != srcH ||
      staging_->format->format != surface->format->format) {
    if (staging_) SDL_FreeSurface(staging_);
    staging_ = SDL_CreateRGBSurfaceWithFormat(0, srcW, srcH, surface->format->BitsPerPixel,
                                              surface->format->format);
    if (!staging_) return false;
    whole = true;
  }
  if (whole) changed = {0, 0, srcW, srcH};
  if (changed.w > 0) {
    const int bytes = staging_->format->BytesPerPixel;
    SDL_ConvertPixels(
        changed.w, changed.h, SDL_PIXELFORMAT_RGB24,
        src + std::size_t(changed.y) * std::size_t(srcW) + std::size_t(changed.x), srcW * 3,
        staging_->format->format,
        static_cast<Uint8*>(staging_->pixels) + changed.y * staging_->pitch + changed.x * bytes,
        staging_->pitch);
  }
  SDL_Rect to = dest;
  if (whole) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (p.smooth()) {
      SDL_SoftStretchLinear(staging_, nullptr, surface, &to);
    } else {
      SDL_SoftStretch(staging_, nullptr, surface, &to);
    }
  } else if (changed.w > 0) {
    to = {dest.x + changed.x * sx, dest.y + changed.y * sy, changed.w * sx, changed.h * sy};
    SDL_SoftStretch(staging_, &changed, surface, &to);
  }
  if (readBack_) {
    shown_.width = surface->w;
    shown_.height = surface->h;
    shown_.pixels.assign(std::size_t(surface->w) * std::size_t(surface->h), {});
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                      surface->pitch, SDL_PIXELFORMAT_RGB24, shown_.pixels.data(), surface->w * 3);
  }
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else if (changed.w > 0) {
    SDL_UpdateWindowSurfaceRects(window_, &to, 1);
  }
  return true;
}

void WindowHost::present(runtime::Runtime& rt, bool force) {
  const auto now = Clock::now();
  if (!force && !frameDue(now)) return;
  lastCheck_ = now;
  dirty_ = false;
  const pc::VideoAdapter& video = rt.machine().video;
  // While the show waits, the screen is most often just as it was last shown: comparing the
  // adapter's memory and registers with a copy of them says so without drawing a pixel.
  if (!exposed_ && !force && shownVideo_ && video.showsSameAs(*shownVideo_)) return;
  const SDL_Rect changed = takeFrame(video);
  if (shownVideo_) {
    *shownVideo_ = video;
  } else {
    shownVideo_.emplace(video);
  }
  if (changed.w == 0 && !exposed_ && !force) return;
  fitWindowToMode(frame_);
  const DisplayGeometry out = drawingSize(frame_);
  const FramePlacement p = placement(frame_, out);
  const SDL_Rect box{p.x, p.y, p.width, p.height};
  // The whole picture is drawn again when the window needs it, in a new place or at a new
  // scale, and over and after the help (which covers the picture without being part of it).
  const bool whole = exposed_ || p.wholeScale != shownScale_ || !SDL_RectEquals(&box, &shownBox_) ||
                     overlay_ != Overlay::None || overlayDrawn_;
  shownScale_ = p.wholeScale;
  shownBox_ = box;
  pc::Frame withOverlay;
  if (overlay_ != Overlay::None) {
    // The help or the pause goes over a copy: screenshots and the next frame's comparison see
    // the show.
    withOverlay = frame_;
    if (!fonts_) fonts_ = rt.options().fonts ? rt.options().fonts : runtime::LoadPcFonts();
    DrawBoxOfLines(withOverlay, *fonts_, overlay_ == Overlay::Help ? HelpLines() : PausedLines());
  }
  const pc::Frame& picture = overlay_ != Overlay::None ? withOverlay : frame_;
  if (renderer_) {
    if (!uploadFrame(picture, changed, whole, p)) return;
    drawTexture(p);
  } else if (!drawOnSurface(picture, changed, whole, out)) {
    return;
  }
  overlayDrawn_ = overlay_ != Overlay::None;
  exposed_ = false;
  lastPresent_ = now;
}

}  // namespace host
