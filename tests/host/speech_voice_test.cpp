// --speak's choice of voice: speech-dispatcher when a person listens and it runs, else
// espeak-ng in the process, saying in one line which; and, with Debian's speech-dispatcher
// run here on a socket of its own, the show's lines reaching it in order, the show's clock
// held until the server says each has ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/machine_options.h"
#include "app/run.h"
#include "host/headless/speech_host.h"
#include "runtime/runtime.h"
#include "support/files.h"
#include "support/support.h"

#if DV_HAVE_SPEECH
#include "host/speech/espeak_speech.h"
#endif
#if DV_HAVE_SPEECHD
#include "host/speech/speechd_speech.h"
#endif

extern char** environ;

namespace {

#if DV_HAVE_SPEECHD

// SPEECHD_ADDRESS set for as long as the object lives, then as it was.
class SpeechdAddress {
 public:
  explicit SpeechdAddress(const std::string& address) {
    if (const char* old = std::getenv("SPEECHD_ADDRESS")) old_ = old;
    ::setenv("SPEECHD_ADDRESS", address.c_str(), 1);
  }
  ~SpeechdAddress() {
    if (old_) {
      ::setenv("SPEECHD_ADDRESS", old_->c_str(), 1);
    } else {
      ::unsetenv("SPEECHD_ADDRESS");
    }
  }

