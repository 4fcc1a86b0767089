#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rt_fixture.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using dvtest::WriteProgram;
using rttest::Rig;

// A file that cannot be opened gives an empty string, so a program that never ran shows up as a
// failed comparison and not as an exception.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A folder with "rec", a program that writes its arguments (one per line, in brackets) and its
// working directory to argv.txt next to itself.
struct CommandRig {
  CommandRig() : rig(options()) {
    WriteProgram(dir / "rec",
                 "#!/bin/sh\n"
                 "out=\"$(dirname \"$0\")/argv.txt\"\n"
                 "printf '%s\\n' \"$#\" > \"$out\"\n"
                 "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out\"; done\n"
                 "pwd -P >> \"$out\"\n");
  }
  // The programs the tests write into the folder may be started, and "link", "plain" and
  // "folder", which are no programs.
  runtime::Options options() {
    runtime::Options o = rttest::TestOptions();
    o.currentDirectory = dir.path();
    for (const char* name : {"rec", "talk", "flood", "hidden", "junk", "link", "plain", "folder"})
      o.programs[name] = dir / name;
    return o;
  }
  std::string recorded() const { return ReadAll(dir / "argv.txt"); }
  std::string expectRecorded(const std::vector<std::string>& args) const {
    std::string text = std::to_string(args.size()) + "\n";
    for (const auto& a : args) text += "[" + a + "]\n";
    return text + fs::canonical(dir.path()).string() + "\n";
  }
  // Everything written to the screen, pieces joined.
  std::string written() const {
    std::string all;
    for (const auto& e : rig.host.eventsNamed("text")) all += e.text("text");
    return all;
  }
  dvtest::TempDir dir;
  Rig rig;
};

TEST(RunCommand, ShellCharactersReachTheProgramAsOneUnchangedArgument) {
  const std::vector<std::string> arguments = {
      "a;touch PWNED",
      "a & touch PWNED",
      "a && touch PWNED",
      "a | touch PWNED",
      "$(touch PWNED)",
      "`touch PWNED`",
      "${HOME}$PATH",
      "(x) * ? [a-z]",
      "\"double\" 'single'",
      "> PWNED",
      "< /etc/passwd",
      "two  blanks  kept ",
      "a\\b\\\\c",
      "~",
      "#comment",
      "x=1 touch PWNED",
  };
  for (const std::string& argument : arguments) {
    // A fresh folder for each argument keeps a PWNED file or a record from one case from affecting
    // the next.
    CommandRig c;
    c.rig.rt.RunCommand("rec " + argument);
    EXPECT_EQ(c.recorded(), c.expectRecorded({argument})) << argument;
    EXPECT_FALSE(fs::exists(c.dir / "PWNED")) << argument;
    const auto commands = c.rig.host.eventsNamed("command");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(std::get<std::vector<std::string>>(*commands[0].field("argv")),
              (std::vector<std::string>{"rec", argument}));
  }
}

TEST(RunCommand, SplitsAtTheFirstBlankOnly) {
  struct Case {
    const char* command;
    std::vector<std::string> args;
  };
  // In "rec  lead" the first blank separates and the second stays in the argument, giving " lead".
  const Case cases[] = {
      {"rec", {}},
      {"rec ", {}},  // an empty rest is no argument
      {"rec Sound1.vox", {"Sound1.vox"}},
      {"rec  lead", {" lead"}},
      {"  rec x", {"x"}},  // blanks before the program are skipped
  };
  for (const Case& k : cases) {
    CommandRig c;
    c.rig.rt.RunCommand(k.command);
    EXPECT_EQ(c.recorded(), c.expectRecorded(k.args)) << k.command;
  }
}

