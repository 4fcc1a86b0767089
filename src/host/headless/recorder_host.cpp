#include "host/headless/recorder_host.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/common/speaker_wave.h"
#include "host/common/wav_writer.h"
#include "host/headless/screen_text.h"
#include "host/headless/transcript_host.h"

namespace host {

namespace {

std::string pageName(std::size_t number, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "%04zu.%s", number, extension);
  return name;
}

// Why others than the user could change what is in `folder` while a recording is written
// there (and so swap its files for links): it belongs to another user, or others can write to
// it and it is not sticky. A folder whose group may write is taken as the user's own when it is
// the user's own group (as with a group of one's own). Nothing when only the user can.
std::optional<std::string> othersMayWrite(const struct stat& folder) {
  if (folder.st_uid != ::geteuid()) return "it belongs to another user";
  const bool others = (folder.st_mode & S_IWOTH) != 0 ||
                      ((folder.st_mode & S_IWGRP) != 0 && folder.st_gid != ::getegid());
  if (!others || (folder.st_mode & S_ISVTX) != 0) return std::nullopt;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", unsigned(folder.st_mode & 07777));
  return std::string("other users can write to it (mode ") + mode + ")";
}

}  // namespace

// A thread for one part of a recording's writing, or none where no thread can be started (the
// work is then done as it is given). It never takes the signals that end the show: those go to
// the show's thread, which holds them back while it starts the narrator, so that its handler
// always knows the narrator's group. Taken here, one could arrive in that moment and leave the
// narrator running after the show.
std::thread StartWriting(const std::function<void()>& work) {
#ifndef __EMSCRIPTEN__
  const files::EndingSignalsHeld held;  // the new thread starts with them held
  std::thread thread;
  try {
    thread = std::thread(work);
  } catch (const std::system_error&) {
  }
  return thread;
#else
  return {};
#endif
}

// A recording's pages are encoded and written on a thread of their own while the show goes on:
// the show's thread only copies the page. The pages go one after another in the order they
// were kept, at most kWaiting of them waiting, each in a copy kept for the next, so the memory a
// recording takes stays the same however long the show runs; the first page that cannot be
// written stops the pages after it, as if they had been written in turn.
class RecorderHost::PageWriter {
 public:
  using Encode = std::function<std::string(const pc::VideoAdapter&)>;
  PageWriter(Encode encode, const files::Folder& screens)
      : encode_(std::move(encode)), screens_(screens) {
    thread_ = StartWriting([this] { run(); });
  }
  ~PageWriter() { finish(); }

  // Writes `text` to `textFile` and the picture of `page` to `pictureFile`, unless a page
  // before could not be written.
  void give(std::string textFile, std::string text, std::string pictureFile,
            const pc::VideoAdapter& page) {
    std::unique_lock lock(mutex_);
    if (!thread_.joinable()) {
      Page inline_{std::move(textFile), std::move(text), std::move(pictureFile), page};
      lock.unlock();
      write(inline_);
      return;
    }
    roomFreed_.wait(lock, [this] { return waiting_ < kWaiting; });
    Page& slot = slots_[(first_ + waiting_) % kWaiting];
    slot.textFile = std::move(textFile);
    slot.text = std::move(text);
    slot.pictureFile = std::move(pictureFile);
    if (slot.page) {
      *slot.page = page;  // into the memory of the page it held before
    } else {
      slot.page.emplace(page);
    }
    ++waiting_;
    pageGiven_.notify_one();
  }

  // Waits until every page given is written (or given up); the first failure, if any.
  std::string finish() {
    {
      std::unique_lock lock(mutex_);
      ending_ = true;
      pageGiven_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    return failure_;
  }

 private:
  static constexpr std::size_t kWaiting = 2;
  struct Page {
    std::string textFile;  // names in screens/
    std::string text;
    std::string pictureFile;
    std::optional<pc::VideoAdapter> page;
  };

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      pageGiven_.wait(lock, [this] { return waiting_ > 0 || ending_; });
      if (waiting_ == 0) return;
      Page& page = slots_[first_];
      lock.unlock();
      write(page);  // the slot is not reused while it still counts as waiting
      lock.lock();
      first_ = (first_ + 1) % kWaiting;
      --waiting_;
      roomFreed_.notify_one();
    }
  }

  void write(const Page& page) {
    if (!failure_.empty()) return;  // only this thread (or the one giving, without a thread)
    try {
      files::WriteFileSafely({screens_, page.textFile}, page.text, files::Existing::Replace,
                             files::Flush::BySystem);
      files::WriteFileSafely({screens_, page.pictureFile}, encode_(*page.page),
                             files::Existing::Replace, files::Flush::BySystem);
    } catch (const std::exception& e) {
      failure_ = e.what();
    }
  }

  Encode encode_;
  const files::Folder& screens_;
  std::mutex mutex_;
  std::condition_variable pageGiven_, roomFreed_;
  std::array<Page, kWaiting> slots_;
  std::size_t first_ = 0, waiting_ = 0;
  bool ending_ = false;
  std::string failure_;  // written by the writing thread, read once it has ended
  std::thread thread_;
};

