// The speaker as the front-ends play it: the square wave on the machine's clock, WAV
// recordings, and names that never overwrite a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <thread>

#include "files/files.h"
#include "host/audio/speaker_audio.h"
#include "host/common/capture_files.h"
#include "host/common/speaker_wave.h"
#include "host/common/wav_writer.h"
#include "runtime/fonts.h"
#include "support/sample_by_sample_wave.h"
#include "support/support.h"

namespace {

using host::SquareWave;

std::uint64_t Cycles(double seconds) {
  return std::uint64_t(std::llround(seconds * pc::kPitHz));
}

pc::Sound Tone(std::uint64_t start, std::uint64_t length, double hz) {
  pc::Sound s;
  s.start = start;
  s.length = length;
  s.hz = hz;
  return s;
}

// A timeline of notes and rests back to back, as the queue plays a tune.
std::vector<pc::Sound> Tune(std::initializer_list<std::pair<double, double>> notes) {
  std::vector<pc::Sound> t;
  std::uint64_t at = 0;
  for (auto [hz, seconds] : notes) {
    t.push_back(Tone(at, Cycles(seconds), hz));
    at += Cycles(seconds);
  }
  return t;
}

int SignChanges(const std::vector<float>& v, std::size_t from, std::size_t to) {
  int changes = 0;
  float last = 0;
  for (std::size_t i = from; i < to; ++i) {
    if (v[i] == 0) continue;
    if (last != 0 && (v[i] > 0) != (last > 0)) ++changes;
    last = v[i];
  }
  return changes;
}

TEST(SquareWave, SamplesSitOnTheMachinesClockWithoutDrift) {
  SquareWave wave;
  // Ten hours of machine time: the sample count is exact, not rounded piece by piece.
  const std::uint64_t tenHours = 36000ull * pc::kPitHz;
  EXPECT_EQ(wave.samplesDueBy(tenHours), 36000ull * 44100);
  EXPECT_EQ(wave.samplesDueBy(pc::kPitHz - 1), 44099u);
  EXPECT_DOUBLE_EQ(wave.cycleOfSample(44100), double(pc::kPitHz));

  // Rendered in many small pieces, a long silence yields exactly the samples due.
  std::vector<float> out;
  std::vector<pc::Sound> none;
  std::uint64_t now = 0;
  for (int i = 0; i < 20000; ++i) {
    now += 65536 + std::uint64_t(i % 7);  // a tick and a little, never a whole sample
    wave.render(none, now, 1.0f, out);
  }
  EXPECT_EQ(out.size(), wave.samplesDueBy(now));
}

TEST(SquareWave, PlaysTheFrequencyOfEachToneAndSilenceForRests) {
  // 441 Hz has a period of exactly 100 samples: 882 sign changes in a second.
  SquareWave wave;
  std::vector<float> out;
  const auto timeline = Tune({{441, 1.0}, {0, 0.5}, {882, 1.0}});
  wave.render(timeline, Cycles(2.5), 1.0f, out);
  ASSERT_EQ(out.size(), 110250u);
  EXPECT_NEAR(SignChanges(out, 0, 44100), 882, 1);
  for (std::size_t i = 44101; i < 66149; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_NEAR(SignChanges(out, 66150, 110250), 1764, 1);
  // A square wave has no offset: a whole number of periods sums to nothing.
  EXPECT_NEAR(std::accumulate(out.begin(), out.begin() + 44100, 0.0), 0.0, 1.0);
  // Full swing between the edges.
  EXPECT_FLOAT_EQ(out[25], 1.0f);
  EXPECT_FLOAT_EQ(out[75], -1.0f);
}

TEST(SquareWave, CarriesThePhaseAcrossNotes) {
  // The same tone split into notes of odd lengths sounds exactly like one long note: the wave
  // never restarts at a note boundary.
  std::vector<pc::Sound> split;
  std::uint64_t at = 0;
  for (std::uint64_t len : {12345u, 6789u, 40000u, 1u, 99999u}) {
    split.push_back(Tone(at, len, 523.0));
    at += len;
  }
  const std::vector<pc::Sound> whole = {Tone(0, at, 523.0)};
  SquareWave a, b;
  std::vector<float> outSplit, outWhole;
  a.render(split, at, 1.0f, outSplit);
  b.render(whole, at, 1.0f, outWhole);
  ASSERT_EQ(outSplit.size(), outWhole.size());
  for (std::size_t i = 0; i < outSplit.size(); ++i)
    ASSERT_NEAR(outSplit[i], outWhole[i], 1e-5) << i;
}

TEST(SquareWave, RendersTheSameWhateverThePiecesItIsAskedFor) {
  std::mt19937 rng(7);
  std::vector<pc::Sound> timeline;
  std::uint64_t at = 1000;
  for (int i = 0; i < 300; ++i) {
    const std::uint64_t len = 2000 + rng() % 60000;
    const double hz = (i % 3 == 2) ? 0.0 : 100.0 + double(rng() % 5000);
    timeline.push_back(Tone(at, len, hz));
    at += len + (i % 10 == 0 ? 30000 : 0);  // now and then a gap with nothing queued
  }
  SquareWave once, pieces;
  std::vector<float> a, b;
  once.render(timeline, at, 0.5f, a);
  std::uint64_t now = 0;
  while (now < at) {
    now = std::min(at, now + 1 + rng() % 90000);
    pieces.render(timeline, now, 0.5f, b);
  }
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-5) << i;
}

// Timelines whose edges fall everywhere a shortcut could go wrong.
struct WaveCase {
  const char* name;
  std::vector<pc::Sound> timeline;
};

std::vector<WaveCase> WaveCases() {
  // Sample 22050 starts at cycle 596591 exactly: the first sample boundary on a whole cycle.
  constexpr std::uint64_t kOnBoundary = 596591;
  std::vector<WaveCase> cases = {
      {"notes back to back, edges inside samples",
       {Tone(100, 12345, 523.0), Tone(12445, 6789, 659.3), Tone(19234, 40001, 784.0)}},
      {"edges on sample boundaries",
       {Tone(0, kOnBoundary, 441.0), Tone(kOnBoundary, kOnBoundary, 882.0)}},
      {"notes shorter than a sample, several in one",
       {Tone(1000, 5, 440.0), Tone(1005, 9, 1200.0), Tone(1014, 3, 300.0),
        Tone(1017, 50000, 440.0)}},
      {"rests and gaps between notes",
       {Tone(0, 30000, 440.0), Tone(30000, 20000, 0.0), Tone(50000, 30000, 660.0),
        Tone(150000, 30000, 220.0)}},
      {"edges within a sample at a high pitch, and a low one",
       {Tone(77, 90000, 30000.0), Tone(90077, 90000, 37.0)}},
      {"a note cut short, the next later, one of no length",
       {Tone(500, 1234, 440.0), Tone(5000, 0, 880.0), Tone(5000, 77777, 987.8)}},
      // Samples wholly in one half of a period are written as the level itself only where a
      // sample's step of phase is large enough for that to be exact: 0.00001 Hz is far below
      // that, 0.05 Hz just above it. The first tone leaves the phase at about 0.3 turns.
      {"very low pitches, below and above where a sample's level is taken as it is",
       {Tone(0, 27931, 440.0), Tone(27931, 400000, 0.00001), Tone(427931, 400000, 0.05),
        Tone(827931, 200000, 18.2)}},
  };
  std::mt19937 rng(11);
  WaveCase mixed{"a long mixed tune", {}};
  std::uint64_t at = 333;
  for (int i = 0; i < 200; ++i) {
    const std::uint64_t len = 1 + rng() % 40000;
    const double hz = i % 4 == 3 ? 0.0 : 37.0 + double(rng() % 20000) + double(rng() % 1000) / 7;
    mixed.timeline.push_back(Tone(at, len, hz));
    at += len + (i % 9 == 0 ? rng() % 5000 : 0);
  }
  cases.push_back(mixed);
  return cases;
}

TEST(SquareWave, EverySampleIsTheSameToTheBitAsWorkedOutSampleBySample) {
  for (const WaveCase& c : WaveCases()) {
    SCOPED_TRACE(c.name);
    const std::uint64_t until = host::TimelineEnd(c.timeline) + 1000;
    dvtest::SampleBySampleWave plain;
    std::vector<float> expected;
    plain.render(c.timeline, until, 0.4f, expected);
    // In one go; in pieces that end anywhere (inside a tone, between two edges); and in
    // pieces whose silent start is moved over, not rendered (as a recording writes it).
    SquareWave once, pieces, skipping;
    std::vector<float> whole, inPieces, skipped;
    once.render(c.timeline, until, 0.4f, whole);
    std::mt19937 rng(3);
    for (std::uint64_t now = 0; now < until;) {
      now = std::min(until, now + 1 + rng() % 3000);
      pieces.render(c.timeline, now, 0.4f, inPieces);
      skipped.insert(skipped.end(), skipping.skipSilence(c.timeline, now), 0.0f);
      skipping.render(c.timeline, now, 0.4f, skipped);
    }
    for (const auto& [how, got] : {std::pair{"in one go", &whole},
                                   {"in pieces", &inPieces},
                                   {"moving over silences", &skipped}}) {
      SCOPED_TRACE(how);
      ASSERT_EQ(got->size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>((*got)[i]),
                  std::bit_cast<std::uint32_t>(expected[i]))
            << "sample " << i << ": " << (*got)[i] << " instead of " << expected[i];
      }
    }
    // As 16-bit PCM, in one go and in pieces: each sample the PCM of the float.
    SquareWave pcmOnce, pcmPieces;
    std::vector<std::int16_t> pcm, pcmInPieces;
    pcmOnce.renderPcm16(c.timeline, until, 0.4f, pcm);
    for (std::uint64_t now = 0; now < until;) {
      now = std::min(until, now + 1 + rng() % 3000);
      pcmPieces.renderPcm16(c.timeline, now, 0.4f, pcmInPieces);
    }
    ASSERT_EQ(pcm.size(), expected.size());
    ASSERT_EQ(pcmInPieces, pcm);
    for (std::size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(pcm[i], host::Pcm16(expected[i])) << "sample " << i;
  }
}

TEST(SquareWave, WaitsForTheQueueWhenAToneHasRunOutAndMoreIsWaiting) {
  pc::Speaker speaker;
  speaker.enqueue(440, 1000, 0);
  speaker.enqueue(660, 1000, 0);
  // The first tone ended at 1000, but the speaker has not been advanced to start the next:
  // what sounds after 1000 is not known yet.
  EXPECT_EQ(SquareWave::settledCycle(speaker, 5000), 1000u);
  speaker.advance(5000);
  EXPECT_EQ(SquareWave::settledCycle(speaker, 5000), 5000u);  // idle: silence is certain
  pc::Speaker playing;
  playing.enqueue(440, 100000, 0);
  EXPECT_EQ(SquareWave::settledCycle(playing, 5000), 5000u);
}

// A wave that follows the speaker renders what it would from the whole timeline, while the
// speaker holds only the few entries still to be rendered, however many have sounded; one that
// only skips (a front-end without sound) holds no more.
TEST(SquareWave, FollowingTheSpeakerItRendersTheSameAndTheSpeakerHoldsOnlyWhatIsStillDue) {
  pc::Speaker followed, whole;
  const pc::TimelineMark all = whole.markTimeline();
  SquareWave reading, fromWhole, skipping;
  reading.follow(followed);
  std::vector<float> got, want;
  std::mt19937 rng(5);
  std::uint64_t now = 0;
  std::size_t mostHeld = 0;
  for (int step = 0; step < 3000; ++step) {
    const double hz = rng() % 4 == 0 ? 0.0 : 200.0 + double(rng() % 2000);
    const std::uint64_t length = 200 + rng() % 3000;
    for (pc::Speaker* s : {&followed, &whole}) s->enqueue(hz, length, now);
    now += rng() % 2500;
    for (pc::Speaker* s : {&followed, &whole}) s->advance(now);
    if (step % 7 == 0) {
      reading.render(followed.timeline(), SquareWave::settledCycle(followed, now), 1.0f, got);
      fromWhole.render(whole.timeline(), SquareWave::settledCycle(whole, now), 1.0f, want);
    }
    mostHeld = std::max(mostHeld, followed.timeline().size() - followed.timeline().first());
  }
  EXPECT_EQ(whole.timeline().size(), followed.timeline().size());
  EXPECT_GT(whole.timeline().size(), 2000u);
  EXPECT_EQ(whole.timeline().first(), 0u);
  EXPECT_LT(mostHeld, 60u) << "a reader holds what it has not rendered yet, not the show";
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);