TEST(RunCommand, WritesWhatTheProgramPrintsAtTheCursor) {
  CommandRig c;
  WriteProgram(
      c.dir / "talk",
      "#!/bin/sh\n"
      "read line; echo \"read [$line]\"\n"  // stdin is empty: no waiting for input
      "echo 'to stderr' >&2\n"
      "printf 'tab\\tstop\\r\\n'\n"
      "printf '\\303\\251 \\342\\225\\224 \\377\\n'\n");  // é ╔ in UTF-8, then a byte that is not
  c.rig.rt.MoveCursor(2, 20);
  c.rig.rt.RunCommand("talk");
  // The cursor started in column 20, so 19 blanks come before the first output.
  EXPECT_EQ(c.rig.row(2), std::string(19, ' ') + "read []");
  EXPECT_EQ(c.rig.row(3), "to stderr");
  // "tab" fills columns 1 to 3 and the tab moves on to column 9, hence five blanks. The \r\n
  // counts as one line break, as the next text is on row 5.
  EXPECT_EQ(c.rig.row(4), "tab     stop");
  // The two UTF-8 characters become their single bytes in code page 437, and the byte that is not
  // valid UTF-8 arrives unchanged.
  EXPECT_EQ(c.rig.row(5), "\x82 \xC9 \xFF");
  EXPECT_EQ(c.rig.rt.cursorRow(), 6);
  EXPECT_EQ(c.rig.rt.cursorColumn(), 1);
}

TEST(RunCommand, ShowsAtMost64KiBOfOutputAndReadsTheRest) {
  CommandRig c;
  WriteProgram(c.dir / "flood",
               "#!/bin/sh\nyes abcdefghi | head -n 20000\necho done > \"$(dirname \"$0\")/end\"\n");
  c.rig.rt.RunCommand("flood");
  // The script writes this marker only after its pipeline has ended, so it shows that the program
  // ran on past the limit. It prints 200000 bytes in all.
  EXPECT_TRUE(fs::exists(c.dir / "end"));
  // 65536 bytes are 6553 lines of 10 bytes and 6 bytes more.
  EXPECT_EQ(c.written().size(), 6553u * 9 + 6);
}

TEST(RunCommand, StartsOnlyTheProgramsItIsGivenWhateverTheFolderHolds) {
  CommandRig c;
  WriteProgram(c.dir / "echo", "#!/bin/sh\necho local \"$1\"\n");
  fs::create_symlink(c.dir / "rec", c.dir / "link");
  // Neither the folder's own echo nor the one along PATH; not a given name through a link.
  c.rig.rt.RunCommand("echo one");
  c.rig.rt.RunCommand("link x");
  EXPECT_EQ(c.rig.row(1), "Bad command or file name");
  EXPECT_EQ(c.rig.row(2), "Bad command or file name");
  EXPECT_FALSE(fs::exists(c.dir / "argv.txt"));
  // A given name in other letters is the same program.
  c.rig.rt.RunCommand("REC y");
  EXPECT_EQ(c.recorded(), c.expectRecorded({"y"}));
}

TEST(RunCommand, AProgramNotFoundWritesBadCommandOrFileNameAndTheShowGoesOn) {
  for (const char* command :
       {"NoSuchProgramAnywhere x", "plain", "folder", "./missing", "sub/rec", ".", ".."}) {
    CommandRig c;
    WriteProgram(c.dir / "plain", "#!/bin/sh\necho never\n", false);  // not executable
    fs::create_directory(c.dir / "folder");
    c.rig.rt.MoveCursor(2, 20);
    c.rig.rt.RunCommand(command);
    EXPECT_EQ(c.rig.row(2), std::string(19, ' ') + "Bad command or file name") << command;
    EXPECT_EQ(c.rig.rt.cursorRow(), 3);
    EXPECT_EQ(c.rig.rt.cursorColumn(), 1);
  }
}

// A front-end that runs commands itself (the web player's narrator) is asked first: what it
// ran is not started, what it has not is "Bad command or file name" even beside a program of
// that name; only the rest is started as usual.
TEST(RunCommand, TheFrontEndMayRunACommandItselfOrSayThereIsNone) {
  CommandRig c;
  std::vector<std::vector<std::string>> asked;
  c.rig.host.onCommand = [&](const std::vector<std::string>& argv) {
    asked.push_back(argv);
    // For "rec" the outcome keeps its default kind, which leaves the program to be started as
    // usual.
    runtime::CommandOutcome outcome;
    if (argv[0] == "Narrator") {
      outcome.kind = runtime::CommandOutcome::Kind::Ran;
      outcome.output = "spoke \xE2\x95\x94\n";  // ╔ in UTF-8
    } else if (argv[0] == "hidden") {
      outcome.kind = runtime::CommandOutcome::Kind::NotFound;
    }
    return outcome;
  };
  WriteProgram(c.dir / "hidden", "#!/bin/sh\necho started > \"$(dirname \"$0\")/ran\"\n");
  c.rig.rt.RunCommand("Narrator Sound1.vox");
  c.rig.rt.RunCommand("hidden");
  c.rig.rt.RunCommand("rec a b");
  EXPECT_EQ(c.rig.row(1), "spoke \xC9");
  EXPECT_EQ(c.rig.row(2), "Bad command or file name");
  EXPECT_FALSE(fs::exists(c.dir / "ran"));
  EXPECT_EQ(c.recorded(), c.expectRecorded({"a b"}));
  const std::vector<std::vector<std::string>> expected = {
      {"Narrator", "Sound1.vox"}, {"hidden"}, {"rec", "a b"}};
  EXPECT_EQ(asked, expected);
}

