// The web player's program: the page (web/player.js) passes its URL's parameters as arguments,
// NAME=VALUE each, and this runs the show with them on the web front-end.
//
//   adapter=vga|ega|cga  clock=real|virtual  time=HH:MM:SS  keys-file=PATH  mute=1
//   volume=0..100  aspect=1  page=N  show-address=URL
//
// The show runs on the one run path of every front-end (app/run.h): the key script (keys-file,
// fetched by the page from keys=PATH) and a recorder beside the front-end that, on the virtual
// clock, keeps the text of every page, to go back to the page when the show ends (#dv-pages).
// page=N keeps page N's picture and leaves it on the canvas when the show has ended, for
// screenshots.
#include <emscripten.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "app/run.h"
#include "app/time_of_day.h"
#include "host/headless/key_script_host.h"
#include "host/headless/recorder_host.h"
#include "host/web/web_host.h"
#include "runtime/fonts.h"
#include "show/show.h"

EM_JS(void, dv_js_ended, (int status, const char* pages, int hasPages, const char* messages), {
  Module.dvPlayer.ended(status, hasPages ? UTF8ToString(pages) : null, UTF8ToString(messages));
});

namespace {

// A bad parameter: the message says which and what is allowed.
struct BadParameter {
  std::string message;
};

struct Parameters {
  pc::AdapterKind adapter = pc::AdapterKind::Vga;
  runtime::ClockMode clock = runtime::ClockMode::Real;
  std::optional<double> startSecondsOfDay;
  std::optional<std::string> keysFile;
  host::WebOptions web;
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
    } else if (name == "scale") {
      number(name, value, 1, 8);  // the page's own: it sizes the canvas
    } else if (name == "timing") {
      flag(name, value);  // the page's own: it logs when the screen changes
    } else {
      throw BadParameter{"unknown parameter \"" + name +
                         "\" (known: show, adapter, clock, time, keys, mute, volume, scale, "
                         "aspect, page, timing)"};
    }
  }
  return p;
}

int play(const Parameters& p, std::string& messages, std::string& pages) {
  runtime::Options ro;
  ro.adapter = p.adapter;
  ro.clock = p.clock;
  ro.startSecondsOfDay = p.startSecondsOfDay.value_or(app::RealTimeOfDay());
  ro.currentDirectory = p.web.showDirectory;
  try {
    ro.fonts = runtime::LoadPcFonts();
  } catch (const runtime::FontError& e) {
    messages += std::string("The player cannot start: ") + e.what() + "\n";
    return 1;
  }

  host::KeyScriptOptions ko;
  try {
    if (p.keysFile) ko.keys = host::LoadKeyScript(*p.keysFile);
  } catch (const host::KeyScriptError& e) {
    messages += std::string("The key file cannot be used: ") + e.what() + "\n";
    return 2;
  }
  // The virtual clock runs as a headless run does: a show left waiting with no keys to give
  // ends (a person could not keep up with it anyway). On the real clock someone is at the
  // keyboard beside the key script.
  ko.stopWhenKeysRunOut = p.clock == runtime::ClockMode::Virtual;
  std::ostringstream scriptMessages;
  ko.messages = &scriptMessages;
  host::KeyScriptHost keys(std::move(ko));
  // Nothing is written and no event kept: on the virtual clock the text of each page, which
  // goes back to the page, and on the real clock only how many there were (for page=N), so the
  // player's memory stays the same however long the show runs.
  host::RecorderOptions recording;
  recording.keepResults = p.clock == runtime::ClockMode::Virtual;
  recording.keepEvents = false;
  host::RecorderHost pagesSeen(std::move(recording));
  host::WebHost web(p.web, [&pagesSeen] { return pagesSeen.pagesKept(); });
  const int status = app::RunOnStage(
      {.frontend = &web, .keys = &keys, .recorder = &pagesSeen, .err = &scriptMessages}, ro,
      show::RunShow);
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
  int status = 0;
  bool virtualClock = false;
  try {
    const Parameters p = parse(argc, argv);
    virtualClock = p.clock == runtime::ClockMode::Virtual;
    status = play(p, messages, pages);
  } catch (const BadParameter& e) {
    messages += "The page's address has a bad parameter: " + e.message + "\n";
    status = 2;
  } catch (const std::exception& e) {
    messages += std::string("The player stopped: ") + e.what() + "\n";
    status = 1;
  }
  dv_js_ended(status, pages.c_str(), virtualClock ? 1 : 0, messages.c_str());
  return status;
}
