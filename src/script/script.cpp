#include "script/script.h"

#include <string>

namespace script {

Text DecodeLine(const Text& stored) {
  Text plain;
  plain.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    // Position i + 1 was added to the character's code when the line was stored; there is no
    // wrap-around, so a stored code smaller than its position cannot be decoded.
    const int code = static_cast<unsigned char>(stored[i]) - static_cast<int>(i + 1);
    if (code < 0) throw runtime::IllegalFunctionCall();
    plain += static_cast<char>(code);
  }
  return plain;
}

void ReadSetup(show::Show& s) {
  runtime::Runtime& rt = s.rt;

  // The seconds of the time of day seed the random generator: "hh:mm:ss" ends in them.
  const Text time = rt.ClockTime();
  rt.SeedRandom(std::stoi(time.substr(time.size() - 2)));

  s.ScriptChannel = static_cast<std::int16_t>(rt.FreeChannel());
  rt.OpenForReading(kScriptFile, s.ScriptChannel);

  s.CompanionName = rt.ReadLine(s.ScriptChannel);
  s.CompanionName = DecodeLine(s.CompanionName);
  s.Subtitle = rt.ReadLine(s.ScriptChannel);
  s.Subtitle = DecodeLine(s.Subtitle);
  // Only the first character of the voice flag line counts; the rest is never decoded.
  s.VoiceFlag = rt.ReadLine(s.ScriptChannel).substr(0, 1);
  s.VoiceFlag = DecodeLine(s.VoiceFlag);
}

void ReadNextReply(show::Show& s) {
  s.ReplyText = s.rt.ReadLine(s.ScriptChannel);
  s.ReplyText = DecodeLine(s.ReplyText);
}

}  // namespace script