  pc::Speaker quiet;
  skipping.follow(quiet);
  now = 0;
  for (int step = 0; step < 1000; ++step) {
    quiet.enqueue(440, 100, now);
    now += 100;
    quiet.advance(now);
    skipping.skip(quiet.timeline(), now);
  }
  EXPECT_LE(quiet.timeline().size() - quiet.timeline().first(), 2u);
}

TEST(NumberedFiles, TakeTheFirstFreeNumberAndNeverTouchAnExistingFile) {
  dvtest::TempDir dir;
  dvtest::WriteFile(dir / "dvdemo-0001.png", "keep me");
  dvtest::WriteFile(dir / "dvdemo-0003.png", "and me");
  EXPECT_EQ(host::ReserveNumberedFile(dir.path(), "dvdemo", ".png"), dir / "dvdemo-0002.png");
  EXPECT_EQ(host::ReserveNumberedFile(dir.path(), "dvdemo", ".png"), dir / "dvdemo-0004.png");
  EXPECT_EQ(host::ReserveNumberedFile(dir.path(), "dvdemo", ".wav"), dir / "dvdemo-0001.wav");
  EXPECT_EQ(dvtest::ReadFile(dir / "dvdemo-0001.png"), "keep me");
  EXPECT_EQ(dvtest::ReadFile(dir / "dvdemo-0003.png"), "and me");
  EXPECT_THROW(host::ReserveNumberedFile(dir / "missing", "dvdemo", ".png"), std::runtime_error);
}

