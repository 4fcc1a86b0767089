// Whole headless runs of small driver programs: when scripted keys arrive, when a run is
// stopped so that it never hangs, and what a recording holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/options.h"
#include "app/page_picture.h"
#include "app/run.h"
#include "host/common/speaker_wave.h"
#include "imaging/png.h"
#include "runtime/fonts.h"
#include "runtime/runtime.h"
#include "support/support.h"

namespace {

using dvtest::RunOptions;
using dvtest::RunResult;
using dvtest::TempDir;
using runtime::Runtime;

// One PC timer tick in seconds, 65536 counts of a 1193182 Hz clock or about 0.055 s. The key tests
// allow two of them, about 0.11 s, between the moment a key is due and the moment a poll returns
// it.
constexpr double kTick = 65536.0 / 1193182.0;

// The temporary folder lasts only as long as this call, so a test that looks at files after the
// run holds its own TempDir and calls RunProgramIn itself.
RunResult runDriver(const std::function<void(Runtime&)>& program, const std::string& keys = "") {
  TempDir dir;
  RunOptions options;
  options.keys = keys;
  return dvtest::RunProgramIn(dir.path(), program, options);
}

struct TimedKey {
  std::string key;
  double t;
};

// Polls until `count` keys came, noting when each came.
std::vector<TimedKey> pollKeys(Runtime& rt, std::size_t count) {
  std::vector<TimedKey> got;
  // There is no limit here: polling moves the run's clock on until the next key is due, and if
  // fewer than `count` keys ever come, only the host can end the loop by stopping the run.
  while (got.size() < count) {
    std::string k = rt.PollKey();
    // The time is read after the poll, so it can be a little later than the key's arrival but not
    // earlier.
    if (!k.empty()) got.push_back({k, rt.now()});
  }
  return got;
}

TEST(HeadlessKeys, AtKeysComeWhenTheirTimeHasComeInFileOrder) {
  std::vector<TimedKey> got;
  RunResult r = runDriver(
      [&](Runtime& rt) {
        got = pollKeys(rt, 3);
        rt.EndProgram(0);
      },
      "at 2.5 a\nat 1 b\nat 4 c\n");
  ASSERT_EQ(r.status, 0) << r.messages;
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].key, "a");
  EXPECT_GE(got[0].t, 2.5);
  EXPECT_LT(got[0].t, 2.5 + 2 * kTick);
  // "b" is due earlier but waits for the event before it in the file.
  EXPECT_EQ(got[1].key, "b");
  // The bound is the same as for "a": "b" is already overdue by the time "a" has gone, so it
  // follows without a delay of its own.
  EXPECT_LT(got[1].t, 2.5 + 2 * kTick);
  EXPECT_EQ(got[2].key, "c");
  EXPECT_GE(got[2].t, 4.0);
  EXPECT_LT(got[2].t, 4.0 + 2 * kTick);
}

TEST(HeadlessKeys, OnKeysFollowTheNextTextThatHoldsTheirText) {
  double shown1 = 0, shown2 = 0;
  std::vector<TimedKey> early, got1, got2;
  RunResult r = runDriver(
      [&](Runtime& rt) {
        rt.PrintLine("not yet");
        // A second of polling after a text without "ready" in it: a key released by the wrong
        // text, or by none, has time to show up in `early`.
        while (rt.now() < 1) {
          std::string k = rt.PollKey();
          if (!k.empty()) early.push_back({k, rt.now()});
        }
        rt.PrintLine("get ready now");
        shown1 = rt.now();
        got1 = pollKeys(rt, 1);
        rt.PrintLine("ready again");
        shown2 = rt.now();
        got2 = pollKeys(rt, 1);
        rt.EndProgram(0);
      },
      "on \"ready\" +2 x\non \"ready\" y\n");
  ASSERT_EQ(r.status, 0) << r.messages;
  EXPECT_TRUE(early.empty());
  ASSERT_EQ(got1.size(), 1u);
  EXPECT_EQ(got1[0].key, "x");
  // The delay counts from the text, not from the start of the run. `shown1` is at least 1, so an
  // "x" sent at 2 s would come at most 1 s after it and fail here. The 1e-9 absorbs rounding in
  // the subtraction.
  EXPECT_GE(got1[0].t - shown1, 2.0 - 1e-9);
  EXPECT_LT(got1[0].t - shown1, 2.0 + 2 * kTick);
  // The second event waited for the next "ready", not the one that armed the first.
  ASSERT_EQ(got2.size(), 1u);
  EXPECT_EQ(got2[0].key, "y");
  // An `on` without a + part has no delay, so the key is due as soon as its text is shown.
  EXPECT_LT(got2[0].t - shown2, 2 * kTick);
}

