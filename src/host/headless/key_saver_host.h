#pragma once
// A person's run as a key script: every key that comes into the keyboard buffer, saved as "at"
// lines on the show's clock (the time a pause held it not counted), so `--keys FILE` gives the
// same keys at the same moments and a headless run or a video makes that run again.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "files/files.h"
#include "pc/keyboard.h"
#include "runtime/host.h"

namespace host {

// The key script line that gives `keys` at `seconds`: "at 12.345678901 \"Alex\\r\"", every
// character that is not plain printable ASCII escaped, extended keys as \0NN. The time has
// the nanoseconds, so the key comes at the very cycle it came before.
std::string SavedKeyLine(double seconds, const std::vector<pc::Key>& keys);

// The file the keys are saved into, a line as each comes, flushed at once.
class SavedKeys {
 public:
  // Throws std::runtime_error ("cannot save the keys to FILE: ...").
  SavedKeys(const std::filesystem::path& path, bool replace, std::ostream* messages);
  void add(double seconds, const std::vector<pc::Key>& keys);
  // Whether every line so far was written.
  bool failed() const { return failed_; }

 private:
  std::filesystem::path path_;
  files::File file_;
  std::ostream* messages_ = nullptr;
  bool failed_ = false;
};

// Wraps the host the runtime talks to (the front-end with the key script beside it: keys come
// from either) and saves each key that came in during one of its hooks, timed as the hook
// ends: the moment the show can first see it. A key that came while the show slept is timed
// at the pump that follows the sleep, as it is the first time the show can look.
class KeySaverHost : public runtime::Host {
 public:
  KeySaverHost(runtime::Host& inner, SavedKeys& saved) : inner_(inner), saved_(saved) {}

  void pump(runtime::Runtime& rt) override;
  void awaitTyping(runtime::Runtime& rt) override;
  std::optional<double> nextTimedKey(const runtime::Runtime& rt) const override {
    return inner_.nextTimedKey(rt);
  }
  void sleepUntil(runtime::Runtime& rt, std::chrono::steady_clock::time_point until) override {
    inner_.sleepUntil(rt, until);
  }
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override { inner_.onEvent(rt, e); }
  void onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) override {
    inner_.onUtterance(rt, u);
  }
  bool awaitGoOn(runtime::Runtime& rt) override { return inner_.awaitGoOn(rt); }
  void onStage(runtime::Runtime& rt, std::string_view stage, int number) override {
    inner_.onStage(rt, stage, number);
  }
  void beforeScreenChange(runtime::Runtime& rt) override { inner_.beforeScreenChange(rt); }
  bool pumpWhileCommandRuns(runtime::Runtime& rt) override;
  runtime::CommandOutcome runCommand(runtime::Runtime& rt,
                                     const std::vector<std::string>& argv) override {
    return inner_.runCommand(rt, argv);
  }
  void fetchFile(const std::filesystem::path& path) override { inner_.fetchFile(path); }

 private:
  // The keys pressed since the last look are the newest in the buffer: nothing takes a key
  // while a hook runs.
  void save(runtime::Runtime& rt);

  runtime::Host& inner_;
  SavedKeys& saved_;
  std::uint64_t seen_ = 0;  // the keyboard's presses at the last look
};

}  // namespace host
