/*
 * Runs the built dvscript program through the shell and checks what its user gets: exit status,
 * messages and the files left behind. Each test makes its own temporary folder and names files
 * relative to it, since the helper changes into that folder first. The expected script bytes come
 * from the codec library called in the test itself, so what is tested here is the program around
 * it. Status 0 means success, 1 a file that was refused or failed, 2 a wrong command line.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "dvscript/codec.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

struct Output {
  int status = -1;
  std::string out;  // standard output and standard error together
};

// Runs build/bin/dvscript with `args` (already quoted for the shell) in `dir`.
Output dvscript(const fs::path& dir, const std::string& args) {
  // DV_BINARY_DIR must be a string literal, as it is joined to its neighbours at compile time.
  // Both paths stand in single quotes, so they may hold spaces but not a single quote.
  const std::string command =
      "cd '" + dir.string() + "' && '" DV_BINARY_DIR "/bin/dvscript' " + args + " 2>&1";
  Output o;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return o;
  std::array<char, 4096> buffer{};
  std::size_t n;
  // The output is read to its end before pclose, as closing the pipe earlier could stop the
  // program in the middle of writing. Appending by count keeps zero bytes.
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    o.out.append(buffer.data(), n);
  const int raw = ::pclose(pipe);
  // pclose gives a wait status, not an exit code. If the program is not there, the shell itself
  // exits with 127.
  o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return o;
}

const char* kPlain = "Darlivette\nDemo\nv\nWelcome to the demonstration\nP1\nQ1\n";

TEST(DvscriptProgram, EncodeWritesTheStoredScript) {
  dvtest::TempDir dir;
  dvtest::WriteFile(dir / "plain.txt", kPlain);
  const Output o = dvscript(dir.path(), "encode plain.txt DVScr.dat");
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(dvtest::ReadFile(dir / "DVScr.dat"),
            dvscript::encodeScript(dvscript::plainLinesFromText(kPlain)));
  // Only the script itself is left: no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

  // The captured text includes standard error, so the exact match below also shows that decode
  // adds no message.
  const Output decoded = dvscript(dir.path(), "decode DVScr.dat");
  EXPECT_EQ(decoded.status, 0);
  EXPECT_EQ(decoded.out, kPlain);

  const Output checked = dvscript(dir.path(), "check DVScr.dat");
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_NE(checked.out.find("ends cleanly at turn 1's narration"), std::string::npos)
      << checked.out;
}

TEST(DvscriptProgram, EncodeRefusesAndWritesNothing) {
  dvtest::TempDir dir;
  // Code 255 (a no-break space) at position 1 cannot be stored.
  dvtest::WriteFile(dir / "bad.txt", "Darlivette\n\xC2\xA0\n");
  dvtest::WriteFile(dir / "plain.txt", kPlain);
  struct Case {
    const char* name;
    std::string args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a line that cannot be stored", "encode bad.txt new.dat", "line 2, column 1"},
      {"a missing plain file", "encode missing.txt new.dat", "missing.txt"},
      {"a folder as the plain file", "encode . new.dat", "folder"},
  };
  for (const auto& c : cases) {
    const Output o = dvscript(dir.path(), c.args);
    EXPECT_EQ(o.status, 1) << c.name;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << c.name << ": " << o.out;
    EXPECT_FALSE(fs::exists(dir / "new.dat")) << c.name;
  }
  // Just bad.txt and plain.txt remain. The cases share one folder, so a file left by any of them,
  // under any name, is counted.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(DvscriptProgram, EncodeNeverReplacesAFileUnasked) {
  dvtest::TempDir dir;
  dvtest::WriteFile(dir / "plain.txt", kPlain);
  dvtest::WriteFile(dir / "bad.txt", "\t\n");
  dvtest::WriteFile(dir / "DVScr.dat", "the old script");

  Output o = dvscript(dir.path(), "encode plain.txt DVScr.dat");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("--force"), std::string::npos) << o.out;
  EXPECT_EQ(dvtest::ReadFile(dir / "DVScr.dat"), "the old script");

  // The arguments swapped: the plain file is never overwritten, even with --force.
  o = dvscript(dir.path(), "encode --force plain.txt plain.txt");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(dvtest::ReadFile(dir / "plain.txt"), kPlain);

  // A refused line leaves the old script as it was, --force or not.
  o = dvscript(dir.path(), "encode --force bad.txt DVScr.dat");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("line 1, column 1"), std::string::npos) << o.out;
  EXPECT_EQ(dvtest::ReadFile(dir / "DVScr.dat"), "the old script");

  // This step comes last because it replaces the old script that the steps above compare against.
  o = dvscript(dir.path(), "encode --force plain.txt DVScr.dat");
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(dvtest::ReadFile(dir / "DVScr.dat"),
            dvscript::encodeScript(dvscript::plainLinesFromText(kPlain)));
}

TEST(DvscriptProgram, DecodeAndCheckReportProblems) {
  dvtest::TempDir dir;
  // The raw third line fails at column 2, where code 1 less position 2 is below zero; the x at
  // column 1 decodes.
  dvtest::WriteFile(dir / "DVScr.dat",
                    dvscript::encodeScript({"Darlivette", "Demo"}) + "x\x01\r\n");
  Output o = dvscript(dir.path(), "decode DVScr.dat");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("line 3, column 2"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("Darlivette"), std::string::npos) << "printed part of the script";

  // Both lines decode here; check fails because the script stops after them.
  dvtest::WriteFile(dir / "short.dat", dvscript::encodeScript({"Darlivette", "Demo"}));
  o = dvscript(dir.path(), "check short.dat");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("Input past end of file"), std::string::npos) << o.out;

  o = dvscript(dir.path(), "check missing.dat");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("cannot read 'missing.dat'"), std::string::npos) << o.out;
}

TEST(DvscriptProgram, HelpForEachCommand) {
  dvtest::TempDir dir;
  for (const std::string sub : {"", "encode ", "decode ", "check "}) {
    const Output o = dvscript(dir.path(), sub + "--help");
    EXPECT_EQ(o.status, 0) << sub;
    EXPECT_NE(o.out.find("Usage"), std::string::npos) << sub << o.out;
  }
  const Output none = dvscript(dir.path(), "");
  EXPECT_EQ(none.status, 2) << none.out;
  const Output unknown = dvscript(dir.path(), "frobnicate x");
  EXPECT_EQ(unknown.status, 2) << unknown.out;
}

}  // namespace
