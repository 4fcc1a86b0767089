/*
 * Turns a FakeNarrator's settings into the text of a shell script and reads back the log such a
 * script leaves. The script runs in a fixed order: log the call, then sleep, talk and crash as
 * asked, then print and exit. Text from the test goes into the script as quoted shell words.
 */
#include "support/narrator.h"

#include <fstream>
#include <sstream>

#include "support/files.h"

namespace dvtest {

namespace {

// `text` as one shell word: in single quotes, each quote inside written as '\''.
std::string shellWord(const std::string& text) {
  std::string out = "'";
  // A single-quoted shell word cannot hold a quote, so it is closed, an escaped quote added, and
  // reopened: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

void WriteNarrator(const std::filesystem::path& dir, const FakeNarrator& narrator) {
  std::ostringstream script;
  script << "#!/bin/sh\n";
  if (narrator.logsCalls) {
    // Logged ahead of the acts, so a run that crashes or is stopped during its sleep still leaves
    // its line.
    script << "{ printf '%s' \"$#\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; printf '\\n'; "
              "} >> "
           << shellWord((dir / "narrator.log").string()) << "\n";
  }
  std::ostringstream acts;
  if (narrator.seconds > 0) acts << "sleep " << narrator.seconds << "\n";
  if (narrator.talkLines > 0) {
    acts << "i=0\nwhile [ $i -lt " << narrator.talkLines
         << " ]; do echo \"line $i of a long talk\"; i=$((i+1)); done\n";
  }
  // $$ is the script's own process, so the shell itself dies of the signal and nothing after this
  // line runs.
  if (narrator.crashes) acts << "kill -SEGV $$\n";
  const std::string before = acts.str();
  // An empty if body is a shell syntax error, so the test is written only when there are acts to
  // guard.
  if (!before.empty() && !narrator.only.empty()) {
    script << "if [ \"$1\" = " << shellWord(narrator.only) << " ]; then\n" << before << "fi\n";
  } else {
    script << before;
  }
  if (!narrator.says.empty()) {
    // Line ends as printf's \n, so that the script keeps one command a line.
    std::string format;
    for (char c : narrator.says) format += c == '\n' ? std::string("\\n") : std::string(1, c);
    // The shell's printf repeats its format until the arguments run out; without arguments it
    // prints once, with %s empty.
    script << "printf " << shellWord(format) << " \"$@\"\n";
  }
  script << "exit 0\n";
  WriteProgram(dir / "Narrator", script.str());
}

std::map<std::string, std::filesystem::path> NarratorIn(const std::filesystem::path& dir) {
  return {{"Narrator", dir / "Narrator"}};
}

std::vector<std::string> NarratorCalls(const std::filesystem::path& dir) {
  std::vector<std::string> calls;
  std::ifstream in(dir / "narrator.log");
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  return calls;
}

}  // namespace dvtest
