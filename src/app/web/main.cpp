// The web player's program: the page (web/player.js) passes its URL's parameters as arguments,
// NAME=VALUE each, and this runs the show with them on the web front-end.
//
//   adapter=vga|ega|cga  clock=real|virtual  time=HH:MM:SS  keys-file=PATH  mute=1
//   volume=0..100  aspect=1  page=N  show-address=URL  turn=N  poster=1  speed=0.25..4
//   step=1  speak=1
//
// speed=F runs the show's clock F times as fast; step=1 pauses it after each line until the
// page's pause control goes on; speak=1 has the browser say each utterance as it completes,
// the show waiting for the end of each. On the real clock every key that comes in is saved as
// a key script (kSavedKeys), which the page's "Save my keys" downloads.
//
// turn=N shows the show from turn N on, as --from-turn N does. poster=1 draws the poster instead
// of playing: the page of turn N (or the first) as the show draws it, made on the virtual clock
// in silence (as --preview makes its picture), which the page shows until the first click.
//
// The show runs on the one run path of every front-end (app/run.h): the key script (keys-file,
// fetched by the page from keys=PATH) and a recorder beside the front-end that, on the virtual
// clock, keeps the text of every page, to go back to the page when the show ends (#dv-pages).
// page=N keeps page N's picture and leaves it on the canvas when the show has ended, for
// screenshots.
#include <emscripten.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "app/run.h"
#include "app/time_of_day.h"
#include "host/headless/key_saver_host.h"
#include "host/headless/key_script_host.h"
#include "host/headless/recorder_host.h"
#include "host/headless/speech_host.h"
#include "host/web/web_host.h"
#include "host/web/web_speech.h"
#include "runtime/fonts.h"
#include "show/show.h"

// The show has ended: its status, the text of its pages (on the virtual clock), what went wrong,
// and how long it ran on its own clock and on the viewer's (which the pauses and speed make).
EM_JS(void, dv_js_ended,
      (int status, const char* pages, int hasPages, const char* messages, double showSeconds,
       double viewerSeconds),
      {
        Module.dvPlayer.ended(status, hasPages ? UTF8ToString(pages) : null, UTF8ToString(messages),
                              showSeconds, viewerSeconds);
      });
// The show is in turn `number` now.
EM_JS(void, dv_js_turn, (int number), { Module.dvPlayer.turnReached(number); });
// The poster's picture, and the end of its run.
EM_JS(void, dv_js_poster, (const std::uint8_t* rgba, int width, int height), {
  Module.dvPlayer.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, true);
});
EM_JS(void, dv_js_poster_ended, (int status, const char* messages),
      { Module.dvPlayer.posterEnded(status, UTF8ToString(messages)); });

namespace {

// Where a run on the real clock saves the keys that came in, for the page to download.
constexpr const char* kSavedKeys = "/dvdemo/saved-keys.txt";

// A bad parameter: the message says which and what is allowed.
struct BadParameter {
  std::string message;
};

// How long a run took: on the show's clock, and on the viewer's.
struct RunLength {
  double show = 0;
  double viewer = 0;
};

struct Parameters {
  pc::AdapterKind adapter = pc::AdapterKind::Vga;
  runtime::ClockMode clock = runtime::ClockMode::Real;
  std::optional<double> startSecondsOfDay;
  std::optional<std::string> keysFile;
  int fromTurn = 0;     // turn=N
  bool poster = false;  // poster=1
  double speed = 1;     // speed=F
  bool step = false;    // step=1
  bool speak = false;   // speak=1
  host::WebOptions web;
};

// Beside the web front-end: tells the page which turn the show is in, for its link to the turn.
class TurnsHost : public runtime::Host {
 public:
  void onStage(runtime::Runtime&, std::string_view stage, int number) override {
    if (stage == runtime::kTurnStage) dv_js_turn(number);
  }
};

// The poster's front-end: at the end of turn `turn`, when its page is complete, puts the page
// on the canvas and ends the run. Nothing before it is shown or heard, and no voice is played;
// the show's files come as the web front-end `files` brings them.
class PosterHost : public runtime::Host {
 public:
  PosterHost(int turn, bool aspect, runtime::Host& files)
      : turn_(turn), aspect_(aspect), files_(files) {}
  void onStage(runtime::Runtime& rt, std::string_view stage, int number) override {
    if (stage != runtime::kTurnEndStage || number != turn_) return;
    const host::CanvasImage image = host::CanvasImageOf(rt.machine().video.render(), aspect_);
    dv_js_poster(image.rgba.data(), image.width, image.height);
    drawn_ = true;
    throw runtime::ProgramEnd{0};
  }
  runtime::CommandOutcome runCommand(runtime::Runtime&, const std::vector<std::string>&) override {
    return app::UnseenCommand();
  }
  void fetchFile(const std::filesystem::path& path) override { files_.fetchFile(path); }
  bool drawn() const { return drawn_; }

