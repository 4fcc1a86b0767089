// The transcript: each utterance as an entry, where the file may be written, and a pipe reader
// that follows the show as it runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/headless/transcript_host.h"
#include "runtime/runtime.h"
#include "support/files.h"
#include "support/fonts.h"

// Handed to posix_spawn below so that dvdemo runs in the test's own environment; POSIX leaves the
// declaration to the program.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using runtime::Utterance;
using runtime::UtteranceKind;

// Makes an utterance lasting one second. The entries expected below show the start alone, so the
// end never appears in them.
Utterance utterance(UtteranceKind kind, const std::string& text, const std::string& speaker = {},
                    double start = 0) {
  Utterance u;
  u.kind = kind;
  u.text = text;
  u.speaker = speaker;
  u.start = start;
  u.end = start + 1;
  return u;
}

struct EntryCase {
  const char* name;
  Utterance u;
  std::string entry;
};

TEST(TranscriptEntry, StampsWhoSaysWhatAndIndentsFurtherLines) {
  // The copy is taken after the voice file is set, so both utterances carry Sound1.vox. The pair
  // shows that words, when there are any, are written in place of the file's name.
  Utterance voice = utterance(UtteranceKind::Narration, "", {}, 5);
  voice.voiceFile = "Sound1.vox";
  Utterance words = voice;
  words.text = "Meet Darlivette.";
  // Stamps are minutes, seconds and tenths. Minutes run on past the hour, so 3600 seconds is
  // 60:00.0, and 61.0 is 01:01.0. Further lines of a page are indented by ten spaces, the width of
  // the stamp and the space after it.
  const std::vector<EntryCase> cases = {
      {"a reply, its speaker named",
       utterance(UtteranceKind::Reply, "Good evening, Alex!", "Darlivette", 12.46),
       "[00:12.4] Darlivette: Good evening, Alex!\n"},
      {"the user's line", utterance(UtteranceKind::User, "Fine.", "Alex", 61.0),
       "[01:01.0] Alex: Fine.\n"},
      {"a title text, nobody's", utterance(UtteranceKind::Title, "Ortelmind"),
       "[00:00.0] Ortelmind\n"},
      {"the subtitle in its brackets", utterance(UtteranceKind::Subtitle, "A Show", {}, 3.99),
       "[00:03.9] (A Show)\n"},
      {"a narration with its words", words, "[00:05.0] Narrator: Meet Darlivette.\n"},
      {"a narration without words names its voice file", voice,
       "[00:05.0] Narrator: (Sound1.vox)\n"},
      {"a page of several lines",
       utterance(UtteranceKind::Page, "PRICES\nFree\nPress ENTER", {}, 3600),
       "[60:00.0] PRICES\n          Free\n          Press ENTER\n"},
      // A stamp never comes after the moment: 0.99 is still [00:00.9].
      {"tenths cut, not rounded", utterance(UtteranceKind::Caption, "x", {}, 0.99),
       "[00:00.9] x\n"},
  };
  for (const EntryCase& c : cases) EXPECT_EQ(host::TranscriptEntry(c.u), c.entry) << c.name;
}

// A transcript written by a host into `path`, as a run says three things.
void writeThree(host::TranscriptHost& host) {
  // On the virtual clock no time passes between these calls, so every entry is stamped 00:00.0 and
  // the expected text can be exact.
  runtime::Options o;
  o.clock = runtime::ClockMode::Virtual;
  o.fonts = dvtest::BlankFonts();
  runtime::Runtime rt(o, host);
  rt.utter(UtteranceKind::Title, "One");
  // The reply is opened before "Two" and ended after it, with the returned number telling
  // endUtterance which one to complete. Its entry must therefore come last, although it began
  // second.
  const int reply = rt.beginUtterance(UtteranceKind::Reply, "Darlivette");
  rt.utter(UtteranceKind::Caption, "Two");
  // Written when complete, not when it starts.
  rt.endUtterance(reply, "Three");
}