std::uint32_t Le32(const std::string& s, std::size_t at) {
  return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(s[at + 2])) << 16 |
         std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}

TEST(SpeakerRecording, WritesTheSpeakersSoundOnTheMachinesClockToANumberedWav) {
  dvtest::TempDir dir;
  pc::Machine machine(pc::AdapterKind::Cga, runtime::LoadPcFonts(), 0);
  host::AudioSettings muted;
  muted.mute = true;  // no device: the recording is all there is
  host::SpeakerAudio audio(muted);
  ASSERT_FALSE(audio.hasDevice());

  machine.clock.advanceTo(Cycles(0.5));
  audio.update(machine);  // before the recording: not in it
  const auto path = audio.startRecording(dir.path());
  EXPECT_EQ(path, dir / "dvdemo-0001.wav");
  machine.speaker.enqueue(441, Cycles(1.0), machine.clock.cycles());
  for (int tick = 0; tick < 40; ++tick) {  // two seconds, a tick at a time
    machine.clock.advanceTicks(1);
    machine.speaker.advance(machine.clock.cycles());
    audio.update(machine);
  }
  const std::uint64_t end = machine.clock.cycles();
  EXPECT_EQ(audio.stopRecording(), path);

  const std::string wav = dvtest::ReadFile(path);
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(wav, 24), 44100u);
  const std::uint32_t dataBytes = Le32(wav, 40);
  EXPECT_EQ(Le32(wav, 4), 36 + dataBytes);
  EXPECT_EQ(wav.size(), 44 + dataBytes);
  SquareWave clock;
  EXPECT_EQ(dataBytes / 2, clock.samplesDueBy(end) - clock.samplesDueBy(Cycles(0.5)));
  // The tone fills the first second of the recording, then silence.
  std::vector<float> samples;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
    samples.push_back(float(std::int16_t(std::uint8_t(wav[i]) | std::uint8_t(wav[i + 1]) << 8)));
  }
  EXPECT_NEAR(SignChanges(samples, 0, 44100), 882, 2);
  for (std::size_t i = 44200; i < samples.size(); ++i) ASSERT_EQ(samples[i], 0.0f) << i;
}

