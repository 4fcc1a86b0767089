#pragma once
// The transcript of a run: what the show says, one entry per utterance as it completes, beside
// any front-end. Each entry is the time it began on the screen and who says what:
//
//   [00:41.2] Darlivette: Good evening, Alex! How are you?
//   [00:44.0] Alex: Fine, thank you.
//
// An utterance of several lines (a closing page, the table of numbers) continues on lines of
// its own, indented under the first. The text is UTF-8 and holds no control characters but the
// line ends, so a terminal, a braille display or a screen reader can follow it with `tail -f`;
// each entry is flushed as it is written.
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include "files/files.h"
#include "runtime/host.h"
#include "runtime/utterance.h"

namespace host {

// A complete utterance as its transcript entry, lines ended by '\n'.
std::string TranscriptEntry(const runtime::Utterance& u);

// The transcript cannot be written where it was asked for.
class TranscriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TranscriptHost : public runtime::Host {
 public:
  // Where "-" as the transcript's file name sends it: standard output.
  static constexpr const char* kStandardOutput = "-";

  // Opens `path` for the transcript ("-": standard output). A new file is created; an existing
  // regular file is replaced only with `replace`, so no file is overwritten unasked; a pipe or
  // a terminal is written to as it is. Throws TranscriptError with the reason. `messages` is
  // told once when writing fails later.
  TranscriptHost(const std::filesystem::path& path, bool replace, std::ostream* messages);

  void onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) override;

  // Whether every entry so far was written.
  bool failed() const { return failed_; }

 private:
  std::filesystem::path path_;
  files::File file_;  // none for standard output
  std::FILE* out_ = nullptr;
  std::ostream* messages_ = nullptr;
  bool failed_ = false;
};

}  // namespace host
