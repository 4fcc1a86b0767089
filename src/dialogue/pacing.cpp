// The user's scripted lines, typed out letter by letter, and the pacing and trimming helpers
// the dialogue shares with the rest of the show.
#include "dialogue/dialogue.h"
#include "script/script.h"

namespace dialogue {

namespace {

constexpr float kSecondsPerDay = 86400.0f;
constexpr float kClickHertz = 37.0f;
constexpr float kClickTicks = 1.0f;
constexpr float kLongestLetterPause = 0.3f;

}  // namespace

Text TrimText(const Text& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  std::size_t begin = 0;
  while (begin < end && text[begin] == ' ') ++begin;
  return text.substr(begin, end - begin);
}

void WaitSeconds(show::Show& s, float seconds) {
  const float start = s.rt.SecondsSinceMidnight();
  // Nothing to wait for: return without reading the clock again (a second reading would
  // hold the show up to the clock's next step).
  if (seconds <= 0) return;
  for (;;) {
    float passed = s.rt.SecondsSinceMidnight() - start;
    // The clock starts again from 0 at midnight: count the wait on across it.
    if (passed < 0) passed += kSecondsPerDay;
    if (passed >= seconds) return;
  }
}

Text TypeScriptedLine(show::Show& s) {
  const Text line = script::DecodeLine(s.rt.ReadLine(s.ScriptChannel));
  const int said = s.rt.beginUtterance(runtime::UtteranceKind::User, s.UserName, line);
  for (char c : line) {
    s.rt.PrintText(Text(1, c));
    // The click plays in the background while the typing goes on.
    s.rt.SoundTone(kClickHertz, kClickTicks);
    WaitSeconds(s, s.rt.RandomFraction() * kLongestLetterPause);
  }
  s.rt.endUtterance(said);
  return line;
}

}  // namespace dialogue
