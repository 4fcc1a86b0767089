/*
 * Checks how the runtime reads text files through numbered channels: where a line and a file end,
 * how names are resolved and which errors the caller sees. The tests work in a FileRig, which ties
 * a runtime to a temporary directory of its own, so files put there with Write are found by their
 * bare names. A channel is taken by OpenForReading, read with ReadLine and stays in use until
 * CloseAll.
 */
#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rt_fixture.h"

namespace {

using rttest::Rig;

// Binary mode keeps CR, LF and code 26 exactly as given on every platform. The stream closes on
// return, so the file is complete before the runtime opens it.
void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

struct FileRig {
  FileRig() : rig(options()) {}
  runtime::Options options() {
    runtime::Options o = rttest::TestOptions();
    o.currentDirectory = dir.path();
    return o;
  }
  // Every line of a file holding `bytes`, read until the end.
  std::vector<std::string> lines(const std::string& bytes, int* endError = nullptr) {
    Write(dir / "lines.dat", bytes);
    const int channel = rig.rt.FreeChannel();
    rig.rt.OpenForReading("lines.dat", channel);
    std::vector<std::string> out;
    for (;;) {
      // The end of the file is known only by the error that ReadLine throws, so the loop has no
      // other normal way out.
      try {
        out.push_back(rig.rt.ReadLine(channel));
      } catch (const runtime::RuntimeError& e) {
        if (endError) *endError = e.number();
        break;
      }
      // Stops a reader that never reports the end; endError then keeps the caller's value, and the
      // test fails on it.
      if (out.size() > 100) break;
    }
    // Frees the channel, so that a further call starts with the same state.
    rig.rt.CloseAll();
    return out;
  }
  // Must stay declared before rig: members are built in this order and options() reads dir's path
  // while rig is being built. In the reverse order of destruction, the runtime also goes before
  // its directory.
  dvtest::TempDir dir;
  Rig rig;
};

TEST(ReadLineOfAFile, LineEndings) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  // CR ends a line and takes an LF right after it along; an LF anywhere else is kept. So
  // "\r\r\nx\r\r" gives an empty line, another one for CR LF, "x" and a last empty one. The final
  // case passes its lengths because the text holds a zero byte, where a plain literal would stop.
  const Case cases[] = {
      {"carriage returns", "one\rtwo\r", {"one", "two"}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"a last line without a break", "one\r\ntwo", {"one", "two"}},
      {"a lone LF is an ordinary character", "one\ntwo\r", {"one\ntwo"}},
      {"LF before CR", "one\n\rtwo", {"one\n", "two"}},
      {"empty lines", "\r\r\nx\r\r", {"", "", "x", ""}},
      {"code 26 ends the file", std::string("one\r\ntwo\x1a") + "three\r\n", {"one", "two"}},
      {"code 26 right after a line end", "one\r\n\x1a\r\n", {"one"}},
      {"code 26 alone", "\x1a", {}},
      {"an empty file", "", {}},
      {"other codes are kept", std::string("a\tb\0c\xff\r", 7), {std::string("a\tb\0c\xff", 6)}},
  };
  for (const Case& c : cases) {
    FileRig f;
    int error = 0;
    EXPECT_EQ(f.lines(c.bytes, &error), c.lines) << c.name;
    // Every case ends with the same error, also when lines came before it or the file is empty.
    EXPECT_EQ(error, runtime::kInputPastEndOfFile) << c.name;
  }
}

TEST(ReadLineOfAFile, ReadingOnAtTheEndKeepsFailingWithItsMessage) {
  FileRig f;
  Write(f.dir / "short.dat", "only\r\n");
  f.rig.rt.OpenForReading("short.dat", 1);
  EXPECT_EQ(f.rig.rt.ReadLine(1), "only");
  // The second round shows that the first failure does not change the channel's state.
  for (int i = 0; i < 2; ++i) {
    try {
      f.rig.rt.ReadLine(1);
      ADD_FAILURE() << "read past the end";
    } catch (const runtime::RuntimeError& e) {
      EXPECT_EQ(e.number(), 62);
      EXPECT_EQ(e.message(), "Input past end of file");
    }
  }
}

// A line keeps at most the longest string's characters; the rest of it is read past, and the
// next line starts after its line end.
TEST(ReadLineOfAFile, ALongLineKeepsTheLongestStringAndIsReadPast) {
  FileRig f;
  const std::size_t most = runtime::Runtime::kLongestString;
  // A line of exactly the limit must come back whole. The three long lines use different letters,
  // so a leftover read as a new line would show.
  const std::string fits(most, 'w');
  const std::string longLine(70000, 'x');
  const std::string longer(200000, 'y');
  EXPECT_EQ(
      f.lines(fits + "\r\n" + longLine + "\r\n" + longer + "\r\nz"),
      (std::vector<std::string>{fits, longLine.substr(0, most), longer.substr(0, most), "z"}));
}

