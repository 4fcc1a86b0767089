// The Narrator program as the show runs it: its messages, silence without a sound device, and
// returning only once the voice file has been played.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "narrator_run.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using narratortest::runProgram;

fs::path narrator() {
  return fs::path(DV_BINARY_DIR) / "bin" / "Narrator";
}

class NarratorProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(narrator())) << "build the Narrator target first: " << narrator();
  }
  dvtest::TempDir dir;
};

TEST_F(NarratorProgram, SaysBrieflyWhatIsMissing) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const std::string missing = (dir / "nothere.vox").string();
  for (const Case& c :
       {Case{{}, "Narrator: no voice file given\n"}, Case{{""}, "Narrator: no voice file given\n"},
        Case{{missing}, "Voice file not found: " + missing + "\n"}}) {
    const narratortest::Ran ran = runProgram(narrator(), c.args);
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.output, c.output);
  }
}

TEST_F(NarratorProgram, EndsQuietlyWithoutASoundDevice) {
  dvtest::WriteFile(dir / "voice.vox", std::string(4000, '\x17'));
  const narratortest::Ran ran =
      runProgram(narrator(), {(dir / "voice.vox").string()}, {"SDL_AUDIODRIVER=no-such-device"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.output, "");
}

TEST_F(NarratorProgram, ReturnsOnlyAfterTheVoiceHasPlayed) {
  // Half a second of 8 kHz audio, two samples a byte, on SDL's device that plays into nothing
  // at the real rate.
  dvtest::WriteFile(dir / "voice.vox", std::string(2000, '\x17'));
  const auto start = std::chrono::steady_clock::now();
  const narratortest::Ran ran =
      runProgram(narrator(), {(dir / "voice.vox").string()}, {"SDL_AUDIODRIVER=dummy"});
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.output, "");
  EXPECT_GE(took.count(), 0.45);
}

}  // namespace