// speaker.wav is written on a thread of its own while the show goes on, as far as the
// speaker's timeline has settled whenever it is given; the rest once the show has ended. The
// show's thread only copies the timeline's new entries, and the speaker holds only the entries
// not yet copied; the writing thread's copy only those still to be written.
class RecorderHost::SoundWriter {
 public:
  explicit SoundWriter(files::Target file) : sound_(std::move(file), files::Flush::BySystem) {
    thread_ = StartWriting([this] { run(); });
  }
  ~SoundWriter() { stop(); }

  // Holds the speaker's timeline from the first entry not yet copied: called no later than the
  // event of the first entry (see pc::Speaker::markTimeline).
  void follow(const pc::Speaker& speaker) {
    if (!mark_) mark_ = speaker.markTimeline();
  }

  // The speaker's timeline as it stands, settled up to `settledCycle`: its entries from the
  // last one the writing has on (the last can still end sooner) are copied for it. Should the
  // writing have fallen far behind, with the sound given last not yet taken, the show waits
  // until it is taken, so that the entries held for it stay few however loaded the machine.
  void give(const pc::Timeline& timeline, std::uint64_t settledCycle) {
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [&] {
      return !thread_.joinable() || !news_ || timeline.size() - applied_ < kFarBehind;
    });
    copyNew(timeline);
    settled_ = settledCycle;
    news_ = true;
    if (!thread_.joinable()) {
      lock.unlock();
      write();
      return;
    }
    given_.notify_one();
  }

  // The rest of the sound, from the whole timeline, once what was given is written. Throws
  // files::FileError.
  void finish(const pc::Timeline& timeline) {
    stop();
    copyNew(timeline);
    timeline_.replaceFrom(newFrom_, newEntries_);
    sound_.finish(timeline_);
  }

 private:
  // The entries from the last one the writing thread's copy has on, for it (under mutex_).
  void copyNew(const pc::Timeline& timeline) {
    const std::size_t from =
        std::clamp(applied_ > 0 ? applied_ - 1 : 0, timeline.first(), timeline.size());
    newEntries_.assign(timeline.begin() + std::ptrdiff_t(from - timeline.first()), timeline.end());
    newFrom_ = from;
    if (mark_) *mark_ = from;
  }

  void stop() {
    {
      std::unique_lock lock(mutex_);
      ending_ = true;
      given_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      given_.wait(lock, [this] { return news_ || ending_; });
      if (!news_) return;
      lock.unlock();
      write();
      lock.lock();
    }
  }

  // The timeline's new entries into this thread's copy, and the sound written from it as far
  // as it is settled; then the copy forgets what is written.
  void write() {
    std::uint64_t settled = 0;
    {
      std::lock_guard lock(mutex_);
      timeline_.replaceFrom(newFrom_, newEntries_);
      applied_ = timeline_.size();
      settled = settled_;
      news_ = false;
    }
    taken_.notify_one();
    sound_.writeUntil(timeline_, settled);
    timeline_.forgetBefore(std::min(sound_.firstNeeded(), timeline_.size() - 1));
  }

  // How many of the speaker's entries may wait for the writing before the show waits for it:
  // about 200 KB in the speaker and in the copy for the thread, a long stretch of typing.
  static constexpr std::size_t kFarBehind = 4096;
  std::mutex mutex_;
  std::condition_variable given_, taken_;
  // The sound given: entries from newFrom_ on, and the cycle up to which they are settled;
  // how many entries the writing thread's copy holds.
  std::vector<pc::Sound> newEntries_;
  std::size_t newFrom_ = 0, applied_ = 0;
  std::uint64_t settled_ = 0;
  bool news_ = false, ending_ = false;
  pc::TimelineMark mark_;  // the first entry not yet copied, shown to the speaker
  pc::Timeline timeline_;  // the writing thread's copy
  SpeakerWavWriter sound_;
  std::thread thread_;
};

RecorderHost::RecorderHost(RecorderOptions options) : options_(std::move(options)) {
  if (!options_.recordDir) return;
  if (!options_.encodePicture) {
    throw RecordingError("cannot record: no encoder of the pages' pictures was given");
  }
  namespace fs = std::filesystem;
  const fs::path& dir = *options_.recordDir;
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
    throw RecordingError("cannot record into " + dir.string() + ": it is not a folder");
  }
  fs::create_directories(dir, ec);
  if (ec) throw RecordingError("cannot create " + dir.string() + ": " + ec.message());
  try {
    folder_.emplace(dir);
    if (const std::optional<std::string> why = othersMayWrite(folder_->status())) {
      throw RecordingError("cannot record into " + dir.string() + ": " + *why +
                           ", who could swap the recording's files for links to files of yours; "
                           "record into a folder only you can write to (or a sticky one of your "
                           "own)");
    }
    if (!folder_->empty()) {
      throw RecordingError("cannot record into " + dir.string() +
                           ": the folder is not empty (give a new or empty folder, so that no "
                           "earlier recording is overwritten)");
    }
    screens_.emplace(files::Folder::MakeInside(*folder_, "screens"));
    eventsFile_.emplace(files::Target(*folder_, "events.jsonl"), files::Existing::Replace,
                        files::Flush::BySystem);
    transcriptFile_.emplace(files::Target(*folder_, "transcript.txt"), files::Existing::Replace,
                            files::Flush::BySystem);
  } catch (const files::FileError& e) {
    throw RecordingError(e.what());
  }
  pageWriter_ = std::make_unique<PageWriter>(options_.encodePicture, *screens_);
  soundWriter_ = std::make_unique<SoundWriter>(files::Target(*folder_, "speaker.wav"));
}