TEST(OpenForReading, ChannelsAndErrors) {
  FileRig f;
  runtime::Runtime& rt = f.rig.rt;
  Write(f.dir / "a.dat", "A\r\n");
  std::filesystem::create_directory(f.dir / "folder");
  // Turns a call into its error number, with 0 for success. Other exception types pass through and
  // fail the test.
  auto errorOf = [&](auto&& call) {
    try {
      call();
    } catch (const runtime::RuntimeError& e) {
      return e.number();
    }
    return 0;
  };
  EXPECT_EQ(rt.FreeChannel(), 1);
  rt.OpenForReading("a.dat", 1);
  EXPECT_EQ(rt.FreeChannel(), 2);
  rt.OpenForReading("a.dat", 3);
  // Channel 3 is open as well, but 2 is still the lowest free one. The same file may be open on
  // two channels at once.
  EXPECT_EQ(rt.FreeChannel(), 2);
  EXPECT_EQ(rt.openFileCount(), 2);
  EXPECT_EQ(errorOf([&] { rt.OpenForReading("missing.dat", 2); }), runtime::kFileNotFound);
  EXPECT_EQ(errorOf([&] { rt.OpenForReading("folder", 2); }), runtime::kFileNotFound);
  EXPECT_EQ(errorOf([&] { rt.OpenForReading("", 2); }), runtime::kFileNotFound);
  // Channel 1 is already in use, and 0 and 256 are no valid channels.
  EXPECT_EQ(errorOf([&] { rt.OpenForReading("a.dat", 1); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(errorOf([&] { rt.OpenForReading("a.dat", 0); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(errorOf([&] { rt.OpenForReading("a.dat", 256); }), runtime::kIllegalFunctionCall);
  // The failed attempts above must not have left channel 2 open.
  EXPECT_EQ(errorOf([&] { rt.ReadLine(2); }), runtime::kIllegalFunctionCall);
  EXPECT_EQ(rt.ReadLine(3), "A");
  rt.CloseAll();
  EXPECT_EQ(rt.openFileCount(), 0);
  EXPECT_EQ(rt.FreeChannel(), 1);
  EXPECT_EQ(errorOf([&] { rt.ReadLine(1); }), runtime::kIllegalFunctionCall);
}

TEST(OpenForReading, NamesAreFoundFromTheCurrentDirectoryWhateverTheirLetterCase) {
  FileRig f;
  Write(f.dir / "DVScr.dat", "script\r\n");
  f.rig.rt.OpenForReading("dvscr.DAT", 1);
  EXPECT_EQ(f.rig.rt.ReadLine(1), "script");
  EXPECT_EQ(f.rig.rt.resolvePath("DVSCR.DAT"), f.dir / "DVScr.dat");
  // No such file exists, so the name is kept as written and only placed in the current directory.
  EXPECT_EQ(f.rig.rt.resolvePath("new.dat"), f.dir / "new.dat");
  const std::filesystem::path absolute = f.dir / "DVScr.dat";
  EXPECT_EQ(f.rig.rt.resolvePath(absolute.string()), absolute);
}

// A front-end whose show lies elsewhere (the web player's server) is told of each file the
// program looks for before it is looked for, so it can bring the file in.
TEST(OpenForReading, TheFrontEndCanBringAFileInBeforeItIsOpened) {
  FileRig f;
  std::vector<std::filesystem::path> asked;
  f.rig.host.onFetch = [&](const std::filesystem::path& path) {
    asked.push_back(path);
    // Only this one file is supplied, so the second name is asked for and still fails to open.
    if (path.filename() == "Remote.dat") Write(path, "from the server\r\n");
  };
  f.rig.rt.OpenForReading("Remote.dat", 1);
  EXPECT_EQ(f.rig.rt.ReadLine(1), "from the server");
  EXPECT_THROW(f.rig.rt.OpenForReading("Absent.dat", 2), runtime::RuntimeError);
  const std::vector<std::filesystem::path> expected = {f.dir / "Remote.dat", f.dir / "Absent.dat"};
  // Each name is asked for once, in order, as a full path in the current directory.
  EXPECT_EQ(asked, expected);
}

}  // namespace
