/*
 * Turns each completed utterance into a time-stamped entry and appends it to a file or standard
 * output. The constructor settles the destination or throws. After that, the first failed write is
 * reported and later utterances are ignored, while the show carries on.
 */
#include "host/headless/transcript_host.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "host/headless/output_file.h"

namespace host {

namespace {

// "[mm:ss.t]": the time in tenths, never later than the moment itself.
std::string stamp(double seconds) {
  // The small addition keeps a product a hair under a whole tenth from losing it: 411.9999999
  // counts as 412 and prints as [00:41.2].
  const long long tenths = seconds > 0 ? (long long)std::floor(seconds * 10 + 1e-6) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "[%02lld:%02lld.%lld]", tenths / 600, tenths % 600 / 10,
                tenths % 10);
  return text;
}

}  // namespace

std::string TranscriptEntry(const runtime::Utterance& u) {
  const std::string start = stamp(u.start);
  std::string entry = start + " ";
  const std::string text = runtime::SaidLine(u);
  // Later lines align with the text after the stamp: [00:41.2] is nine characters, so they get ten
  // spaces.
  const std::string indent(start.size() + 1, ' ');
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
    entry += text.substr(from, at - from) + "\n" + indent;
  return entry + text.substr(from) + "\n";
}

TranscriptHost::TranscriptHost(const std::filesystem::path& path, bool replace,
                               std::ostream* messages)
    : path_(path), messages_(messages) {
  if (path == kStandardOutput) {
    // Borrowed, not owned: file_ stays empty, so standard output is not closed with this object.
    out_ = stdout;
    return;
  }
  try {
    file_ = OpenOutputFile(path, replace);
  } catch (const std::runtime_error& e) {
    throw TranscriptError("cannot write the transcript " + path.string() + ": " + e.what());
  }
  out_ = file_.get();
}

void TranscriptHost::onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) {
  (void)rt;
  if (!u.end || failed_) return;
  const std::string entry = TranscriptEntry(u);
  if (std::fwrite(entry.data(), 1, entry.size(), out_) == entry.size() && std::fflush(out_) == 0)
    return;
  failed_ = true;
  if (messages_) {
    *messages_ << "dvdemo: cannot write the transcript " << path_.string() << ": "
               << std::strerror(errno) << "; the show goes on without it" << std::endl;
  }
}

}  // namespace host
