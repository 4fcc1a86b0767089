// The Narrator's .vox decoder: known codes by hand, the limits of the format, and a round
// trip through sox's own OKI ADPCM encoder and decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/vox.h"
#include "narrator_run.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using files::DecodeVox;
using files::VoxDecoder;
using narratortest::findOnPath;

int run(const fs::path& program, const std::vector<std::string>& args) {
  return narratortest::runProgram(program, args).status;
}

TEST(NarratorVox, DecodesAKnownSequenceHighNibbleFirst) {
  // Worked by hand from silence at step 16: 7 -> +30 (index 8, step 34), 7 -> +63 (index 16,
  // step 73), F -> -136 (index 24, step 157), 0 -> +19 (index 23, step 143), 8 -> -17 (index
  // 22, step 130), 0 -> +16; in 16-bit units each sample is 16 times that.
  const std::vector<std::uint8_t> bytes = {0x77, 0xF0, 0x80};
  const std::vector<std::int16_t> expected = {480, 1488, -688, -384, -656, -400};
  EXPECT_EQ(DecodeVox(bytes), expected);
}

TEST(NarratorVox, ClampsSamplesAndStepIndexAtTheLimitsOfTheFormat) {
  VoxDecoder decoder;
  int sample = 0;
  for (int i = 0; i < 200; ++i) sample = decoder.decode(7);
  EXPECT_EQ(sample, 2047 * 16);
  EXPECT_EQ(decoder.stepIndex(), 48);
  // Small codes walk the step back down to the smallest one and never below.
  for (int i = 0; i < 100; ++i) sample = decoder.decode(0);
  EXPECT_EQ(decoder.stepIndex(), 0);
  EXPECT_EQ(sample, 2047 * 16);
  for (int i = 0; i < 200; ++i) sample = decoder.decode(0xF);
  EXPECT_EQ(sample, -2048 * 16);
}

TEST(NarratorVox, EmptyFileHasNoSamples) {
  EXPECT_TRUE(DecodeVox({}).empty());
}

std::vector<std::uint8_t> readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NarratorVox, MatchesSoxOnAudioSoxEncoded) {
  const fs::path sox = findOnPath("sox");
  if (sox.empty()) GTEST_SKIP() << "sox is not installed: no encoder to round-trip against";

  // One second of a rising tone with a swell, as 16-bit mono at 8 kHz.
  constexpr int kRate = 8000;
  std::vector<std::int16_t> original(kRate);
  for (int i = 0; i < kRate; ++i) {
    const double t = double(i) / kRate;
    const double envelope = 0.2 + 0.6 * std::sin(M_PI * t);
    original[std::size_t(i)] =
        std::int16_t(20000 * envelope * std::sin(2 * M_PI * (200 * t + 400 * t * t)));
  }
  dvtest::TempDir dir;
  {
    std::ofstream out(dir / "in.raw", std::ios::binary);
    out.write(reinterpret_cast<const char*>(original.data()),
              std::streamsize(original.size() * sizeof(std::int16_t)));
  }
  const std::vector<std::string> raw = {"-t", "raw", "-r", "8000", "-e", "signed",
                                        "-b", "16",  "-c", "1",    "-L"};
  std::vector<std::string> encode = {"-D"};
  encode.insert(encode.end(), raw.begin(), raw.end());
  encode.insert(encode.end(), {(dir / "in.raw").string(), (dir / "out.vox").string()});
  ASSERT_EQ(run(sox, encode), 0);
  std::vector<std::string> decode = {"-t", "vox", "-r", "8000", (dir / "out.vox").string()};
  decode.insert(decode.end(), raw.begin(), raw.end());
  decode.push_back((dir / "back.raw").string());
  ASSERT_EQ(run(sox, decode), 0);

  const auto voxBytes = readBytes(dir / "out.vox");
  ASSERT_EQ(voxBytes.size(), original.size() / 2);
  const std::vector<std::int16_t> ours = DecodeVox(voxBytes);

  // sox's own decoding of the same file agrees with ours sample for sample (to within the
  // last 16-bit step of 12-bit audio at the very top of the range).
  const auto soxBytes = readBytes(dir / "back.raw");
  ASSERT_EQ(soxBytes.size(), ours.size() * 2);
  int worst = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const auto theirs = std::int16_t(soxBytes[2 * i] | (soxBytes[2 * i + 1] << 8));
    worst = std::max(worst, std::abs(int(theirs) - int(ours[i])));
  }
  EXPECT_LE(worst, 15);

  // And it sounds like what went in: a signal-to-noise ratio of well over 20 dB.
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    signal += double(original[i]) * original[i];
    noise += (double(original[i]) - ours[i]) * (double(original[i]) - ours[i]);
  }
  EXPECT_GT(10 * std::log10(signal / noise), 20.0);
}

}  // namespace