// SDL's disk driver, playing in real time into `file`, for as long as the object lives; the
// other tests of this program play to SDL's dummy driver, as they did before.
struct DiskDriver {
  explicit DiskDriver(const std::filesystem::path& file) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  }
  ~DiskDriver() { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

// The 16-bit samples the disk driver played.
std::vector<float> DeviceSamples(const std::filesystem::path& file) {
  const std::string raw = dvtest::ReadFile(file);
  std::vector<float> samples;
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    samples.push_back(float(std::int16_t(std::uint8_t(raw[i]) | std::uint8_t(raw[i + 1]) << 8)));
  }
  return samples;
}

// The sounds among `samples`: [first, last] of each run of nonzero samples, samples closer than
// a millisecond belonging to the same sound (a wave's mean may be 0).
std::vector<std::pair<std::size_t, std::size_t>> Sounds(const std::vector<float>& samples) {
  std::vector<std::pair<std::size_t, std::size_t>> sounds;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    if (!sounds.empty() && i - sounds.back().second < 44) {
      sounds.back().second = i;
    } else {
      sounds.push_back({i, i});
    }
  }
  return sounds;
}

// The show's clock kept in step with real time (the device's), as a front-end keeps it: each
// tick waits for its own deadline, a tick of real time after the one before, so a late wake
// is made up at the next tick instead of holding every later tick back with it (a show's
// clock that falls behind the device empties the ring during a note).
class RealTime {
 public:
  RealTime(pc::Machine& machine, host::SpeakerAudio& audio) : machine_(machine), audio_(audio) {}
  // `n` ticks, each at its deadline unless `wait` is false (a tick taken at once moves no
  // deadline: the show's clock is then a tick ahead), the device given the speaker's sound
  // after each.
  void ticks(int n, bool wait = true) {
    for (int i = 0; i < n; ++i) {
      if (wait) {
        next_ += std::chrono::microseconds(54925);
        std::this_thread::sleep_until(next_);
      }
      machine_.clock.advanceTicks(1);
      machine_.speaker.advance(machine_.clock.cycles());
      audio_.update(machine_);
    }
  }

