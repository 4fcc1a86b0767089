#include "app/preview.h"

#include <system_error>

#include "app/machine_options.h"
#include "app/page_picture.h"
#include "imaging/png.h"

namespace app {

namespace {

// Beside the key script: waits for the end of turn `turn`, when its page is complete, saves
// the page and ends the run. What comes before the turn is not shown, so no command is started
// there; the turn's own narration runs as in any run, and what it writes is on the page.
class PreviewHost : public runtime::Host {
 public:
  PreviewHost(int turn, std::filesystem::path file) : turn_(turn), file_(std::move(file)) {}

  void onStage(runtime::Runtime& rt, std::string_view stage, int number) override {
    if (stage == runtime::kTurnStage && number == turn_) reached_ = true;
    if (stage == runtime::kTurnEndStage && number == turn_) save(rt);
  }
  runtime::CommandOutcome runCommand(runtime::Runtime&, const std::vector<std::string>&) override {
    return reached_ ? runtime::CommandOutcome{} : UnseenCommand();
  }

  bool saved() const { return saved_; }
  bool reached() const { return reached_; }
  const std::string& failure() const { return failure_; }

 private:
  [[noreturn]] void save(runtime::Runtime& rt) {
    try {
      WritePagePicture(file_, rt.machine().video);
      saved_ = true;
    } catch (const std::exception& e) {
      failure_ = e.what();
    }
    throw runtime::ProgramEnd{saved_ ? 0 : kRecordingFailed};
  }

  int turn_;
  std::filesystem::path file_;
  bool reached_ = false;
  bool saved_ = false;
  std::string failure_;
};

}  // namespace

int RunPreview(const AppOptions& options, const Program& program, std::ostream& err) {
  const std::filesystem::path file = *options.previewSettings.file;
  if (file.extension() != ".png" && file.extension() != ".PNG") {
    err << "dvdemo: --preview: " << file.string()
        << ": the picture is written as PNG; give a file ending in .png\n";
    return kBadOptions;
  }
  std::error_code ec;
  if (std::filesystem::exists(file, ec) && !options.exportSettings.force) {
    err << "dvdemo: --preview: " << file.string()
        << " exists; give another name, or --force to replace it\n";
    return kBadOptions;
  }
  std::optional<runtime::Options> machine;
  HostsBeside beside;
  if (const int status = PrepareHeadless(options, err, machine, beside,
                                         StandInKeysUnlessGiven(options, "--preview", err)))
    return status;
  // Whatever the clock asked for: the preview is a picture, not a show to watch.
  machine->clock = runtime::ClockMode::Virtual;
  const int turn = options.fromTurn > 0 ? options.fromTurn : 1;
  PreviewHost preview(turn, file);
  const int status = RunOnStage(beside.on(&preview, 0, false, &err), *machine, program);
  if (preview.saved()) {
    err << "dvdemo: turn " << turn << " saved as " << file.string() << '\n';
    return status == kRecordingFailed ? status : 0;
  }
  if (!preview.failure().empty()) {
    err << "dvdemo: --preview: " << preview.failure() << '\n';
  } else {
    err << "dvdemo: --preview: the show " << (preview.reached() ? "stopped in" : "never reached")
        << " turn " << turn << " (status " << status << "), so no picture was written"
        << (options.keysFile ? "" : "; a key script (--keys) can give the keys the show waits for")
        << '\n';
  }
  return kRecordingFailed;
}

}  // namespace app
