#include "host/web/web_speech.h"

#include <emscripten.h>

// Hands the page a line to say (web/player.js); it says it after any line still being said.
EM_JS(void, dv_js_say, (const char* text), { Module.dvPlayer.speech.say(UTF8ToString(text)); });
// Whether the page is still saying a line.
EM_JS(int, dv_js_speaking, (), { return Module.dvPlayer.speech.speaking() ? 1 : 0; });

namespace host {

std::optional<double> WebSpeech::say(const std::string& text) {
  dv_js_say(text.c_str());
  return std::nullopt;
}

bool WebSpeech::speaking() {
  return dv_js_speaking() != 0;
}

}  // namespace host