TEST(TranscriptHost, WritesANewFileAndReplacesAnOldOneOnlyWhenAsked) {
  dvtest::TempDir dir;
  const fs::path file = dir / "transcript.txt";
  {
    // The host lives only inside this block, so it is destroyed, and done with the file, before
    // the file is read back.
    host::TranscriptHost host(file, false, nullptr);
    writeThree(host);
    EXPECT_FALSE(host.failed());
  }
  const std::string three = "[00:00.0] One\n[00:00.0] Two\n[00:00.0] Darlivette: Three\n";
  EXPECT_EQ(dvtest::ReadFile(file), three);

  // The constructor itself does the refusing, by throwing. A path that is accepted gives an empty
  // string, which fails the comparison with the expected message.
  auto refusal = [](const fs::path& path, bool replace) -> std::string {
    try {
      host::TranscriptHost host(path, replace, nullptr);
    } catch (const host::TranscriptError& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(refusal(file, false), "cannot write the transcript " + file.string() +
                                      ": the file exists (give --force to replace it)");
  // A refusal must come before the file is touched: the earlier transcript is still whole.
  EXPECT_EQ(dvtest::ReadFile(file), three);
  // Asking to replace does not help with a folder; it is refused all the same.
  EXPECT_EQ(refusal(dir.path(), true),
            "cannot write the transcript " + dir.path().string() + ": it is a folder");
  EXPECT_EQ(refusal(dir / "no" / "such.txt", false), "cannot write the transcript " +
                                                         (dir / "no" / "such.txt").string() +
                                                         ": No such file or directory");
  {
    // The old content, 1000 bytes, is far longer than the 56 of the new transcript, so a file
    // overwritten without being emptied first would show leftover x's.
    dvtest::WriteFile(file, std::string(1000, 'x'));
    host::TranscriptHost host(file, true, nullptr);
    writeThree(host);
  }
  EXPECT_EQ(dvtest::ReadFile(file), three);
}

TEST(TranscriptHost, WritesIntoANamedPipeAsItIs) {
  dvtest::TempDir dir;
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string read;
  // Opening a named pipe blocks until the other end is opened too, so the reader needs a thread of
  // its own; in a single thread, the open for reading would wait for ever.
  std::thread reader([&] {
    std::FILE* in = std::fopen(fifo.c_str(), "r");
    if (!in) return;
    for (int c; (c = std::fgetc(in)) != EOF;) read += char(c);
    std::fclose(in);
  });
  {
    // The pipe already exists and replace is false, yet this must not be refused as an existing
    // regular file is.
    host::TranscriptHost host(fifo, false, nullptr);
    writeThree(host);
  }
  // The reader stops only at end of file, which comes once the host in the block above has closed
  // its end. Joining first also makes it safe to look at the string the thread filled.
  reader.join();
  EXPECT_EQ(read, "[00:00.0] One\n[00:00.0] Two\n[00:00.0] Darlivette: Three\n");
}

// dvdemo --transcript - on the sample, standard output a pipe: the reader sees the first reply
// while the show still runs. From turn 2 on the real clock, turn 1 (and its reply) is run unseen
// at once, and the show then takes minutes: the line can only have come through the pipe
// because it was flushed as it was said.
TEST(TranscriptHost, APipeReaderSeesTheFirstReplyBeforeTheShowEnds) {
  const fs::path sample = fs::path(DV_BINARY_DIR) / "sample";
  const std::string dvdemo = (fs::path(DV_BINARY_DIR) / "bin" / "dvdemo").string();
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end. It gives up the read end, which is
  // the test's, and finds its standard input empty.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::vector<std::string> args = {dvdemo,
                                         "--transcript",
                                         "-",
                                         "--frontend",
                                         "headless",
                                         "--keys",
                                         (sample / "keys.txt").string(),
                                         "--clock",
                                         "real",
                                         "--from-turn",
                                         "2",
                                         "--time",
                                         "20:00:00",
                                         sample.string()};
  std::vector<char*> argv;
  // The pointers refer into args, which must stay unchanged until the spawn; the list has to end
  // with a null pointer.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, dvdemo.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  // The test has closed its own copy of the write end by now. With it open, fgets would block for
  // ever, rather than report end of file, if dvdemo ended without saying the reply.
  std::FILE* in = ::fdopen(out[0], "r");
  ASSERT_NE(in, nullptr);
  std::string seen;
  bool reply = false;
  char line[4096];
  // Reads no further than the first reply, since the show goes on for minutes. Everything read is
  // kept for the failure messages and for the check of the first line.
  while (!reply && std::fgets(line, sizeof line, in)) {
    seen += line;
    reply = std::string(line).find("] Darlivette: What is your name?") != std::string::npos;
  }
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child is still running. This has to be asked before
  // the SIGTERM below, which ends the show whatever it was doing.
  const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &status, 0);
  std::fclose(in);
  EXPECT_TRUE(reply) << seen;
  EXPECT_TRUE(running) << "the show had ended before the reply was read";
  // A search by rfind from position 0 can match only at the very start, so the title must be the
  // first thing in the transcript, even though turn 1 is run unseen.
  EXPECT_EQ(seen.rfind("[00:00.0] Ortelmind\n", 0), 0u) << seen;
}

}  // namespace