TEST(HeadlessKeys, InputKeysComeOnlyWhenTheProgramWaitsForTypedKeys) {
  int polledKeys = 0;
  std::string first, second;
  RunResult r = runDriver(
      [&](Runtime& rt) {
        while (rt.now() < 3) polledKeys += rt.PollKey().empty() ? 0 : 1;
        rt.PauseSeconds(2);
        // Each ReadLine uses up one `input` event: the \r at its end is the ENTER that completes
        // the line, and the second event stays back for the second ReadLine.
        first = rt.ReadLine();
        second = rt.ReadLine();
        rt.EndProgram(0);
      },
      "input Anna\\r\ninput Bob\\r\n");
  ASSERT_EQ(r.status, 0) << r.messages;
  EXPECT_EQ(polledKeys, 0);
  EXPECT_EQ(first, "Anna");
  EXPECT_EQ(second, "Bob");
}

TEST(HeadlessKeys, KeysBeyondTheBufferAreKeptUntilThereIsRoom) {
  std::string line;
  RunResult r = runDriver(
      [&](Runtime& rt) {
        rt.PauseSeconds(1);  // the keys come at 0.5 s and fill the 15-key buffer
        // The script sends 36 characters and ENTER, 37 keys in all. With 15 in the buffer, 22 are
        // still waiting when the reading starts, and they must follow in order as ReadLine makes
        // room.
        line = rt.ReadLine();
        rt.EndProgram(0);
      },
      "at 0.5 abcdefghijklmnopqrstuvwxyz0123456789\\r\n");
  ASSERT_EQ(r.status, 0) << r.messages;
  EXPECT_EQ(line, "abcdefghijklmnopqrstuvwxyz0123456789");
}

