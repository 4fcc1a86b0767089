/*
 * Renders a list of timed speaker sounds as square-wave samples, either into memory or straight
 * into a WAV file. Both ways go through renderTo, which hands out blocks, so writing a file does
 * not need the whole sound in memory. The WAV header is written first and relies on
 * SpeakerSampleCount agreeing with the number of samples renderTo then produces.
 */
#include "host/headless/speaker_wav.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "pc/clock.h"

namespace headless {

namespace {

constexpr std::int16_t kAmplitude = 8000;

// Calls `out` with the samples of the timeline, in order, in blocks.
void renderTo(const std::vector<pc::Sound>& timeline,
              const std::function<void(const std::int16_t*, std::size_t)>& out) {
  std::vector<std::int16_t> block;
  block.reserve(4096);
  auto put = [&](std::int16_t v) {
    block.push_back(v);
    if (block.size() == block.capacity()) {
      out(block.data(), block.size());
      block.clear();
    }
  };
  // The cursor counts samples put out and never goes back: a gap before an entry is filled with
  // silence, and an entry that starts before the cursor adds only what lies beyond it.
  std::uint64_t cursor = 0;
  double phase = 0;
  for (const pc::Sound& s : timeline) {
    std::uint64_t from = SampleAtCycle(s.start);
    std::uint64_t to = SampleAtCycle(s.start + s.length);
    for (; cursor < from; ++cursor) put(0);
    // A rest is silent; so is a tone above what the sample rate can carry (it would only
    // alias into a false audible one).
    bool audible = !s.isRest() && s.hz < kWavSampleRate / 2.0;
    double step = audible ? s.hz / kWavSampleRate : 0;
    for (; cursor < to; ++cursor) {
      if (!audible) {
        put(0);
        continue;
      }
      // High for the first half of each period, low for the second. At 11025 Hz the step is 0.25,
      // giving two high samples, then two low.
      put(phase < 0.5 ? kAmplitude : std::int16_t(-kAmplitude));
      phase += step;
      phase -= std::floor(phase);
    }
  }
  if (!block.empty()) out(block.data(), block.size());
}

void putLe(std::ofstream& f, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) f.put(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::uint64_t SampleAtCycle(std::uint64_t cycles) {
  // Whole seconds and the remainder are converted apart, which keeps the products small without
  // losing precision: one and a half seconds of cycles give 44100 + 22050 = 66150.
  return cycles / pc::kPitHz * kWavSampleRate + cycles % pc::kPitHz * kWavSampleRate / pc::kPitHz;
}

std::uint64_t SpeakerSampleCount(const std::vector<pc::Sound>& timeline) {
  std::uint64_t end = 0;
  // Takes the latest end, since a long entry may outlast one listed after it.
  for (const pc::Sound& s : timeline) end = std::max(end, s.start + s.length);
  return SampleAtCycle(end);
}

std::vector<std::int16_t> RenderSpeaker(const std::vector<pc::Sound>& timeline) {
  std::vector<std::int16_t> samples;
  samples.reserve(SpeakerSampleCount(timeline));
  renderTo(timeline,
           [&](const std::int16_t* p, std::size_t n) { samples.insert(samples.end(), p, p + n); });
  return samples;
}

void WriteSpeakerWav(const std::filesystem::path& file, const std::vector<pc::Sound>& timeline) {
  std::uint64_t count = SpeakerSampleCount(timeline);
  // The 36 is what the RIFF size counts besides the samples, and the sum must fit in 32 bits:
  // about 13.5 hours of sound. Testing before the file is opened leaves an existing file
  // untouched.
  if (count * 2 > 0xFFFFFFFFull - 36) {
    throw std::runtime_error(file.string() + ": the sound is too long for a WAV file");
  }
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error(file.string() + ": cannot write");
  auto dataBytes = std::uint32_t(count * 2);
  f.write("RIFF", 4);
  putLe(f, 36 + dataBytes, 4);
  f.write("WAVEfmt ", 8);
  putLe(f, 16, 4);                  // fmt chunk size
  putLe(f, 1, 2);                   // PCM
  putLe(f, 1, 2);                   // mono
  putLe(f, kWavSampleRate, 4);      // samples a second
  putLe(f, kWavSampleRate * 2, 4);  // bytes a second
  putLe(f, 2, 2);                   // bytes a sample frame
  putLe(f, 16, 2);                  // bits a sample
  f.write("data", 4);
  putLe(f, dataBytes, 4);
  renderTo(timeline, [&](const std::int16_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) putLe(f, std::uint16_t(p[i]), 2);
  });
  // Closing flushes the last bytes, so this one test after it also catches a write that failed
  // earlier.
  f.close();
  if (!f) throw std::runtime_error(file.string() + ": cannot write");
}

}  // namespace headless
