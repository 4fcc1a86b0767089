#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "files/vox.h"
#include "host/common/scaler.h"
#include "host/web/web_keys.h"
#include "pc/machine.h"

// ---- The page's side (web/player.js keeps the state these reach) ---------------------------

// Hands the page a picture for the canvas; the page draws it on its next animation frame, or at
// once when asked.
EM_JS(void, dv_js_present, (const std::uint8_t* rgba, int width, int height, int now), {
  Module.dvPlayer.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, now);
});

// The keydowns since the last call, a line each: a digit of modifier bits (1 Ctrl, 2 Alt,
// 4 Meta) and the key's name; or, for the page's own controls, "!" and what was asked:
// "!pause" (pause, or go on), "!fast 1" and "!fast 0" (fast-forward held, let go), "!speed F",
// "!speech" (speech on or off). The caller frees the text.
EM_JS(char*, dv_js_take_keys, (), {
  const text = Module.dvPlayer.takeKeys();
  if (!text) return 0;
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

// Tells the page the screen is about to be cleared or change mode, with the number of pages
// kept so far; with ?timing=1 the page logs when, for timing the show on the real clock.
EM_JS(void, dv_js_screen_changing, (int pagesKept), { Module.dvPlayer.screenChanging(pagesKept); });

// The show's pace for the page's status line and controls: why it is paused ("pause", "step";
// empty while it runs), whether fast-forward is held, the speed and the pace it makes.
EM_JS(void, dv_js_pace, (const char* paused, int fast, double speed, double pace),
      { Module.dvPlayer.paceChanged(UTF8ToString(paused), fast > 0, speed, pace); });

// Whether the page asked the show to stop (another show was opened).
EM_JS(int, dv_js_stop_requested, (), { return Module.dvPlayer.stopRequested ? 1 : 0; });

// Fetches `name` from the show's folder on the server into `path`: 1 when it was there.
EM_ASYNC_JS(int, dv_js_fetch, (const char* address, const char* name, const char* path), {
  return await Module.dvPlayer.fetchShowFile(UTF8ToString(address), UTF8ToString(name),
                                             UTF8ToString(path));
});

// The rate the page's audio plays at, or 0 while it cannot sound (not started by a click or a
// key yet, as browsers require, or muted).
EM_JS(int, dv_js_audio_rate, (), { return Module.dvPlayer.audioRate(); });

// Plays the speaker's next samples (-1..1) right after the ones before.
EM_JS(void, dv_js_play_speaker, (const float* samples, int count, int silent), {
  Module.dvPlayer.playSpeaker(HEAPF32.subarray(samples >> 2, (samples >> 2) + count), silent);
});

// Plays 16-bit samples at `rate`; returns how long they sound, in seconds (0 without sound).
EM_JS(double, dv_js_play_voice, (const std::int16_t* samples, int count, int rate), {
  return Module.dvPlayer.playVoice(HEAP16.subarray(samples >> 1, (samples >> 1) + count), rate);
});

// What the show said, one complete utterance: its kind and who says what, for the page's log.
EM_JS(void, dv_js_said, (const char* kind, const char* line),
      { Module.dvPlayer.said(UTF8ToString(kind), UTF8ToString(line)); });

// Tells the page the show has begun (1) or ended (0) taking a typed line: the page offers a
// text field for it.
EM_JS(void, dv_js_line_entry, (int on), { Module.dvPlayer.lineEntry(on > 0); });

// Tells the page the show took a key (its character code, 0 for an extended key).
EM_JS(void, dv_js_key_taken, (int code), { Module.dvPlayer.keyTaken(code); });

namespace host {

namespace {

// Between two turns of the browser's event loop on the virtual clock, in milliseconds.
constexpr double kLongestBusyStretch = 30;
// The shortest time between two pictures on the canvas, in milliseconds.
constexpr double kFrameInterval = 1000.0 / 60.0;
// The speaker's sound goes to the page in pieces of at least this many seconds.
constexpr double kShortestSoundPiece = 0.01;

bool sameFrame(const pc::Frame& a, const pc::Frame& b) {
  return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
         (a.pixels.empty() ||
          std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(pc::Rgb)) == 0);
}

std::string lowered(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

CanvasImage CanvasImageOf(const pc::Frame& frame, bool aspect) {
  const imaging::Image scaled = ScaleFrame(frame, 1, aspect);
  CanvasImage image;
  image.width = scaled.width;
  image.height = scaled.height;
  image.rgba.resize(scaled.pixels.size() * 4);
  for (std::size_t i = 0; i < scaled.pixels.size(); ++i) {
    image.rgba[4 * i] = scaled.pixels[i].r;
    image.rgba[4 * i + 1] = scaled.pixels[i].g;
    image.rgba[4 * i + 2] = scaled.pixels[i].b;
    image.rgba[4 * i + 3] = 255;
  }
  return image;
}

WebHost::WebHost(WebOptions options, std::function<std::size_t()> pagesKept)
    : options_(std::move(options)), pagesKept_(std::move(pagesKept)) {
  lastYield_ = emscripten_get_now();
}

void WebHost::onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) {
  (void)rt;
  if (!u.end) return;
  const std::string kind(runtime::UtteranceName(u.kind));
  dv_js_said(kind.c_str(), runtime::SaidLine(u).c_str());
}

void WebHost::takeInput(runtime::Runtime& rt, bool controls) {
  if (char* text = dv_js_take_keys()) {
    const std::string lines(text);
    std::free(text);
    std::size_t start = 0;
    while (start < lines.size()) {
      std::size_t end = lines.find('\n', start);
      if (end == std::string::npos) end = lines.size();
      if (end > start) input_.emplace_back(lines, start, end - start);
      start = end + 1;
    }
  }
  while (!input_.empty()) {
    const std::string line = input_.front();
    if (line[0] == '!') {
      if (!controls) break;
      input_.pop_front();
      control(rt, std::string_view(line).substr(1));
      continue;
    }
    input_.pop_front();
    // Keys pressed while the show is paused go to nobody.
    if (!holding_.empty()) continue;
    const int mods = line[0] - '0';
    if (const auto key =
            PcKeyForKeydown(std::string_view(line).substr(1), mods & 1, mods & 2, mods & 4)) {
      pending_.push_back(*key);
    }
  }
  // Keys go in as the buffer has room; a key pressed with the buffer full is lost on the PC,
  // but keys typed on the page while the show is busy are kept for it.
  if (!holding_.empty()) return;
  while (!pending_.empty() && rt.machine().keyboard.press(pending_.front())) pending_.pop_front();
}

void WebHost::control(runtime::Runtime& rt, std::string_view line) {
  const bool speed = line.rfind("speed ", 0) == 0;
  if (!holding_.empty()) {
    // Paused: the pause control goes on; the speed and speech wait for that, and fast-forward
    // held meanwhile goes to nobody.
    if (line == "pause") holding_.clear();
    if (speed || line == "speech") afterHold_.emplace_back(line);
    return;
  }
  if (line == "pause") {
    hold(rt, "pause");
  } else if (line == "fast 1" || line == "fast 0") {
    rt.fastForward(line == "fast 1");
    tellPace(rt);
  } else if (speed) {
    // The page offers only the speeds allowed; the runtime keeps any other within them.
    rt.setSpeed(std::strtod(std::string(line.substr(6)).c_str(), nullptr));
    tellPace(rt);
  } else if (line == "speech" && toggleSpeech_) {
    toggleSpeech_(rt);
  }
}

void WebHost::hold(runtime::Runtime& rt, std::string_view why) {
  const auto start = std::chrono::steady_clock::now();
  // Fast-forward is let go: its key's release goes to nobody either.
  rt.fastForward(false);
  holding_ = why;
  tellPace(rt);
  present(rt, true);
  while (!holding_.empty()) {
    emscripten_sleep(50);
    lastYield_ = emscripten_get_now();
    if (dv_js_stop_requested()) {
      holding_.clear();
      tellPace(rt);
      throw runtime::ProgramEnd{0};
    }
    takeInput(rt, true);
  }
  rt.holdClock(std::chrono::steady_clock::now() - start, why);
  tellPace(rt);
  std::vector<std::string> later;
  later.swap(afterHold_);
  for (const std::string& line : later) control(rt, line);
}

bool WebHost::awaitGoOn(runtime::Runtime& rt) {
  hold(rt, "step");
  return true;
}

void WebHost::tellPace(runtime::Runtime& rt) {
  dv_js_pace(holding_.c_str(), rt.fastForwarding() ? 1 : 0, rt.options().speed, rt.pace());
}

void WebHost::pump(runtime::Runtime& rt) {
  if (dv_js_stop_requested()) throw runtime::ProgramEnd{0};
  takeInput(rt, true);
  if (rt.readingTypedLine() != lineEntry_) {
    lineEntry_ = rt.readingTypedLine();
    dv_js_line_entry(lineEntry_ ? 1 : 0);
  }
  playSpeaker(rt);
  if (rt.options().clock == runtime::ClockMode::Real) {
    present(rt, false);
    return;
  }
  // On the virtual clock the browser shows nothing while the show runs: only the screen it
  // finds when it gets its turn is ever seen. So the screen is handed over then (and once at
  // the start, the first picture), never in between.
  const double now = emscripten_get_now();
  const bool yielding = now - lastYield_ >= kLongestBusyStretch;
  if (yielding || !presented_) present(rt, false);
  if (yielding) {
    emscripten_sleep(0);
    lastYield_ = emscripten_get_now();
  }
}

void WebHost::sleepUntil(runtime::Runtime& rt, std::chrono::steady_clock::time_point until) {
  for (;;) {
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    emscripten_sleep(unsigned(std::max<long long>(1, ms)));
    lastYield_ = emscripten_get_now();
    if (dv_js_stop_requested()) throw runtime::ProgramEnd{0};
    // The page's controls wait for the next pump: a pause is never taken inside a wait that
    // holds the clock itself (speech).
    takeInput(rt, false);
  }
}

void WebHost::onEvent(runtime::Runtime& rt, const runtime::Event& e) {
  if (runtime::ChangesScreen(e.kind)) dirty_ = true;
  if (e.kind == runtime::EventKind::Key) dv_js_key_taken(int(e.integer("code")));
  if (e.kind == runtime::EventKind::Exit) {
    present(rt, true);
    // The last screen becomes the last page when it differs from the page kept before it.
    holdPage(rt, pagesKept_() + 1);
  }
}

void WebHost::beforeScreenChange(runtime::Runtime& rt) {
  dv_js_screen_changing(int(pagesKept_()));
  // On the virtual clock no page is seen before the browser's next turn (see pump).
  if (dirty_ && rt.options().clock == runtime::ClockMode::Real) present(rt, true);
  holdPage(rt, pagesKept_());
}

void WebHost::holdPage(runtime::Runtime& rt, std::size_t number) {
  if (!options_.page || *options_.page != number || (held_ && heldNumber_ == number)) return;
  held_ = CanvasImageOf(rt.machine().video.render(), options_.aspect);
  heldNumber_ = number;
}

void WebHost::finish() {
  if (held_ && pagesKept_() >= heldNumber_) {
    dv_js_present(held_->rgba.data(), held_->width, held_->height, 1);
  }
}

// The speaker's sound up to the machine's clock, rendered by the renderer every front-end
// uses and handed to the page, which plays each piece right after the one before. On the
// virtual clock the show runs far faster than sound can play: it is silent.
void WebHost::playSpeaker(runtime::Runtime& rt) {
  const pc::Machine& machine = rt.machine();
  const std::uint64_t settled = SquareWave::settledCycle(machine.speaker, machine.clock.cycles());
  const int rate =
      options_.mute || rt.options().clock == runtime::ClockMode::Virtual ? 0 : dv_js_audio_rate();
  if (rate <= 0) {
    if (wave_) wave_->skip(machine.speaker.timeline(), settled);
    return;
  }
  if (!wave_ || wave_->rate() != rate) {
    // Sound starts now: what the speaker played before it could sound is not caught up.
    wave_ = std::make_unique<SquareWave>(rate);
    wave_->follow(machine.speaker);
    wave_->skip(machine.speaker.timeline(), settled);
    return;
  }
  if (wave_->samplesDueBy(settled) <
      wave_->nextSample() + std::uint64_t(kShortestSoundPiece * rate)) {
    return;
  }
  samples_.clear();
  const float amplitude = kSpeakerLoudness * float(std::clamp(options_.volume, 0, 100)) / 100.0f;
  wave_->render(machine.speaker.timeline(), settled, amplitude, samples_);
  const bool silent = std::all_of(samples_.begin(), samples_.end(), [](float v) { return v == 0; });
  dv_js_play_speaker(samples_.data(), int(samples_.size()), silent ? 1 : 0);
}

void WebHost::present(runtime::Runtime& rt, bool force) {
  const double now = emscripten_get_now();
  if (!force && (!dirty_ || now - lastPresent_ < kFrameInterval)) return;
  dirty_ = false;
  presented_ = true;
  lastPresent_ = now;
  pc::Frame frame = rt.machine().video.render();
  if (sameFrame(frame, frame_) && !force) return;
  frame_ = std::move(frame);
  const CanvasImage image = CanvasImageOf(frame_, options_.aspect);
  dv_js_present(image.rgba.data(), image.width, image.height, force ? 1 : 0);
}

void WebHost::fetchFile(const std::filesystem::path& path) {
  if (options_.showAddress.empty()) return;
  const std::filesystem::path relative =
      path.lexically_normal().lexically_relative(options_.showDirectory.lexically_normal());
  const std::string name = relative.generic_string();
  // Only files inside the show's folder come from the server.
  if (name.empty() || name == "." || name.rfind("..", 0) == 0) return;
  if (!fetched_.insert(name).second) return;
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return;
  dv_js_fetch(options_.showAddress.c_str(), name.c_str(), path.c_str());
}

double WebHost::playVoice(runtime::Runtime& rt, const std::string& name, std::string& output) {
  const std::filesystem::path path = rt.resolvePath(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    output = "Voice file not found: " + name + "\n";
    return 0;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  if (in.bad()) {
    output = "Cannot read voice file: " + name + "\n";
    return 0;
  }
  if (options_.mute) return 0;
  std::vector<std::int16_t> samples = files::DecodeVox(bytes);
  const float gain = float(std::clamp(options_.volume, 0, 100)) / 100.0f;
  for (std::int16_t& s : samples) s = std::int16_t(std::lround(float(s) * gain));
  return dv_js_play_voice(samples.data(), int(samples.size()), files::kVoxRate);
}

runtime::CommandOutcome WebHost::runCommand(runtime::Runtime& rt,
                                            const std::vector<std::string>& argv) {
  runtime::CommandOutcome outcome;
  if (argv.empty() || lowered(argv[0]) != "narrator") {
    outcome.kind = runtime::CommandOutcome::Kind::NotFound;
    return outcome;
  }
  outcome.kind = runtime::CommandOutcome::Kind::Ran;
  if (argv.size() < 2 || argv[1].empty()) {
    outcome.output = "Narrator: no voice file given\n";
    return outcome;
  }
  // The show waits while the voice speaks, as it waits for the narrator program to end.
  const double seconds = playVoice(rt, argv[1], outcome.output);
  const double end = rt.now() + seconds;
  while (rt.now() < end) rt.waitTick();
  return outcome;
}

}  // namespace host