TEST(HeadlessNeverHangs, StopsWhenTheProgramWaitsForKeysAndNoneAreLeft) {
  struct Case {
    const char* keys;
    const char* mentions;
  };
  const std::vector<Case> cases = {
      {"", "waits for typed keys"},
      {"input one\\r\n", "waits for typed keys"},
      // An `on` whose text never comes cannot help a program that waits for typing.
      {"input one\\r\non \"never shown\" +1 x\n", "the first on line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // Stays false when the host breaks out of a ReadLine that can never be answered; the program
    // then never reaches its own EndProgram(0).
    bool ended = false;
    int lines = 0;
    RunResult r = runDriver(
        [&](Runtime& rt) {
          rt.ReadLine();
          ++lines;
          rt.ReadLine();
          ++lines;
          ended = true;
          rt.EndProgram(0);
        },
        c.keys);
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(ended);
    // Without a script the first ReadLine is the one that stops the run. With one `input` line the
    // first returns and the second stops it.
    EXPECT_EQ(lines, std::string(c.keys).empty() ? 0 : 1);
    EXPECT_NE(r.messages.find("the key script ran out"), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find(c.mentions), std::string::npos) << r.messages;
    ASSERT_FALSE(r.events.empty());
    // A stopped run still closes its events with an exit, which carries the same status 3 that the
    // caller gets.
    EXPECT_EQ(r.events.back().kind, runtime::EventKind::Exit);
    EXPECT_EQ(r.events.back().integer("status"), 3);
    EXPECT_LT(r.events.back().t, 1.0);  // at once: nothing could ever come
  }
}

TEST(HeadlessNeverHangs, StopsAProgramThatOnlyPollsFor600Seconds) {
  struct Case {
    const char* name;
    std::function<void(Runtime&)> program;
    const char* keys;
    double stopsAt;  // -1: ends by itself with status 0
  };
  const std::vector<Case> cases = {
      {"polls the keyboard",
       [](Runtime& rt) {
         for (;;) rt.PollKey();
       },
       "", 600},
      {"pauses",
       [](Runtime& rt) {
         for (;;) rt.PauseSeconds(10);
       },
       "", 600},
      {"polls a key it never takes",
       [](Runtime& rt) {
         // The key reaches the buffer at 1 s and is never read. Its arrival starts the 600 seconds
         // afresh, hence the stop at 601 and not at 600.
         for (;;) rt.PauseSeconds(1);
       },
       "at 1 x\n", 601},
      {"writes now and then",
       [](Runtime& rt) {
         // Writes come at 500, 1000 and 1500 s. Each gap is shorter than the limit and each write
         // starts the count again, so the stop comes at 1500 + 600 = 2100 s.
         for (int i = 0; i < 3; ++i) {
           while (rt.now() < 500.0 * (i + 1)) rt.PollKey();
           rt.PrintText("tick ");
         }
         for (;;) rt.PollKey();
       },
       "", 2100},
      {"waits for a key due after 600 seconds",
       [](Runtime& rt) {
         // Idle for longer than the limit, but the script still holds a key with a known time, so
         // the host waits for it and the program ends by itself.
         pollKeys(rt, 1);
         rt.EndProgram(0);
       },
       "at 700 q\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = runDriver(c.program, c.keys);
    ASSERT_FALSE(r.events.empty());
    if (c.stopsAt < 0) {
      EXPECT_EQ(r.status, 0) << r.messages;
      EXPECT_GE(r.events.back().t, 700);
      continue;
    }
    EXPECT_EQ(r.status, 3);
    // The pausing programs are stopped with this message too: time spent in PauseSeconds counts as
    // idle just as polling does.
    EXPECT_NE(r.messages.find("polled the keyboard and the clock for 600 seconds"),
              std::string::npos)
        << r.messages;
    EXPECT_EQ(r.events.back().kind, runtime::EventKind::Exit);
    EXPECT_GE(r.events.back().t, c.stopsAt);
    EXPECT_LT(r.events.back().t, c.stopsAt + 1);
  }
}

TEST(HeadlessNeverHangs, LeavesTheStoppingToAPersonWhenAskedTo) {
  host::KeyScriptOptions ko;
  // With this off, the host neither stops the run nor reports anything, although the empty script
  // has no key left. The program polls for 700 seconds, past the limit of 600, and must reach its
  // own EndProgram(0).
  ko.stopWhenKeysRunOut = false;
  std::ostringstream messages;
  ko.messages = &messages;
  host::KeyScriptHost host(ko);
  runtime::Options ro;
  ro.fonts = runtime::LoadPcFonts();
  Runtime rt(ro, host);
  int status = runtime::RunProgram(rt, [](Runtime& rt) {
    while (rt.now() < 700) rt.PollKey();
    rt.EndProgram(0);
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(messages.str().empty());
}

TEST(HeadlessRun, OptionsReachTheMachineAndInputAnswersTheErrorReport) {
  // Starts as another adapter than the one asked for, so the check for Ega passes only if the
  // program ran and saw the option.
  pc::AdapterKind kind = pc::AdapterKind::Vga;
  std::string clock;
  auto program = [&](Runtime& rt) {
    kind = rt.machine().video.kind();
    clock = rt.ClockTime();
    rt.SetScreenMode(12);  // an EGA lacks it: the error report
  };
  TempDir dir;
  RunOptions options;
  options.adapter = "ega";
  options.time = "07:08:09";
  RunResult stopped = dvtest::RunProgramIn(dir.path(), program, options);
  EXPECT_EQ(kind, pc::AdapterKind::Ega);
  EXPECT_EQ(clock, "07:08:09");
  EXPECT_EQ(stopped.status, 3);  // the report waits for a key that never comes
  EXPECT_NE(stopped.allText().find("Illegal function call"), std::string::npos);

  // Only the key script changes between the two runs, so the different status comes from the key
  // alone. The report takes any key, which is why no \r is needed, and the run then ends with the
  // error's number as its status.
  options.keys = "input x\n";
  RunResult answered = dvtest::RunProgramIn(dir.path(), program, options);
  EXPECT_EQ(answered.status, runtime::kIllegalFunctionCall) << answered.messages;
  EXPECT_NE(answered.allText().find("Hit any key to return to system"), std::string::npos);
}

TEST(HeadlessRun, RefusesAMalformedKeyScriptBeforeTheRun) {
  bool ran = false;
  RunResult r = runDriver([&](Runtime&) { ran = true; }, "at 1 a\n\nat soon b\n");
  // Status 2 means that the run was refused before it began, unlike the 3 of a run that was
  // stopped. The empty line of the script counts, which makes the bad line the third.
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(ran);
  EXPECT_NE(r.messages.find("line 3"), std::string::npos) << r.messages;
  EXPECT_TRUE(r.events.empty());
}

TEST(HeadlessRun, RefusesToRecordIntoAFolderThatIsNotEmpty) {
  TempDir dir;
  std::filesystem::create_directory(dir / "rec");
  dvtest::WriteFile(dir / "rec" / "events.jsonl", "earlier recording\n");
  // Kept in a variable because `argv` holds a pointer into it, which must stay valid while the
  // command line is parsed.
  std::string record = (dir / "rec").string();
  const char* argv[] = {"dvdemo", "--record", record.c_str()};
  std::ostringstream out, err;
  app::ParsedCommandLine parsed = app::ParseCommandLine(3, argv, out, err);
  ASSERT_TRUE(parsed.options);
  bool ran = false;
  int status = app::Run(
      *parsed.options, [&](Runtime&) { ran = true; }, err);
  EXPECT_EQ(status, 2);
  EXPECT_FALSE(ran);
  EXPECT_NE(err.str().find("not empty"), std::string::npos) << err.str();
  // The refusal must come before anything in the folder is opened for writing, so the earlier file
  // is still there unchanged.
  EXPECT_EQ(dvtest::ReadFile(dir / "rec" / "events.jsonl"), "earlier recording\n");
}

// ---- Recording ------------------------------------------------------------------------------

struct Wav {
  std::uint32_t rate = 0, byteRate = 0;
  std::uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
  std::vector<std::int16_t> samples;
};

// Reads a WAV file with the plain 44-byte header: 12 bytes of RIFF, 24 of format and 8 of data
// header, then the samples. Any further chunk fails the checks. Bytes are fetched with at(), so a
// file that is too short throws instead of being read past its end.
Wav readWav(const std::string& bytes) {
  auto u32 = [&](std::size_t at) {
    // Each byte goes through uint8_t first; a plain char of 0x80 or more could be negative and
    // would set all the higher bits. Low bytes come first, so 44 AC 00 00 gives 0xAC44, which is
    // 44100.
    return std::uint32_t(std::uint8_t(bytes.at(at))) |
           std::uint32_t(std::uint8_t(bytes.at(at + 1))) << 8 |
           std::uint32_t(std::uint8_t(bytes.at(at + 2))) << 16 |
           std::uint32_t(std::uint8_t(bytes.at(at + 3))) << 24;
  };
  auto u16 = [&](std::size_t at) {
    return std::uint16_t(std::uint8_t(bytes.at(at)) | std::uint8_t(bytes.at(at + 1)) << 8);
  };
  Wav w;
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The RIFF size leaves out the tag and the size field themselves, 8 bytes together.
  EXPECT_EQ(u32(4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  w.format = u16(20);
  w.channels = u16(22);
  w.rate = u32(24);
  w.byteRate = u32(28);
  w.blockAlign = u16(32);
  w.bits = u16(34);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  std::uint32_t size = u32(40);
  EXPECT_EQ(size, bytes.size() - 44);
  // The cast to a signed type restores negative samples: the bytes CD CC give 0xCCCD, which is
  // -13107.
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) w.samples.push_back(std::int16_t(u16(i)));
  return w;
}

TEST(HeadlessRecording, WritesEventsScreensAndTheSpeakersSound) {
  std::vector<pc::Sound> timeline;
  std::string typed;
  TempDir dir;
  RunOptions options;
  options.keys = "input Ann\\r\n";
  options.record = true;
  RunResult r = dvtest::RunProgramIn(
      dir.path(),
      [&](Runtime& rt) {
        // Taken before the first sound and in scope until the timeline has been copied, because
        // the checks below need the timeline from its very beginning, as speaker.wav holds it.
        const pc::TimelineMark wholeSound = rt.machine().speaker.markTimeline();
        rt.SetScreenMode(12);
        rt.PrintLine("Hello \xC9\xCD\xBB world \xB0\xB1\xB2");  // ╔═╗ ░▒▓
        rt.DrawBox(100, 200, 300, 260, 14, true);
        rt.DrawBox(90, 190, 310, 270);
        rt.PlayTune("MF L8 O4 C D P8 E");
        rt.SoundTone(1000, 9);
        rt.PauseSeconds(1);
        rt.ClearScreen();
        rt.PrintText("Your name? ");
        typed = rt.ReadLine();
        // Copied while the program is still running, since the machine belongs to the run and is
        // not there for the checks after it.
        timeline.assign(rt.machine().speaker.timeline().begin(),
                        rt.machine().speaker.timeline().end());
        rt.EndProgram(0);
      },
      options);
  ASSERT_EQ(r.status, 0) << r.messages;
  ASSERT_TRUE(r.recording);
  const std::filesystem::path rec = *r.recording;
  EXPECT_EQ(typed, "Ann");

  // events.jsonl: every event as a JSON object, in time order, the same as in memory.
  std::istringstream lines(dvtest::ReadFile(rec / "events.jsonl"));
  std::vector<nlohmann::json> events;
  for (std::string line; std::getline(lines, line);) {
    events.push_back(nlohmann::json::parse(line));
    ASSERT_TRUE(events.back().is_object()) << line;
    ASSERT_TRUE(events.back()["t"].is_number()) << line;
    ASSERT_TRUE(events.back()["ev"].is_string()) << line;
  }
  ASSERT_EQ(events.size(), r.events.size());
  std::map<std::string, int> kinds;
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["ev"], std::string(r.events[i].name()));
    if (i > 0) {
      // Equal times are allowed: several events can happen at the same moment of the virtual
      // clock.
      EXPECT_GE(events[i]["t"].get<double>(), events[i - 1]["t"].get<double>());
    }
    ++kinds[events[i]["ev"].get<std::string>()];
  }
  for (const char* kind : {"mode", "text", "box", "tone", "rest", "key", "cls", "exit"}) {
    EXPECT_GT(kinds[kind], 0) << kind;
  }
  bool hello = false;
  for (const nlohmann::json& e : events) {
    if (e["ev"] == "text" &&
        e["text"].get<std::string>().find("Hello ╔═╗ world ░▒▓") != std::string::npos)
      hello = true;
    // Screen mode 12 is recorded under its BIOS number, 12 hexadecimal, which is 18.
    if (e["ev"] == "mode" && e["mode"] == 18) kinds["mode 18"]++;
  }
  EXPECT_TRUE(hello);
  EXPECT_GT(kinds["mode 18"], 0);

  // screens/: NNNN.png and NNNN.txt from 0001, one pair per page kept in memory.
  const std::size_t pages = r.screens.size();
  ASSERT_GE(pages, 2u);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(rec / "screens")) {
    (void)entry;
    ++files;
  }
  // One picture and one text for each page, and nothing else in the folder, such as a leftover
  // temporary file.
  EXPECT_EQ(files, 2 * pages);
  int helloPage = -1, namePage = -1;
  for (std::size_t i = 0; i < pages; ++i) {
    char stem[24];
    std::snprintf(stem, sizeof stem, "%04zu", i + 1);
    std::string text = dvtest::ReadFile(rec / "screens" / (std::string(stem) + ".txt"));
    EXPECT_EQ(text, r.screens[i]);
    imaging::Image png = imaging::ReadPng(rec / "screens" / (std::string(stem) + ".png"));
    if (text.find("Hello ╔═╗ world ░▒▓") != std::string::npos) {
      helloPage = int(i);
      EXPECT_EQ(png.width, 640);
      EXPECT_EQ(png.height, 480);
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 30);  // the 80 x 30 grid
      EXPECT_EQ(png.at(200, 230), (pc::Rgb{0xFF, 0xFF, 0x55}));   // inside the yellow box
    }
    if (text.find("Your name? Ann") != std::string::npos) namePage = int(i);
  }
  EXPECT_GE(helloPage, 0);
  EXPECT_GT(namePage, helloPage);

  // speaker.wav: 44.1 kHz mono 16-bit, as long as the timeline, the very square wave the
  // window plays at full volume.
  Wav wav = readWav(dvtest::ReadFile(rec / "speaker.wav"));
  EXPECT_EQ(wav.format, 1);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.rate, 44100u);
  EXPECT_EQ(wav.byteRate, 88200u);
  EXPECT_EQ(wav.blockAlign, 2);
  EXPECT_EQ(wav.bits, 16);
  ASSERT_GE(timeline.size(), 5u);  // C, rest, D, rest, rest (P8), E, rest, the tone
  host::SquareWave wave;
  std::vector<float> played;
  wave.render(timeline, host::TimelineEnd(timeline), host::kSpeakerLoudness, played);
  ASSERT_EQ(wav.samples.size(), played.size());
  // The wave is in floats, of which 1.0 is full scale. A swing of 0.4 becomes 13106.8 and is
  // rounded to 13107, the value counted as loud below.
  for (std::size_t i = 0; i < played.size(); ++i)
    ASSERT_EQ(wav.samples[i], std::int16_t(std::lround(played[i] * 32767.0f))) << i;
  const pc::Sound& last = timeline.back();
  EXPECT_EQ(last.hz, 1000);
  double end = double(last.start + last.length) / 1193182.0;
  EXPECT_NEAR(double(wav.samples.size()) / 44100.0, end, 1.0 / 44100);
  for (const pc::Sound& s : timeline) {
    // The first sample is skipped, as it may straddle the edge between two sounds. This also keeps
    // the look back at sample i - 1 inside the same sound and never before the start of the file.
    std::uint64_t from = wave.samplesDueBy(s.start) + 1;
    std::uint64_t to = wave.samplesDueBy(s.start + s.length);
    ASSERT_LE(to, wav.samples.size());
    int changes = 0, silent = 0, loud = 0;
    for (std::uint64_t i = from; i < to; ++i) {
      if (wav.samples[i] == 0) ++silent;
      if (std::abs(wav.samples[i]) == 13107) ++loud;  // 0.4 of full scale
      if ((wav.samples[i] > 0) != (wav.samples[i - 1] > 0)) ++changes;
    }
    double seconds = double(to - from) / 44100.0;
    if (s.isRest()) {
      EXPECT_EQ(silent, int(to - from));
    } else {
      // Between its edges the wave is at full swing; an edge inside a sample gives a value
      // between the two.
      EXPECT_GT(loud, int(to - from) * 8 / 10) << s.hz;
      // A square wave changes sign twice in a period: 1000 Hz for half a second makes 1000
      // changes. The margin covers the parts of a period cut off at both ends.
      EXPECT_NEAR(changes, 2 * s.hz * seconds, 2.5) << s.hz;
    }
  }
}