 private:
  pc::Machine& machine_;
  host::SpeakerAudio& audio_;
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now();
};

// The device takes sound only while there is some to play: it stays paused until the first
// note, plays on through the tune and the ring's last samples, is paused again once the show
// is quiet, and starts again with the next note, which it plays whole. SDL's disk driver plays
// in real time into a file: everything the device sounded, silence included.
TEST(SpeakerDevice, PlaysOnlyWhileThereIsSoundAndEveryNoteWhole) {
  dvtest::TempDir dir;
  const auto output = dir / "device.raw";
  DiskDriver disk(output);
  pc::Machine machine(pc::AdapterKind::Cga, runtime::LoadPcFonts(), 0);
  std::vector<bool> playing;  // after each note starts, and once the show is quiet again
  {
    host::SpeakerAudio audio(host::AudioSettings{});
    if (!audio.hasDevice()) GTEST_SKIP() << "SDL's disk audio driver opens no device";
    RealTime realTime(machine, audio);
    const auto tick = [&] { realTime.ticks(1, false); };
    const auto ticks = [&](int n) { realTime.ticks(n); };
    ticks(10);
    playing.push_back(audio.playing());
    for (int note = 0; note < 2; ++note) {
      machine.speaker.enqueue(441, Cycles(0.2), machine.clock.cycles());
      tick();
      playing.push_back(audio.playing());
      ticks(8);  // the note
      // The ring's last samples, played out in a few tenths of a second (two at the most).
      for (int i = 0; i < 40 && audio.playing(); ++i) ticks(1);
      playing.push_back(audio.playing());
    }
  }
  EXPECT_EQ(playing, (std::vector<bool>{false, true, false, true, false}));

  // Both notes, each whole: 0.2 s of 441 Hz without a gap, and silence around them.
  const std::vector<float> samples = DeviceSamples(output);
  const std::vector<std::pair<std::size_t, std::size_t>> sounds = Sounds(samples);
  ASSERT_EQ(sounds.size(), 2u);
  for (const auto& [first, last] : sounds) {
    EXPECT_NEAR(double(last - first + 1), 8820, 2);
    EXPECT_NEAR(SignChanges(samples, first, last + 1), 176, 2);
  }
}

