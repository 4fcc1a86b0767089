#pragma once
// Helpers for tests that run whole shows headless, in-process, on the virtual clock.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/video.h"
#include "runtime/event.h"

namespace runtime {
class Runtime;
}

namespace dvtest {

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file as bytes; throws std::runtime_error when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
// Writes bytes to a file, replacing it; throws std::runtime_error when it cannot be written.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

// Stores plain script lines as the show reads them: each line shifted by its positions and
// ended by CR LF (through dvscript's encoder). Throws on a line that cannot be stored.
std::string EncodeScript(const std::vector<std::string>& plainLines);
// Writes EncodeScript(lines) to dir/DVScr.dat.
void WriteScript(const std::filesystem::path& dir, const std::vector<std::string>& plainLines);

// A small 16-colour picture for test libraries: `pixels` are colour indices 0-15, row by row,
// shown with `palette` (16 RGB triples).
struct TestPicture {
  std::string name;  // as the key stores it, 12 characters, e.g. "HEARTFC1.PCX", "FACE    .PCX"
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::vector<pc::Rgb> palette;  // 16 entries
};
// A picture of one colour index, with the 16 standard colours of the PC as its palette.
TestPicture SolidPicture(const std::string& name, int width, int height, std::uint8_t colour);
// The picture as a complete PCX file (through pcllib's encoder).
std::string EncodePcx(const TestPicture& picture);
// A picture library holding the pictures in order: the 122-byte header, then per picture its
// 84-byte entry and its PCX file. Unlike pcllib's writer it lets a name come twice, so tests
// can show which entry a lookup finds. Throws std::invalid_argument for a name that is not 12
// characters long.
std::string EncodeLibrary(const std::vector<TestPicture>& pictures);
// Writes EncodeLibrary(pictures) to `file`.
void WriteLibrary(const std::filesystem::path& file, const std::vector<TestPicture>& pictures);

struct RunOptions {
  std::string adapter = "vga";    // vga | ega | cga
  std::string time = "12:00:00";  // time of day at start
  std::string keys;               // a key file's text (see dvdemo --help)
  bool record = false;            // also write events.jsonl, screens/ and speaker.wav to dir/rec
};

struct RunResult {
  int status = -1;
  std::vector<runtime::Event> events;
  // The text of each page a viewer saw (the screens/NNNN.txt), in order: a line per row of the
  // grid, blanks at the right dropped, each line ended by \n.
  std::vector<std::string> screens;
  // The screen at the end of the run.
  pc::Frame finalFrame;
  std::string finalText;
  // What the front-end printed (e.g. the key script running out, a bad option).
  std::string messages;
  // dir/rec when the run was recorded (RunOptions::record).
  std::optional<std::filesystem::path> recording;

  std::vector<runtime::Event> eventsNamed(const std::string& ev) const;
  // All "text" events' texts joined, in order.
  std::string allText() const;
};

// Runs the show in `dir` (its DVScr.dat, DemoLib.pcl, Narrator ...) headless on the virtual
// clock, as `dvdemo --frontend headless` would. A recording replaces an earlier dir/rec.
RunResult RunShowIn(const std::filesystem::path& dir, const RunOptions& options = {});

// The same run with `program` in place of the show: for tests of the layers below the show
// that want the whole headless front-end (key script, recording, the never-hang rule).
RunResult RunProgramIn(const std::filesystem::path& dir,
                       const std::function<void(runtime::Runtime&)>& program,
                       const RunOptions& options = {});

}  // namespace dvtest