TEST(HeadlessRecording, KeepsEveryDifferentPageAndARepeatedOneOnce) {
  RunResult r = runDriver([&](Runtime& rt) {
    rt.PrintLine("one");
    rt.ClearScreen();
    rt.ClearScreen();  // the same blank page again: kept once
    rt.PrintLine("two");
    rt.ClearScreen();
    rt.PrintLine("three");
    rt.ClearScreen();
    rt.EndProgram(0);
  });
  ASSERT_EQ(r.status, 0) << r.messages;
  std::vector<std::string> firstLines;
  for (const std::string& page : r.screens) firstLines.push_back(page.substr(0, page.find('\n')));
  // The four clears account for "one", the blank page, "two" and "three", and the end of the run
  // for the last blank page. That one equals the second entry, yet it is kept again because other
  // pages came between.
  EXPECT_EQ(firstLines, (std::vector<std::string>{"one", "", "two", "three", ""}));
}

// A run whose results nobody reads keeps no events or pages in memory, yet records the same.
TEST(HeadlessRecording, ARunThatKeepsNoResultsRecordsTheSame) {
  const app::Program program = [](Runtime& rt) {
    rt.PrintLine("one");
    rt.SetScreenMode(12);
    rt.DrawBox(10, 10, 200, 100, 4, true);
    rt.PrintLine("two");
    rt.ClearScreen();
    rt.DrawBox(13, 7, 630, 470, 14);
    rt.EndProgram(0);
  };
  struct Run {
    std::string events;
    std::vector<std::string> texts;
    std::vector<imaging::Image> pictures;
    host::Results results;
    std::size_t pagesKept = 0;
  };
  // Records the program into a fresh folder and reads everything back before returning, since the
  // folder does not outlive the call.
  auto record = [&](bool keep, bool keepEvents) {
    TempDir dir;
    host::RecorderOptions o;
    o.keepResults = keep;
    o.keepEvents = keepEvents;
    o.recordDir = dir.path() / "rec";
    o.encodePicture = app::EncodePagePicture;
    host::RecorderHost host(o);
    runtime::Options ro;
    ro.fonts = runtime::LoadPcFonts();
    EXPECT_EQ(app::RunOnStage({.recorder = &host}, ro, program), 0);
    Run run;
    run.events = dvtest::ReadFile(dir.path() / "rec" / "events.jsonl");
    // Pages are numbered without gaps, so the first missing text file ends the loop. The padding
    // gives 0009 and then 0010, and is right up to page 99.
    for (int n = 1;
         std::filesystem::exists(dir.path() / "rec" / "screens" /
                                 (std::string(n < 10 ? "000" : "00") + std::to_string(n) + ".txt"));
         ++n) {
      const std::string stem = std::string(n < 10 ? "000" : "00") + std::to_string(n);
      run.texts.push_back(dvtest::ReadFile(dir.path() / "rec" / "screens" / (stem + ".txt")));
      run.pictures.push_back(imaging::ReadPng(dir.path() / "rec" / "screens" / (stem + ".png")));
    }
    run.pagesKept = host.pagesKept();
    run.results = host.takeResults();
    return run;
  };
  // `light` asks for events but not for results, and must end up with neither: keepEvents matters
  // only while keepResults is on.
  const Run kept = record(true, true), light = record(false, true), text = record(true, false);
  EXPECT_TRUE(light.results.events.empty());
  EXPECT_TRUE(light.results.pages.empty());
  // The pages' text without the events, as the web player keeps them; the count all the same.
  EXPECT_TRUE(text.results.events.empty());
  EXPECT_EQ(text.results.pages, kept.texts);
  for (const Run* run : {&kept, &light, &text}) EXPECT_EQ(run->pagesKept, kept.texts.size());
  EXPECT_FALSE(kept.results.events.empty());
  EXPECT_EQ(kept.results.pages, kept.texts);
  EXPECT_EQ(light.events, kept.events);
  EXPECT_EQ(light.texts, kept.texts);
  // "one"; the box and "two"; the outline; the text screen the program ends on.
  ASSERT_EQ(light.pictures.size(), 4u);
  ASSERT_EQ(light.pictures.size(), kept.pictures.size());
  for (std::size_t i = 0; i < light.pictures.size(); ++i) {
    EXPECT_EQ(light.pictures[i].pixels, kept.pictures[i].pixels) << "page " << i + 1;
  }
  // Inside the filled box, which spans 10 to 200 across and 10 to 100 down, in colour 4.
  EXPECT_EQ(kept.pictures[1].at(100, 50), (pc::Rgb{170, 0, 0}));
  // On the left edge of the outline, x = 13, in colour 14. The next check takes the point that was
  // red on the page before: it is black now, as the screen was cleared and an outline is not
  // filled.
  EXPECT_EQ(kept.pictures[2].at(13, 300), (pc::Rgb{255, 255, 85}));
  EXPECT_EQ(kept.pictures[2].at(100, 50), (pc::Rgb{0, 0, 0}));
  // The last page is written when the run ends, so its picture must equal the final frame held in
  // memory.
  EXPECT_EQ(kept.pictures.back().pixels, kept.results.finalFrame.pixels);
}