// The threads of this program.
std::size_t ThreadCount() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// The threads of this program, other than the calling one, that would take one of the signals
// that end the show (those must reach the show's thread, whose handler knows what to end).
std::vector<std::string> ThreadsTakingEndingSignals() {
  std::vector<std::string> taking;
  const std::string self = std::to_string(::gettid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    const std::string id = entry.path().filename().string();
    if (id == self) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigBlk:", 0) != 0) continue;
      const std::uint64_t blocked = std::stoull(line.substr(7), nullptr, 16);
      for (int sig : files::kEndingSignals)
        if (!(blocked & (std::uint64_t(1) << (sig - 1)))) taking.push_back(id);
    }
  }
  return taking;
}

// A device paused for a second is closed, and its thread ends with it (a paused device's
// thread still wakes for every buffer); the next note opens it again and plays whole. SDL's
// disk driver starts its file anew when it is opened: after the note the file holds it. The
// device's thread, first and opened again, leaves the ending signals to the show's thread.
TEST(SpeakerDevice, ADeviceLeftPausedIsClosedAndOpenedAgainForTheNextNote) {
  dvtest::TempDir dir;
  const auto output = dir / "device.raw";
  DiskDriver disk(output);
  pc::Machine machine(pc::AdapterKind::Cga, runtime::LoadPcFonts(), 0);
  {
    host::SpeakerAudio audio(host::AudioSettings{});
    if (!audio.hasDevice()) GTEST_SKIP() << "SDL's disk audio driver opens no device";
    const std::size_t withDevice = ThreadCount();
    EXPECT_EQ(ThreadsTakingEndingSignals(), std::vector<std::string>{});
    RealTime realTime(machine, audio);
    const auto ticks = [&](int n) { realTime.ticks(n); };
    ticks(12);  // two thirds of a second: still open
    EXPECT_TRUE(audio.deviceOpen());
    ticks(8);  // past a second
    EXPECT_FALSE(audio.deviceOpen());
    EXPECT_TRUE(audio.hasDevice());
    EXPECT_EQ(ThreadCount(), withDevice - 1);

    machine.speaker.enqueue(441, Cycles(0.2), machine.clock.cycles());
    ticks(1);
    EXPECT_TRUE(audio.deviceOpen());
    EXPECT_TRUE(audio.playing());
    EXPECT_EQ(ThreadCount(), withDevice);
    EXPECT_EQ(ThreadsTakingEndingSignals(), std::vector<std::string>{});
    ticks(8);  // the note
    for (int i = 0; i < 40 && audio.playing(); ++i) ticks(1);
    EXPECT_FALSE(audio.playing());
    EXPECT_TRUE(audio.deviceOpen());  // paused, not yet closed
    ticks(20);
    EXPECT_FALSE(audio.deviceOpen());
  }
  const std::vector<float> samples = DeviceSamples(output);
  std::size_t first = samples.size(), last = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    first = std::min(first, i);
    last = i;
  }
  ASSERT_LT(first, samples.size());
  EXPECT_NEAR(double(last - first + 1), 8820, 2);
  EXPECT_NEAR(SignChanges(samples, first, last + 1), 176, 2);
}

