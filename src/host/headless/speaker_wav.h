#pragma once
// The PC speaker's sound as a WAV file: 44.1 kHz, mono, 16-bit, a square wave per tone and
// silence for rests and gaps, from the machine's start to the end of the last entry.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "pc/speaker.h"

namespace headless {

inline constexpr std::uint32_t kWavSampleRate = 44100;

// The sample at which PIT cycle `cycles` falls.
std::uint64_t SampleAtCycle(std::uint64_t cycles);
// How many samples the timeline fills: up to the end of its last entry.
std::uint64_t SpeakerSampleCount(const std::vector<pc::Sound>& timeline);
// Renders the timeline. The wave's phase runs on across notes, so joined notes do not click.
std::vector<std::int16_t> RenderSpeaker(const std::vector<pc::Sound>& timeline);
// Writes the rendered timeline as a WAV file, streaming. Throws std::runtime_error when the
// file cannot be written.
void WriteSpeakerWav(const std::filesystem::path& file, const std::vector<pc::Sound>& timeline);

}  // namespace headless