RecorderHost::~RecorderHost() = default;

void RecorderHost::recordingFailed(const std::string& what) {
  if (recordingError_.empty()) recordingError_ = what;
}

// Writes what was gathered so far for one of the recording's files (events.jsonl,
// transcript.txt) to it.
void RecorderHost::writeOut(std::optional<files::SafeFile>& file, std::string& gathered) {
  if (!file || !file->open()) return;
  try {
    file->write(gathered);
  } catch (const std::exception& e) {
    recordingFailed(e.what());
  }
  gathered.clear();
}

void RecorderHost::writeEvents() {
  writeOut(eventsFile_, eventsBuffer_);
}

void RecorderHost::onEvent(runtime::Runtime& rt, const runtime::Event& e) {
  if (soundWriter_) soundWriter_->follow(rt.machine().speaker);
  if (options_.keepResults && options_.keepEvents) results_.events.push_back(e);
  if (!eventsFile_) return;
  eventsBuffer_ += runtime::toJson(e);
  eventsBuffer_ += '\n';
  if (eventsBuffer_.size() >= 1 << 16) writeEvents();
}

void RecorderHost::onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) {
  (void)rt;
  if (!u.end) return;
  const std::string entry = TranscriptEntry(u);
  if (options_.keepResults && options_.keepEvents) {
    results_.transcript += entry;
    results_.said.push_back(u);
  }
  if (!transcriptFile_) return;
  transcriptBuffer_ += entry;
  if (transcriptBuffer_.size() >= 1 << 16) writeOut(transcriptFile_, transcriptBuffer_);
}

void RecorderHost::beforeScreenChange(runtime::Runtime& rt) {
  if (finished_) return;
  keepPage(rt);
  // The sound settled so far goes to speaker.wav beside the show.
  if (soundWriter_) {
    const pc::Machine& machine = rt.machine();
    soundWriter_->give(machine.speaker.timeline(),
                       SquareWave::settledCycle(machine.speaker, machine.clock.cycles()));
  }
}

// Keeps the page on the screen now, unless it is the very page kept last: the same text and
// the same picture, found by comparing the adapter's memory and colours with those of the
// page kept last. A picture is only made when the page is recorded.
void RecorderHost::keepPage(runtime::Runtime& rt) {
  const pc::VideoAdapter& video = rt.machine().video;
  std::string text = ScreenText(video);
  if (lastPage_ && text == lastPageText_ && video.showsSameAs(*lastPage_)) return;
  ++pagesKept_;
  if (options_.keepResults) results_.pages.push_back(text);
  lastPageText_ = std::move(text);
  if (lastPage_) {
    *lastPage_ = video;
  } else {
    lastPage_.emplace(video);
  }
  if (!pageWriter_ || !recordingError_.empty()) return;
  pageWriter_->give(pageName(pagesKept_, "txt"), lastPageText_, pageName(pagesKept_, "png"), video);
}

void RecorderHost::finish(runtime::Runtime& rt) {
  if (finished_) return;
  finished_ = true;
  rt.syncSound();
  keepPage(rt);
  if (options_.keepResults) results_.finalFrame = rt.machine().video.render();
  results_.finalText = ScreenText(rt.machine().video);
  results_.viewerSeconds = rt.viewerSeconds();
  if (!options_.recordDir) return;
  const std::string pagesFailed = pageWriter_->finish();
  try {
    soundWriter_->finish(rt.machine().speaker.timeline());
  } catch (const std::exception& e) {
    recordingFailed(e.what());
  }
  // A page that could not be written came before anything written after it here.
  if (!pagesFailed.empty()) recordingError_ = pagesFailed;
  writeEvents();
  writeOut(transcriptFile_, transcriptBuffer_);
  for (std::optional<files::SafeFile>* file : {&transcriptFile_, &eventsFile_}) {
    if (!*file || !recordingError_.empty()) continue;
    try {
      (*file)->commit();
    } catch (const std::exception& e) {
      recordingFailed(e.what());
    }
  }
  transcriptFile_.reset();
  eventsFile_.reset();
  if (!recordingError_.empty()) {
    if (options_.messages) {
      *options_.messages << "dvdemo: the recording is incomplete: " << recordingError_ << std::endl;
    }
    throw RecordingError(recordingError_);
  }
}

}  // namespace host
