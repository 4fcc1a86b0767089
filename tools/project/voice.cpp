/*
 * Makes the narrator's voice data: SpeakWords has espeak-ng synthesise the words, gathers the
 * samples through a callback, brings them to the narrator's rate and encodes them, while Chime
 * computes its notes directly. The library and the pointer its callback writes through are shared
 * by the whole process, so CanSpeak and SpeakWords hold one mutex while they use them. Without
 * espeak-ng, CanSpeak says no and SpeakWords throws.
 */
#include "project/voice.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "files/vox.h"

#ifdef DV_HAVE_ESPEAK
#include <espeak-ng/speak_lib.h>
#endif

namespace project {

std::vector<std::int16_t> ToNarratorRate(const std::vector<std::int16_t>& samples, int rate) {
  std::vector<double> out;
  const double step = double(rate) / files::kVoxRate;
  const std::size_t count = std::size_t(double(samples.size()) / step);
  out.reserve(count);
  double peak = 0;
  for (std::size_t n = 0; n < count; ++n) {
    // From 22050 Hz to 8000 Hz the step is 2.75625, so output 0 averages inputs 0 and 1, and
    // output 1 averages inputs 2 to 4. The from + 1 keeps a window from being empty when the step
    // is below 1.
    const std::size_t from = std::size_t(double(n) * step);
    const std::size_t to =
        std::min(samples.size(), std::max(from + 1, std::size_t(double(n + 1) * step)));
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += samples[i];
    out.push_back(sum / double(to - from));
    peak = std::max(peak, std::abs(out.back()));
  }
  // The peak is scaled to about 29204, so a peak of 14602 doubles everything. Silence keeps a gain
  // of 1, which avoids dividing by zero.
  const double gain = peak > 0 ? 32767 * std::pow(10.0, -1 / 20.0) / peak : 1;
  std::vector<std::int16_t> scaled;
  scaled.reserve(out.size());
  for (double v : out) scaled.push_back(std::int16_t(std::lround(v * gain)));
  return scaled;
}

std::vector<std::uint8_t> Chime() {
  constexpr double kNotes[] = {1046.5, 1318.5, 1568.0};
  std::vector<std::int16_t> samples(std::size_t(files::kVoxRate * 0.9));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / files::kVoxRate;
    double v = 0;
    for (int n = 0; n < 3; ++n) {
      const double start = n * 0.12;
      if (t < start) continue;
      const double u = t - start;
      // Each note starts 0.12 s after the one before, rises over 5 ms to avoid a click, then
      // fades. Three notes sum to at most 3, and 3 * 9000 = 27000 fits 16 bits.
      v += std::sin(2 * M_PI * kNotes[n] * u) * std::exp(-u * 5) * std::min(1.0, u * 200);
    }
    samples[i] = std::int16_t(std::lround(v * 9000));
  }
  return files::EncodeVox(samples);
}

#ifdef DV_HAVE_ESPEAK

namespace {

// The library speaks through one callback for the whole process.
std::mutex speaking;
// Points at SpeakWords' local vector during synthesis and is null otherwise, when collect discards
// what it gets.
std::vector<std::int16_t>* heard = nullptr;

int collect(short* wav, int count, espeak_EVENT*) {
  if (wav && heard) heard->insert(heard->end(), wav, wav + count);
  return 0;
}

int libraryRate() {
  // Runs once per process, so a failed start is remembered and not tried again. Callers hold the
  // mutex.
  static const int rate = [] {
    const int r =
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (r > 0) {
      espeak_SetSynthCallback(collect);
      espeak_SetVoiceByName("en-us+f3");
      espeak_SetParameter(espeakRATE, 150, 0);
    }
    return r;
  }();
  return rate;
}

}  // namespace

bool CanSpeak() {
  std::lock_guard lock(speaking);
  return libraryRate() > 0;
}

std::vector<std::uint8_t> SpeakWords(const std::string& words) {
  std::lock_guard lock(speaking);
  const int rate = libraryRate();
  if (rate <= 0)
    throw VoiceError("the espeak-ng library cannot start (is espeak-ng-data installed?)");
  std::vector<std::int16_t> samples;
  heard = &samples;
  const espeak_ERROR status = espeak_Synth(words.c_str(), words.size() + 1, 0, POS_CHARACTER, 0,
                                           espeakCHARS_UTF8, nullptr, nullptr);
  // Waits for the synthesis to end, so that heard can be cleared before samples goes away.
  espeak_Synchronize();
  heard = nullptr;
  if (status != EE_OK) throw VoiceError("the espeak-ng library could not speak the words");
  return files::EncodeVox(ToNarratorRate(samples, rate));
}

#else

bool CanSpeak() {
  return false;
}

std::vector<std::uint8_t> SpeakWords(const std::string&) {
  throw VoiceError("this dvscript was built without the espeak-ng library, which speaks the words");
}

#endif

}  // namespace project