TEST(RunCommand, TooLongOrUnstartableIsAnIllegalFunctionCall) {
  CommandRig c;
  WriteProgram(c.dir / "junk", "this is not a program\n");
  // This is 124 characters with the program name and the blank, and is still accepted; the loop
  // below adds one more.
  const std::string longest = "rec " + std::string(120, 'x');
  c.rig.rt.RunCommand(longest);
  EXPECT_EQ(c.recorded(), c.expectRecorded({std::string(120, 'x')}));
  for (const std::string& command : {longest + "x", std::string("junk")}) {
    try {
      c.rig.rt.RunCommand(command);
      // Reached only if RunCommand returns without throwing.
      ADD_FAILURE() << command << " was run";
    } catch (const runtime::RuntimeError& e) {
      EXPECT_EQ(e.number(), runtime::kIllegalFunctionCall) << command;
    }
  }
}

TEST(RunCommand, SilencesTheSpeakerAndEmptiesItsQueue) {
  CommandRig c;
  c.rig.rt.PlayTune("MB");
  c.rig.rt.PlayTune("L1 CDEFGAB");
  // Without sound still pending here, the idle check after the command would prove nothing.
  ASSERT_FALSE(c.rig.rt.machine().speaker.idle());
  c.rig.rt.RunCommand("rec");
  EXPECT_TRUE(c.rig.rt.machine().speaker.idle());
  EXPECT_EQ(c.rig.rt.machine().speaker.timeline().size(), 1u);
}

bool Gone(pid_t pid) {
  // Signal 0 delivers nothing and only tests whether the process exists. An error other than
  // ESRCH, such as EPERM, means it is still there.
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  // A zombie waiting for its parent is gone too.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter follows the command name, which is in parentheses and may itself contain
  // some, so the last one is searched for. In "42 (sh) Z 1" it is at index 6 and the state at
  // index 8. If the file is already unreadable the result is false, and the caller's next poll
  // settles it.
  const auto close = text.rfind(')');
  return close != std::string::npos && text.size() > close + 2 && text[close + 2] == 'Z';
}

TEST(RunCommand, AHostThatStopsWaitingEndsTheProgramAndTheProgramIsKilled) {
  struct StoppingHost : rttest::TestHost {
    int calls = 0;
    fs::path ready;
    bool pumpWhileCommandRuns(runtime::Runtime&) override {
      ++calls;
      return fs::exists(ready);  // once the program has started what it starts
    }
  } host;
  dvtest::TempDir dir;
  WriteProgram(dir / "linger",
               "#!/bin/sh\nsleep 30 &\necho $! > \"$(dirname \"$0\")/sleeper\"\n"
               "echo $$ > \"$(dirname \"$0\")/self\"\ntouch \"$(dirname \"$0\")/ready\"\nwait\n");
  host.ready = dir / "ready";
  runtime::Options options = rttest::TestOptions();
  options.currentDirectory = dir.path();
  options.programs["linger"] = dir / "linger";
  runtime::Runtime rt(options, host);
  try {
    rt.RunCommand("linger");
    ADD_FAILURE() << "the program was waited for to its end";
  } catch (const runtime::ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_GE(host.calls, 1);
  ASSERT_EQ(host.eventsNamed("exit").size(), 1u);
  for (const char* name : {"self", "sleeper"}) {
    const pid_t pid = std::stoi(ReadAll(dir / name));
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
      gone = Gone(pid);
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << name;
  }
}

}  // namespace