 private:
  std::optional<std::string> old_;
};

struct Chosen {
  std::string said;
  bool server = false;  // speech-dispatcher speaks
  bool espeak = false;  // espeak-ng in the process
};

Chosen choose(const app::AppOptions& options) {
  app::HostsBeside beside;
  std::ostringstream said;
  app::OpenSpeech(options, beside, said);
  Chosen c;
  c.said = said.str();
  c.server = dynamic_cast<host::SpeechdSpeech*>(beside.voice.get()) != nullptr;
  c.espeak = dynamic_cast<host::EspeakSpeech*>(beside.voice.get()) != nullptr;
  return c;
}

// Without a speech-dispatcher a person listening hears espeak-ng, and is told why in one line;
// a headless run, an export and a muted show have espeak-ng without a word, whatever runs.
TEST(SpeechVoice, WithoutASpeechServerEspeakSpeaksAndOneLineSaysWhy) {
  dvtest::TempDir dir;
  SpeechdAddress nowhere("unix_socket:" + (dir / "no-such-socket").string());
  struct Case {
    const char* name;
    app::Frontend frontend;
    bool exported, muted;
    bool said;
  };
  for (const Case& c : {Case{"window", app::Frontend::Window, false, false, true},
                        Case{"terminal", app::Frontend::Terminal, false, false, true},
                        Case{"muted window", app::Frontend::Window, false, true, false},
                        Case{"headless", app::Frontend::Headless, false, false, false},
                        Case{"export", app::Frontend::Headless, true, false, false}}) {
    app::AppOptions options;
    options.speak = true;
    options.frontend = c.frontend;
    options.frontendSettings.mute = c.muted;
    if (c.exported) options.exportSettings.file = dir / "video.webm";
    const Chosen chosen = choose(options);
    EXPECT_TRUE(chosen.espeak) << c.name;
    if (c.said) {
      EXPECT_EQ(chosen.said.rfind("dvdemo: --speak: speaking with espeak-ng in dvdemo (no "
                                  "speech-dispatcher: ",
                                  0),
                0u)
          << c.name << ": " << chosen.said;
      EXPECT_NE(chosen.said.find("no-such-socket"), std::string::npos) << chosen.said;
      EXPECT_EQ(std::count(chosen.said.begin(), chosen.said.end(), '\n'), 1) << chosen.said;
    } else {
      EXPECT_EQ(chosen.said, "") << c.name;
    }
  }
}

// Debian's speech-dispatcher on a socket of its own, its one output module the generic one
// running a command that writes each text to a file and takes a third of a second over it
// (libao's null driver is its sound device). Stopped with the object.
class SpeechServer {
 public:
  explicit SpeechServer(const std::filesystem::path& dir, std::string seconds = "0.3")
      : dir_(dir), seconds_(std::move(seconds)) {}
  ~SpeechServer() { stop(SIGTERM); }
  void stop(int sig) {
    if (pid_ > 0) {
      ::kill(pid_, sig);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  // Why it cannot run here, or nothing once it waits on its socket.
  std::optional<std::string> start() {
    for (const char* needed :
         {"/usr/bin/speech-dispatcher", "/usr/lib/speech-dispatcher-modules/sd_generic"}) {
      if (!std::filesystem::exists(needed))
        return std::string(needed) + " is not installed (Debian's speech-dispatcher)";
    }
    std::filesystem::create_directories(dir_ / "conf" / "modules");
    std::filesystem::create_directories(dir_ / "log");
    dvtest::WriteFile(dir_ / "conf" / "speechd.conf",
                      "LogLevel 3\nLogDir \"" + (dir_ / "log").string() +
                          "\"\nAudioOutputMethod \"libao\"\n"
                          "AddModule \"recorder\" \"sd_generic\" \"recorder.conf\"\n"
                          "DefaultModule recorder\nDefaultLanguage \"en\"\n");
    dvtest::WriteFile(dir_ / "conf" / "modules" / "recorder.conf",
                      "GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> '" + said().string() +
                          "'; sleep " + seconds_ +
                          "\"\nAddVoice \"en\" \"MALE1\" \"recorder\"\n"
                          "DefaultVoice \"recorder\"\nGenericLanguage \"en\" \"english\" "
                          "\"utf-8\"\n");
    dvtest::WriteFile(dir_ / ".libao", "default_driver=null\n");
    const std::string home = "HOME=" + dir_.string();
    std::vector<std::string> env = {home, "PATH=/usr/bin:/bin"};
    std::vector<std::string> args = {
        "speech-dispatcher", "-s", "-t",         "0", "-C", (dir_ / "conf").string(), "-S",
        socket().string(),   "-c", "unix_socket"};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, "/usr/bin/speech-dispatcher", nullptr, nullptr, argv.data(),
                      envp.data()) != 0) {
      pid_ = -1;
      return "speech-dispatcher cannot be started";
    }
    for (int i = 0; i < 100 && !std::filesystem::exists(socket()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!std::filesystem::exists(socket())) {
      return "speech-dispatcher did not start here: " +
             dvtest::ReadFile(dir_ / "log" / "speech-dispatcher.log");
    }
    return std::nullopt;
  }
  std::filesystem::path socket() const { return dir_ / "speechd.sock"; }
  std::filesystem::path said() const { return dir_ / "said.txt"; }

 private:
  std::filesystem::path dir_;
  std::string seconds_;  // how long the module takes over each text
  pid_t pid_ = -1;
};

TEST(SpeechVoice, ARunningSpeechServerSaysEveryLineInOrderAndTheShowWaitsForEach) {
  dvtest::TempDir dir;
  SpeechServer server(dir.path());
  if (const std::optional<std::string> why = server.start()) GTEST_SKIP() << *why;
  SpeechdAddress address("unix_socket:" + server.socket().string());

  app::AppOptions options;
  options.speak = true;
  options.frontend = app::Frontend::Window;
  app::HostsBeside beside;
  std::ostringstream said;
  app::OpenSpeech(options, beside, said);
  EXPECT_EQ(said.str(),
            "dvdemo: --speak: speaking through speech-dispatcher, in its voice and rate\n");
  ASSERT_TRUE(beside.speech);
  ASSERT_NE(dynamic_cast<host::SpeechdSpeech*>(beside.voice.get()), nullptr);

  // The speech host alone, as the show's lines come, on the virtual clock.
  std::vector<runtime::Event> held;
  struct Listener : runtime::Host {
    host::SpeechHost& speech;
    std::vector<runtime::Event>& held;
    Listener(host::SpeechHost& s, std::vector<runtime::Event>& h) : speech(s), held(h) {}
    void onUtterance(runtime::Runtime& rt, const runtime::Utterance& u) override {
      speech.onUtterance(rt, u);
    }
    void onEvent(runtime::Runtime& rt, const runtime::Event& e) override {
      (void)rt;
      if (e.kind == runtime::EventKind::Pause) held.push_back(e);
    }
  } listener(*beside.speech, held);
  runtime::Runtime rt(runtime::Options{}, listener);
  const std::vector<std::string> lines = {"Good evening.", "What is your name?", "Goodbye."};
  for (const std::string& line : lines) rt.utter(runtime::UtteranceKind::Caption, line);
  beside.speech->finishSaying(rt);

  EXPECT_EQ(dvtest::ReadFile(server.said()), "Good evening.\nWhat is your name?\nGoodbye.\n");
  // Each line was waited for until the server said it had ended: a hold before each next line
  // and one at the end, each at least the module's third of a second.
  ASSERT_EQ(held.size(), lines.size());
  for (const runtime::Event& e : held) {
    EXPECT_EQ(e.text("why"), "speech");
    EXPECT_GE(e.number("s"), 0.29);
  }
}

// A server that goes away in the middle of a text never says it ended: the show stops waiting
// for it as soon as the connection is gone, not after the text's time, nor never.
TEST(SpeechVoice, AServerGoneInTheMiddleOfATextIsNotWaitedFor) {
  dvtest::TempDir dir;
  SpeechServer server(dir.path(), "60");
  if (const std::optional<std::string> why = server.start()) GTEST_SKIP() << *why;
  SpeechdAddress address("unix_socket:" + server.socket().string());
  std::string why;
  const std::unique_ptr<host::SpeechdSpeech> voice = host::SpeechdSpeech::Connect(&why);
  ASSERT_TRUE(voice) << why;
  voice->say("A long line the server never finishes.");
  for (int i = 0; i < 100 && !std::filesystem::exists(server.said()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(std::filesystem::exists(server.said())) << "the server never began the text";
  EXPECT_TRUE(voice->speaking());
  server.stop(SIGKILL);
  bool speaking = true;
  for (int i = 0; i < 100 && speaking; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    speaking = voice->speaking();
  }
  EXPECT_FALSE(speaking) << "still waiting five seconds after the server went away";
}

#endif

}  // namespace