 private:
  int turn_;
  bool aspect_;
  runtime::Host& files_;
  bool drawn_ = false;
};

int number(const std::string& name, const std::string& value, int low, int high) {
  int n = 0;
  bool ok = !value.empty() && value.size() <= 9;
  for (char c : value) ok = ok && c >= '0' && c <= '9';
  if (ok) n = std::stoi(value);
  if (!ok || n < low || n > high) {
    throw BadParameter{name + "=" + value + ": give a whole number from " + std::to_string(low) +
                       " to " + std::to_string(high)};
  }
  return n;
}

double speedOf(const std::string& value) {
  char* end = nullptr;
  const double speed = value.empty() ? 0 : std::strtod(value.c_str(), &end);
  if (value.empty() || *end != '\0' || !std::isfinite(speed) || speed < runtime::kSlowest ||
      speed > runtime::kFastest) {
    throw BadParameter{"speed=" + value + ": give a number from 0.25 to 4 (2: twice as fast)"};
  }
  return speed;
}

bool flag(const std::string& name, const std::string& value) {
  if (value == "1" || value == "true" || value == "yes" || value.empty()) return true;
  if (value == "0" || value == "false" || value == "no") return false;
  throw BadParameter{name + "=" + value + ": give 1 or 0"};
}

Parameters parse(int argc, char** argv) {
  Parameters p;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
    if (name == "adapter") {
      static const std::map<std::string, pc::AdapterKind> kinds = {{"vga", pc::AdapterKind::Vga},
                                                                   {"ega", pc::AdapterKind::Ega},
                                                                   {"cga", pc::AdapterKind::Cga}};
      auto it = kinds.find(value);
      if (it == kinds.end()) throw BadParameter{"adapter=" + value + ": give vga, ega or cga"};
      p.adapter = it->second;
    } else if (name == "clock") {
      if (value != "real" && value != "virtual") {
        throw BadParameter{"clock=" + value + ": give real or virtual"};
      }
      p.clock = value == "real" ? runtime::ClockMode::Real : runtime::ClockMode::Virtual;
    } else if (name == "time") {
      p.startSecondsOfDay = app::ParseTimeOfDay(value);
      if (!p.startSecondsOfDay) {
        throw BadParameter{"time=" + value +
                           ": give the time of day as HH:MM:SS (00:00:00 to 23:59:59)"};
      }
    } else if (name == "keys-file") {
      p.keysFile = value;
    } else if (name == "mute") {
      p.web.mute = flag(name, value);
    } else if (name == "volume") {
      p.web.volume = number(name, value, 0, 100);
    } else if (name == "aspect") {
      p.web.aspect = flag(name, value);
    } else if (name == "page") {
      p.web.page = std::size_t(number(name, value, 1, 99999));
    } else if (name == "show-address") {
      p.web.showAddress = value;
    } else if (name == "turn") {
      p.fromTurn = number(name, value, 1, 99999);
    } else if (name == "poster") {
      p.poster = flag(name, value);
    } else if (name == "speed") {
      p.speed = speedOf(value);
    } else if (name == "step") {
      p.step = flag(name, value);
    } else if (name == "speak") {
      p.speak = flag(name, value);
    } else if (name == "embed") {
      flag(name, value);  // the page's own: it shows only the screen
    } else if (name == "scale") {
      number(name, value, 1, 8);  // the page's own: it sizes the canvas
    } else if (name == "scaling") {
      // The page's own: how it fills the room it has.
      if (value != "sharp" && value != "integer") {
        throw BadParameter{"scaling=" + value + ": give sharp or integer"};
      }
    } else if (name == "timing") {
      flag(name, value);  // the page's own: it logs when the screen changes
    } else {
      throw BadParameter{"unknown parameter \"" + name +
                         "\" (known: show, adapter, clock, time, keys, mute, volume, scale, "
                         "scaling, aspect, page, timing, turn, poster, embed, speed, step, "
                         "speak)"};
    }
  }
  return p;
}

