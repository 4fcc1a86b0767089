#pragma once
// The recording of a run, as a host beside any front-end: what a viewer saw and heard, as
// DIR/events.jsonl, DIR/screens/NNNN.png and .txt, DIR/speaker.wav, and what the show said as
// DIR/transcript.txt (transcript_host.h). Each file is put in place
// whole once it is written, and goes to the disk when the system writes it back, as any
// program's output does. The pages and the sound are written on threads of their own while the
// show goes on. What the run left can also be kept in memory (for tests and the web player).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/files.h"
#include "pc/video.h"
#include "runtime/host.h"
#include "runtime/runtime.h"

namespace host {

struct RecorderOptions {
  // Where to write the recording; nothing is written when not given. The folder must be new or
  // empty, so no earlier recording is overwritten, and the user's alone to write to (a sticky
  // folder of the user's own may be writable by others), so nobody can swap its files for links
  // while the recording goes on.
  std::optional<std::filesystem::path> recordDir;
  // Encodes a page's picture, the bytes of screens/NNNN.png in the recording; the program
  // gives it (a PNG encoder), so the recorder needs no picture library of its own and also
  // runs where there is none (the web player). A recording needs it: without it the recorder
  // refuses to record (RecordingError).
  std::function<std::string(const pc::VideoAdapter&)> encodePicture;
  // Where the message of a recording that failed goes.
  std::ostream* messages = nullptr;
  // Whether results() keeps every event and every page's text (for tests and callers that
  // read them afterwards). Off, memory stays the same however long the show runs: the events
  // only go to the recording, and only the last page is kept to compare the next one with.
  bool keepResults = true;
  // With keepResults, whether the events, the utterances and the transcript are kept as well as
  // the pages' text. The web player keeps only the text, which is what it gives back, so a long
  // show stays small.
  bool keepEvents = true;
};

// Cannot record (the folder is not empty, cannot be written, or others could write to it).
class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a run left behind. `events`, `pages` and `finalFrame` stay empty unless
// RecorderOptions::keepResults.
struct Results {
  std::vector<runtime::Event> events;
  // The text of each page a viewer saw, as in screens/NNNN.txt (see ScreenText).
  std::vector<std::string> pages;
  pc::Frame finalFrame;
  std::string finalText;
  // What the show said, as in transcript.txt (TranscriptEntry after TranscriptEntry); kept only
  // when the events are.
  std::string transcript;
  // Each utterance once complete, in the order they completed.
  std::vector<runtime::Utterance> said;
  // How long the run lasted on the viewer's clock (runtime::Runtime::viewerSeconds).
  double viewerSeconds = 0;
};

class RecorderHost : public runtime::Host {
 public:
  // Opens the recording, if any. Throws RecordingError.
  explicit RecorderHost(RecorderOptions options);
  ~RecorderHost() override;

  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override;
  void onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) override;
  // The page a viewer saw is complete: it is kept (and written) unless it is the page kept last.
  void beforeScreenChange(runtime::Runtime& rt) override;

  // The program has ended: keeps the last page and the final screen, writes the speaker's
  // sound and closes the recording. Throws RecordingError if any part of the recording could
  // not be written (the run's results in memory are complete all the same).
  void finish(runtime::Runtime& rt);

  const Results& results() const { return results_; }
  // How many pages have been kept (written, when recording) so far, kept in results() or not.
  std::size_t pagesKept() const { return pagesKept_; }
  Results takeResults() { return std::move(results_); }

 private:
  void keepPage(runtime::Runtime& rt);
  void recordingFailed(const std::string& what);
  void writeOut(std::optional<files::SafeFile>& file, std::string& gathered);
  void writeEvents();
  class PageWriter;
  class SoundWriter;

  RecorderOptions options_;
  // The recording's folder and its screens/, opened once: every file is written into them by
  // name (files::Target), whatever is done to their paths meanwhile.
  std::optional<files::Folder> folder_, screens_;
  bool finished_ = false;
  Results results_;
  std::size_t pagesKept_ = 0;
  std::string lastPageText_;
  std::optional<pc::VideoAdapter> lastPage_;  // the screen as it was when last kept
  std::unique_ptr<PageWriter> pageWriter_;    // writes the recording's pages
  std::unique_ptr<SoundWriter> soundWriter_;  // and its sound

  std::optional<files::SafeFile> eventsFile_;
  std::string eventsBuffer_;  // events not yet written, in blocks
  std::optional<files::SafeFile> transcriptFile_;
  std::string transcriptBuffer_;  // the transcript's entries not yet written
  std::string recordingError_;
};

}  // namespace host