// A page that cannot be written stops the pages after it, as they come in turn; the pages
// before it, the sound and the message stay, and the events are not put in place.
TEST(HeadlessRecording, APageThatCannotBeWrittenLeavesTheRecordingIncomplete) {
  const app::Program program = [](Runtime& rt) {
    rt.PrintLine("one");
    rt.SetScreenMode(12);
    rt.DrawBox(10, 10, 200, 100, 4, true);
    rt.ClearScreen();
    rt.DrawBox(13, 7, 630, 470, 14);
    rt.EndProgram(0);
  };
  TempDir dir;
  const std::filesystem::path rec = dir.path() / "rec", screens = rec / "screens";
  host::RecorderOptions o;
  o.recordDir = rec;
  o.encodePicture = app::EncodePagePicture;
  std::ostringstream messageStream;
  o.messages = &messageStream;
  host::RecorderHost host(o);
  // A folder where the second page's picture goes: it cannot be put in place.
  std::filesystem::create_directory(screens / "0002.png");
  runtime::Options ro;
  ro.fonts = runtime::LoadPcFonts();
  // The program itself ends with 0, but the failed recording takes over the status of the run.
  EXPECT_EQ(app::RunOnStage({.recorder = &host}, ro, program), app::kRecordingFailed);
  const std::string messages = messageStream.str();
  EXPECT_NE(messages.find("dvdemo: the recording is incomplete: "), std::string::npos) << messages;
  EXPECT_NE(messages.find("0002.png"), std::string::npos) << messages;
  EXPECT_EQ(dvtest::ReadFile(screens / "0001.txt").substr(0, 4), "one\n");
  EXPECT_NO_THROW(imaging::ReadPng(screens / "0001.png"));
  // The text of the second page does get written; only its picture fails. From the third page on
  // neither file appears.
  EXPECT_TRUE(std::filesystem::exists(screens / "0002.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(screens / "0002.png"));
  EXPECT_FALSE(std::filesystem::exists(screens / "0003.txt"));
  EXPECT_FALSE(std::filesystem::exists(screens / "0003.png"));
  EXPECT_TRUE(std::filesystem::exists(rec / "speaker.wav"));
  // The missing events.jsonl marks the recording as incomplete to whoever reads the folder later.
  EXPECT_FALSE(std::filesystem::exists(rec / "events.jsonl"));
  // Every page was kept in memory all the same.
  EXPECT_EQ(host.results().pages.size(), 4u);
}

}  // namespace
