#pragma once
// Decoder and encoder for .vox voice files (the narrator plays them; an export mixes them into
// its sound; the project build makes them): OKI / Dialogic 4-bit ADPCM, mono, 12-bit samples,
// no header.
// Each byte holds two samples, the high nibble first. The decoder starts from silence at the
// smallest step, as every encoder of the format does.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace files {

// The sample rate .vox files are recorded at.
inline constexpr int kVoxRate = 8000;

class VoxDecoder {
 public:
  // The 49 step sizes of the format, in 12-bit sample units.
  static constexpr std::array<int, 49> kSteps = {
      16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,   45,   50,   55,   60,  66,  73,
      80,  88,  97,  107, 118, 130, 143, 157, 173, 190, 209,  230,  253,  279,  307, 337, 371,
      408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};
  // How the step index moves after a code of magnitude 0 to 7.
  static constexpr std::array<int, 8> kIndexChange = {-1, -1, -1, -1, 2, 4, 6, 8};

  // Decodes one 4-bit code (bit 3 the sign, bits 0-2 the magnitude) to a 12-bit sample.
  int decode12(std::uint8_t code) {
    const int step = kSteps[std::size_t(index_)];
    const int magnitude = code & 7;
    // The difference is (magnitude + 1/2) steps divided by 4, rounded down.
    const int difference = (step * (2 * magnitude + 1)) >> 3;
    sample_ += (code & 8) ? -difference : difference;
    sample_ = std::clamp(sample_, -2048, 2047);
    index_ = std::clamp(index_ + kIndexChange[std::size_t(magnitude)], 0, int(kSteps.size()) - 1);
    return sample_;
  }

  // The same sample scaled to 16 bits.
  std::int16_t decode(std::uint8_t code) { return std::int16_t(decode12(code) * 16); }

  int stepIndex() const { return index_; }

 private:
  int sample_ = 0;
  int index_ = 0;
};

// Encodes 16-bit samples into 4-bit codes, choosing for each sample the code whose decoded
// sample comes nearest; it keeps a decoder of its own, so it follows exactly what a player
// will hear.
class VoxEncoder {
 public:
  std::uint8_t encode(std::int16_t sample) {
    const int wanted = std::clamp(sample / 16, -2048, 2047);
    std::uint8_t best = 0;
    int bestError = 1 << 30;
    for (std::uint8_t code = 0; code < 16; ++code) {
      VoxDecoder trial = decoder_;
      const int error = std::abs(trial.decode12(code) - wanted);
      if (error < bestError) bestError = error, best = code;
    }
    decoder_.decode12(best);
    return best;
  }

 private:
  VoxDecoder decoder_;
};

// The bytes of a .vox file for `samples` (8 kHz, mono): two codes a byte, the first in the high
// nibble; an odd last sample is followed by the code for no change.
inline std::vector<std::uint8_t> EncodeVox(std::span<const std::int16_t> samples) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(samples.size() / 2 + 1);
  VoxEncoder encoder;
  for (std::size_t i = 0; i < samples.size(); i += 2) {
    const std::uint8_t high = encoder.encode(samples[i]);
    const std::uint8_t low = i + 1 < samples.size() ? encoder.encode(samples[i + 1]) : 0;
    bytes.push_back(std::uint8_t(high << 4 | low));
  }
  return bytes;
}

// The 16-bit samples of a whole .vox file's bytes: two per byte.
inline std::vector<std::int16_t> DecodeVox(std::span<const std::uint8_t> bytes) {
  std::vector<std::int16_t> samples;
  samples.reserve(bytes.size() * 2);
  VoxDecoder decoder;
  for (std::uint8_t byte : bytes) {
    samples.push_back(decoder.decode(std::uint8_t(byte >> 4)));
    samples.push_back(decoder.decode(std::uint8_t(byte & 0x0F)));
  }
  return samples;
}

}  // namespace files