// Speech is mixed into the speaker's own device: it plays while the show's clock is held for
// it (no note sounding, the device started for it alone) and is paused once it is heard out;
// said over a note, the two are heard together, the voice at the device's rate whatever its
// own.
TEST(SpeakerDevice, SpeechIsMixedIntoTheSameDeviceAndPlaysWhileTheClockIsHeld) {
  dvtest::TempDir dir;
  const auto output = dir / "device.raw";
  DiskDriver disk(output);
  pc::Machine machine(pc::AdapterKind::Cga, runtime::LoadPcFonts(), 0);
  // A "voice": 0.4 s of 1 kHz at 22050 samples a second, a third of full scale.
  std::vector<std::int16_t> voice(8820);
  for (std::size_t i = 0; i < voice.size(); ++i)
    voice[i] = std::int16_t(std::lround(10000 * std::sin(2 * M_PI * 1000 * double(i) / 22050)));
  bool playingForSpeech = false, pausedAfter = false, heardOut = false;
  {
    host::SpeakerAudio audio(host::AudioSettings{});
    if (!audio.hasDevice()) GTEST_SKIP() << "SDL's disk audio driver opens no device";
    audio.say(voice, 22050);
    playingForSpeech = audio.playing() && audio.speechLeft() > 17000;
    // The show's clock stands still while the speech is said: the device is given updates at
    // the same moment of the machine, as a held clock gives them.
    for (int i = 0; i < 60 && audio.speechLeft() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      audio.update(machine);
    }
    heardOut = audio.speechLeft() == 0;
    audio.update(machine);
    pausedAfter = !audio.playing();

    RealTime realTime(machine, audio);
    realTime.ticks(4);
    machine.speaker.enqueue(441, Cycles(0.2), machine.clock.cycles());
    realTime.ticks(1, false);
    audio.say(voice, 22050);
    realTime.ticks(10);
    for (int i = 0; i < 40 && audio.playing(); ++i) realTime.ticks(1);
  }
  EXPECT_TRUE(playingForSpeech) << "the speech starts the device, at 44.1 kHz";
  EXPECT_TRUE(heardOut);
  EXPECT_TRUE(pausedAfter) << "the device is paused once the speech is heard out";

  const std::vector<float> samples = DeviceSamples(output);
  const std::vector<std::pair<std::size_t, std::size_t>> sounds = Sounds(samples);
  ASSERT_EQ(sounds.size(), 2u);
  // The speech alone: 0.4 s of 1 kHz at the device's rate, never louder than itself.
  const auto [first, last] = sounds[0];
  EXPECT_NEAR(double(last - first + 1), 17640, 60);
  EXPECT_NEAR(SignChanges(samples, first, last + 1), 800, 4);
  const auto loudest = [&](std::size_t from, std::size_t to) {
    float m = 0;
    for (std::size_t i = from; i <= to; ++i) m = std::max(m, std::abs(samples[i]));
    return m;
  };
  EXPECT_LE(loudest(first, last), 10001);
  // Over the note (0.4 of full scale, 13107) the two add up.
  EXPECT_GT(loudest(sounds[1].first, sounds[1].second), 13107 + 8000);
}

TEST(SpeakerRecording, ARecordingCutShortIsStillAValidFile) {
  dvtest::TempDir dir;
  const auto path = dir / "cut.wav";
  {
    host::WavWriter writer(path, 44100);
    std::vector<float> s(1000, 0.25f);
    writer.write(s.data(), s.size());
  }  // never closed by hand
  const std::string wav = dvtest::ReadFile(path);
  EXPECT_EQ(Le32(wav, 40), 2000u);
  EXPECT_EQ(wav.size(), 2044u);
}

// 16-bit samples go to the file as they are, little-endian, silences among them (short, long,
// given as zeros or by writeSilence, inside a block of the file or across several) included;
// the file keeps no room for a long silence.
TEST(SpeakerRecording, PcmSamplesAndTheirSilencesReadBackAsGiven) {
  dvtest::TempDir dir;
  const auto path = dir / "pcm.wav";
  std::vector<std::int16_t> first, second, third;
  for (int i = 0; i < 3000; ++i) first.push_back(std::int16_t(i % 2 ? -13107 : 13107));
  first.insert(first.end(), 5000, 0);  // a long silence inside a block
  first.push_back(1);
  first.insert(first.end(), 10, 0);  // a short one
  first.push_back(-2);
  second.insert(second.end(), 9000, 0);  // one at a block's start, after the writeSilence
  second.push_back(std::int16_t(-32767));
  second.insert(second.end(), 4100, 0);  // and at its end
  // Sound across the edges of the file's blocks, with a silence of several blocks inside.
  for (int i = 0; i < 200000; ++i) third.push_back(std::int16_t(i % 7 == 0 ? 0 : i % 3000 - 1500));
  third.insert(third.end(), 700000, 0);
  third.push_back(5);
  const std::vector<float> loud(70000, 0.5f);  // floats across a block's edge
  {
    host::WavWriter writer(path, 44100);
    writer.write(first.data(), first.size());
    writer.writeSilence(7000);
    writer.write(second.data(), second.size());
    writer.write(third.data(), third.size());
    writer.writeSilence(1000000);
    writer.write(loud.data(), loud.size());
    writer.writeSilence(300000);  // the end
    writer.close();
  }
  std::vector<std::int16_t> all = first;
  all.insert(all.end(), 7000, 0);
  all.insert(all.end(), second.begin(), second.end());
  all.insert(all.end(), third.begin(), third.end());
  all.insert(all.end(), 1000000, 0);
  all.insert(all.end(), loud.size(), host::Pcm16(0.5f));
  all.insert(all.end(), 300000, 0);
  const std::string wav = dvtest::ReadFile(path);
  ASSERT_EQ(wav.size(), 44 + 2 * all.size());
  EXPECT_EQ(Le32(wav, 40), 2 * all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto at = 44 + 2 * i;
    ASSERT_EQ(std::int16_t(std::uint8_t(wav[at]) | std::uint8_t(wav[at + 1]) << 8), all[i]) << i;
  }
  // About 4 MB of the file's 4.6 MB are silence in runs long enough to leave whole pages out.
  const auto roomTaken = [](const std::filesystem::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0);
    return std::uint64_t(st.st_blocks) * 512;
  };
  const auto probe = dir / "probe";
  { std::ofstream(probe) << "x"; }
  std::filesystem::resize_file(probe, 8 << 20);
  if (roomTaken(probe) >= 8 << 20) GTEST_SKIP() << "the file system keeps no holes";
  EXPECT_LT(roomTaken(path), 1000000u);
}