int play(const Parameters& p, std::string& messages, std::string& pages, RunLength& length) {
  runtime::Options ro;
  ro.adapter = p.adapter;
  ro.clock = p.poster ? runtime::ClockMode::Virtual : p.clock;
  ro.startSecondsOfDay = p.startSecondsOfDay.value_or(app::RealTimeOfDay());
  ro.currentDirectory = p.web.showDirectory;
  if (!p.poster) {
    ro.speed = p.speed;
    ro.step = p.step;
  }
  try {
    ro.fonts = runtime::LoadPcFonts();
  } catch (const runtime::FontError& e) {
    messages += std::string("The player cannot start: ") + e.what() + "\n";
    return 1;
  }

  host::KeyScriptOptions ko;
  try {
    if (p.keysFile) {
      ko.keys = host::LoadKeyScript(*p.keysFile);
    } else if (p.poster) {
      // The name the poster's turns are shown with, as the preview's.
      ko.keys = host::ParseKeyScript("input Guest\\r", "stand-in name");
    }
  } catch (const host::KeyScriptError& e) {
    messages += std::string("The key file cannot be used: ") + e.what() + "\n";
    return 2;
  }
  // The virtual clock runs as a headless run does: a show left waiting with no keys to give
  // ends (a person could not keep up with it anyway). On the real clock someone is at the
  // keyboard beside the key script.
  ko.stopWhenKeysRunOut = ro.clock == runtime::ClockMode::Virtual;
  std::ostringstream scriptMessages;
  ko.messages = &scriptMessages;
  host::KeyScriptHost keys(std::move(ko));
  if (p.poster) {
    host::WebHost files(p.web, [] { return std::size_t(0); });
    PosterHost poster(p.fromTurn > 0 ? p.fromTurn : 1, p.web.aspect, files);
    const int status = app::RunOnStage({.frontend = &poster, .keys = &keys, .err = &scriptMessages},
                                       ro, show::RunShow);
    messages += scriptMessages.str();
    if (!poster.drawn() && status == 0) return 1;
    return status;
  }
  // Nothing is written and no event kept: on the virtual clock the text of each page, which
  // goes back to the page, and on the real clock only how many there were (for page=N), so the
  // player's memory stays the same however long the show runs.
  host::RecorderOptions recording;
  recording.keepResults = p.clock == runtime::ClockMode::Virtual;
  recording.keepEvents = false;
  host::RecorderHost pagesSeen(std::move(recording));
  host::WebHost web(p.web, [&pagesSeen] { return pagesSeen.pagesKept(); });
  TurnsHost turns;
  app::TeeHost shown(turns, web);
  // The page's speech toggle works whether speak=1 started it or not.
  host::WebSpeech voice;
  host::SpeechHost speech(voice, p.speak);
  web.onSpeechToggle([&speech](runtime::Runtime& rt) { speech.toggle(rt); });
  // A person at the page: what they type is saved for "Save my keys".
  std::optional<host::SavedKeys> saved;
  if (p.clock == runtime::ClockMode::Real) {
    try {
      saved.emplace(kSavedKeys, true, &scriptMessages);
    } catch (const std::exception& e) {
      messages += std::string("The keys typed cannot be saved: ") + e.what() + "\n";
    }
  }
  const int status =
      app::RunOnStage({.frontend = &shown,
                       .keys = &keys,
                       .recorder = &pagesSeen,
                       .fromTurn = p.fromTurn,
                       .keyScript = bool(p.keysFile),
                       .err = &scriptMessages,
                       .savedKeys = saved ? &*saved : nullptr,
                       .speech = &speech},
                      ro, show::RunShow, [&length](runtime::Runtime& rt, int status) {
                        length = {rt.now(), rt.viewerSeconds()};
                        return status;
                      });
  web.finish();
  messages += scriptMessages.str();
  if (p.clock == runtime::ClockMode::Virtual) {
    for (std::size_t i = 0; i < pagesSeen.results().pages.size(); ++i) {
      if (i) pages += '\f';
      pages += pagesSeen.results().pages[i];
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::string messages, pages;
  RunLength length;
  int status = 0;
  bool virtualClock = false, poster = false;
  try {
    const Parameters p = parse(argc, argv);
    virtualClock = p.clock == runtime::ClockMode::Virtual;
    poster = p.poster;
    status = play(p, messages, pages, length);
  } catch (const BadParameter& e) {
    messages += "The page's address has a bad parameter: " + e.message + "\n";
    status = 2;
  } catch (const std::exception& e) {
    messages += std::string("The player stopped: ") + e.what() + "\n";
    status = 1;
  }
  if (poster) {
    dv_js_poster_ended(status, messages.c_str());
  } else {
    dv_js_ended(status, pages.c_str(), virtualClock ? 1 : 0, messages.c_str(), length.show,
                length.viewer);
  }
  return status;
}
