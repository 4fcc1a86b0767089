#pragma once
// The captions of an export: what the show says, as timed cues of the video, written as a
// subtitle stream of the file (MP4: mov_text, WebM: WebVTT) and as a WebVTT file beside it.
//
// The track shows one text at a time, the one said last: a cue starts when its text appears
// (a reply when its first word is shown, the whole reply in the cue) and lasts until the next
// text replaces it or the screen is cleared, the last one until the video ends. A voiced
// narration is cued while its voice speaks, with its words (none without them). The prompts
// for typed lines and the table of numbers are not cued: the one shows no words, the other is
// a screen of figures meant to be passed over.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/export/video_file.h"
#include "runtime/utterance.h"

namespace host {

// One caption: its times in seconds of the video, and its text (UTF-8, lines split by '\n').
struct Cue {
  double start = 0;
  double end = 0;
  std::string text;
};

// Gathers the cues of a run as the show says its texts and clears its screen.
class CaptionCues {
 public:
  // A complete utterance, its times moved by `origin` (the machine time of the video's start).
  void said(const runtime::Utterance& u, double origin);
  // The screen is cleared (or changes mode) at video time `t`: the cue on it ends.
  void cleared(double t);
  // The cues, the last one ended at `videoEnd` when nothing ended it before.
  std::vector<Cue> finish(double videoEnd);

 private:
  std::vector<Cue> cues_;
  bool open_ = false;  // the last cue still shows
};

// The cues as a WebVTT file.
std::string WebVtt(const std::vector<Cue>& cues);

// Writes `cues` into the finished video `file` as its subtitle stream (mov_text in an MP4,
// WebVTT in a WebM): the file is copied anew with the stream beside its own, and put in place
// of the old one whole. Throws ExportError (the file is then left as it was).
void AddCaptionStream(const std::filesystem::path& file, VideoFormat format,
                      const std::vector<Cue>& cues);

}  // namespace host