// speaker.wav written while the show goes on, a few tenths of a second at a time as the
// timeline settles (entries queued, a note cut short by silence, gaps with nothing queued),
// holds the very bytes of the file written from the whole timeline at the end.
TEST(SpeakerRecording, SoundWrittenAsItSettlesIsTheSoundWrittenAtTheEnd) {
  dvtest::TempDir dir;
  pc::Speaker speaker;
  const pc::TimelineMark wholeSound = speaker.markTimeline();
  host::SpeakerWavWriter asItGoes(dir / "as-it-goes.wav");
  std::mt19937 rng(21);
  std::uint64_t now = 0;
  for (int step = 0; step < 400; ++step) {
    now += rng() % 30000;
    switch (rng() % 6) {
      case 0:
        speaker.silence(now);  // cuts the sounding note short
        break;
      case 1:
        now += 200000;  // a while with nothing queued
        speaker.advance(now);
        break;
      default:
        speaker.enqueue(rng() % 5 == 0 ? 0.0 : 100.0 + double(rng() % 3000), 1 + rng() % 40000,
                        now);
    }
    asItGoes.writeUntil(speaker.timeline(), SquareWave::settledCycle(speaker, now));
  }
  // Long after the last note: the file still ends where the timeline does.
  now += 10 * pc::kPitHz;
  speaker.advance(now);
  asItGoes.writeUntil(speaker.timeline(), SquareWave::settledCycle(speaker, now));
  asItGoes.finish(speaker.timeline());
  host::SpeakerWavWriter(dir / "at-the-end.wav").finish(speaker.timeline());
  const std::string wav = dvtest::ReadFile(dir / "as-it-goes.wav");
  EXPECT_GT(wav.size(), 44u + 2 * 44100);
  EXPECT_TRUE(wav == dvtest::ReadFile(dir / "at-the-end.wav"));
  // One that cannot be made still moves on through the timeline as one that writes does, so
  // that the entries it has passed can be forgotten, and says at the end why there is no file.
  {
    host::SpeakerWavWriter nowhere(dir / "missing" / "speaker.wav"), writing(dir / "w.wav");
    nowhere.writeUntil(speaker.timeline(), now);
    writing.writeUntil(speaker.timeline(), now);
    EXPECT_GT(writing.firstNeeded(), 0u);
    EXPECT_EQ(nowhere.firstNeeded(), writing.firstNeeded());
    EXPECT_THROW(nowhere.finish(speaker.timeline()), files::FileError);
  }
  // One never finished (a run that did not end) leaves no file.
  {
    host::SpeakerWavWriter unfinished(dir / "unfinished.wav");
    unfinished.writeUntil(speaker.timeline(), now);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

}  // namespace
