// Random play-throughs: whole shows run headless on the virtual clock, each with a random but
// valid script, picture library, adapter, time of day and key timing (ESC at random moments,
// random names, HIDE turns, keys during pauses and jingles), checked against what every show
// must do whatever it holds: end with status 0, or with the run-time error report of the one
// error its script was made to cause; never stop for want of keys; write its events in time
// order and its text on the grid; leave the cursor on the grid and no file open.
//
// DV_PLAYTHROUGHS=N runs N shows instead of the default 200; DV_PLAYTHROUGH_SEED=S starts the
// seeds at S (each show's seed is printed with any failure, so one show can be run again with
// DV_PLAYTHROUGH_SEED=seed DV_PLAYTHROUGHS=1).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/run.h"
#include "runtime/fonts.h"
#include "runtime/runtime.h"
#include "show/show.h"
#include "support/narrator.h"
#include "support/support.h"

namespace {

using Lines = std::vector<std::string>;

enum class Ending {
  Farewell,   // the last user line is a farewell
  CleanEnd,   // the last turn has its two picture lines and no narration line
  Truncated,  // the script stops where the show reads an unguarded line
};

struct Plan {
  std::uint32_t seed = 0;
  std::string adapter;
  std::string time;
  bool voiced = false;
  Ending ending = Ending::CleanEnd;
  bool escape = false;  // an ESC is pressed at some moment
  Lines script;
  std::vector<dvtest::TestPicture> library;
  std::string keys;
};

class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[std::size_t(between(0, int(items.size()) - 1))];
  }
  std::string letters(int low, int high) {
    std::string s;
    for (int n = between(low, high); n > 0; --n)
      s += char(chance(0.5) ? between('a', 'z') : between('A', 'Z'));
    return s;
  }

 private:
  std::mt19937 engine_;
};

const std::vector<std::string> kStems = {"face",     "faceu",    "room",  "Faces", "scene123",
                                         "landscal", "portrais", "beach", "park"};

// Up to `most` words of a companion's or user's line.
std::string sentence(Random& r, int fewest, int most) {
  static const std::vector<std::string> kWords = {
      "Hello", "%1",      "%1,",     "%2",   "good",
      "%2!",   "how",     "are",     "you?", "'a quoted group'",
      "it's",  "fine.",   "really!", "I",    "like",
      "'%1'",  "talking", "with",    ",",    "why?",
      ""};
  std::string s;
  for (int n = r.between(fewest, most); n > 0; --n) {
    if (!s.empty()) s += ' ';
    s += r.chance(0.2) ? r.letters(1, 12) : r.pick(kWords);
  }
  return s;
}

std::string caption(Random& r, bool voiced, int turn) {
  if (voiced) return r.chance(0.2) ? "" : "Turn" + std::to_string(turn) + ".vox";
  std::string s = sentence(r, 0, 10);
  return s.substr(0, 77);
}

dvtest::TestPicture randomPicture(Random& r, const std::string& stem) {
  dvtest::TestPicture p;
  std::string key = stem;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  key.resize(8, ' ');
  p.name = key + ".PCX";
  p.width = r.between(1, 260);
  p.height = r.between(1, 200);
  p.pixels.resize(std::size_t(p.width) * std::size_t(p.height));
  const int stripes = r.between(1, 16);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.pixels[std::size_t(y * p.width + x)] = std::uint8_t((x / 8 + y) % stripes);
  for (int i = 0; i < 16; ++i)
    p.palette.push_back({std::uint8_t(r.between(0, 255)), std::uint8_t(r.between(0, 255)),
                         std::uint8_t(r.between(0, 255))});
  return p;
}

Plan makePlan(std::uint32_t seed) {
  Random r(seed);
  Plan plan;
  plan.seed = seed;
  plan.adapter = r.pick(std::vector<std::string>{"vga", "vga", "ega", "cga"});
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", r.between(0, 23), r.between(0, 59),
                r.between(0, 59));
  plan.time = time;
  plan.voiced = r.chance(0.2);
  plan.ending = r.pick(
      std::vector<Ending>{Ending::Farewell, Ending::Farewell, Ending::CleanEnd, Ending::Truncated});

  // The library: the gallery's three pictures (now and then one missing) and most stems.
  for (const char* gallery : {"HEARTFC1", "HEARTFC2", "HEARTFC3"})
    if (!r.chance(0.1)) plan.library.push_back(randomPicture(r, gallery));
  for (const std::string& stem : kStems)
    if (r.chance(0.7)) plan.library.push_back(randomPicture(r, stem));

  Lines& s = plan.script;
  s.push_back(r.chance(0.2) ? "  " + r.letters(1, 10) + " " : r.letters(1, 12));
  s.push_back(sentence(r, 0, 6).substr(0, 75));
  s.push_back(plan.voiced ? "V" : r.pick(std::vector<std::string>{"N", "", "v", "x"}));
  s.push_back(caption(r, plan.voiced, 0));

  std::ostringstream keys;
  std::string name = r.letters(1, 10);
  if (r.chance(0.2)) name = " " + name + " " + r.letters(1, 5);
  keys << "input " << '"' << name << "\\r" << '"' << "\n";

  const int turns = r.between(1, 6);
  for (int turn = 1; turn <= turns; ++turn) {
    auto pictureLine = [&] { return r.chance(0.1) ? std::string() : r.pick(kStems); };
    s.push_back(pictureLine());
    const bool last = turn == turns;
    if (last && plan.ending == Ending::CleanEnd) {
      s.push_back(pictureLine());
      break;
    }
    if (last && plan.ending == Ending::Truncated && r.chance(0.3)) break;  // no second picture
    s.push_back(pictureLine());
    s.push_back(caption(r, plan.voiced, turn));
    if (turn > 1) {
      if (last && plan.ending == Ending::Truncated && r.chance(0.3)) break;  // no user line
      if (last && plan.ending == Ending::Farewell) {
        s.push_back(r.pick(std::vector<std::string>{"bye", "Bye", "GOOD BYE", "good-bye"}));
        break;
      }
      if (r.chance(0.25)) {
        s.push_back(r.pick(std::vector<std::string>{"HIDE", "hide", "Hide"}));
        // The concealment screen's one line; a comma in it is answered by "Redo from start".
        if (r.chance(0.3)) keys << "input " << r.letters(1, 4) << ',' << r.letters(1, 4) << "\\r\n";
        keys << "input " << r.letters(0, 6) << "\\r\n";
        if (last) {
          // A HIDE line needs the next turn: it ends cleanly or, when truncated, at its picture.
          if (plan.ending == Ending::CleanEnd) s.insert(s.end(), {pictureLine(), pictureLine()});
          if (plan.ending == Ending::Farewell) plan.ending = Ending::Truncated;
          break;
        }
        continue;
      }
      // Lines that look like farewells but are not.
      s.push_back(r.chance(0.1) ? r.pick(std::vector<std::string>{"bye ", "goodbye", "byebye"})
                                : sentence(r, 0, 8));
    }
    if (last && plan.ending == Ending::Farewell) {
      // A farewell needs a second turn: one more turn that ends with it.
      s.push_back(sentence(r, 0, 12));
      s.insert(s.end(), {pictureLine(), pictureLine(), caption(r, plan.voiced, turn + 1), "bye"});
      break;
    }
    s.push_back(r.chance(0.1) ? std::string() : sentence(r, 1, 14));
  }

  // The run-time error report waits for a key.
  keys << "input x\n";
  // Keys at random moments: ESC now and then, letters during pauses, jingles and typing.
  if (r.chance(0.3)) {
    plan.escape = true;
    keys << "at " << r.between(0, 900) / 10.0 << " \\e\n";
  }
  for (int n = r.between(0, 4); n > 0; --n)
    keys << "at " << r.between(0, 900) / 10.0 << " " << r.letters(1, 2) << "\n";
  // A page's key comes after its jingle has started: a key waiting when the jingle starts is
  // taken and dropped by it, as on the PC.
  for (int page = 0; page < 5; ++page)
    keys << "on \"Press ENTER to continue\" +" << r.between(1, 30) / 10.0 << " \\r\n";
  plan.keys = keys.str();
  return plan;
}

std::string describe(const Plan& plan, int status, const std::string& messages,
                     const std::string& finalScreen) {
  std::ostringstream out;
  out << "seed " << plan.seed << ", adapter " << plan.adapter << ", time " << plan.time
      << ", status " << status << "\nscript:\n";
  for (const std::string& line : plan.script) out << "  |" << line << "|\n";
  out << "keys:\n"
      << plan.keys << "messages: " << messages << "\nthe screen at the end:\n"
      << finalScreen;
  return out.str();
}

// What the shows went through, so the test can tell that its random plans reach every path.
struct Tally {
  int shows = 0, errorReports = 0, endedByEscape = 0, farewells = 0, concealments = 0,
      redoFromStart = 0, narrations = 0, missingPictures = 0;
};

// Runs one show and checks it; returns false (after reporting) when it failed.
bool playThrough(const Plan& plan, const std::shared_ptr<const pc::FontSet>& fonts, Tally& tally) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), plan.script);
  dvtest::WriteLibrary(dir / "DemoLib.pcl", plan.library);
  if (plan.voiced) {
    dvtest::WriteNarrator(dir.path(), {.says = "narrating %s\n"});
  }

  std::ostringstream messages;
  host::KeyScriptOptions ko;
  ko.keys = host::ParseKeyScript(plan.keys);
  ko.messages = &messages;
  host::KeyScriptHost keys(std::move(ko));
  host::RecorderHost recorder({});
  host::HeadlessHost headless({.messages = &messages});
  runtime::Options ro;
  ro.adapter = plan.adapter == "vga"   ? pc::AdapterKind::Vga
               : plan.adapter == "ega" ? pc::AdapterKind::Ega
                                       : pc::AdapterKind::Cga;
  ro.clock = runtime::ClockMode::Virtual;
  ro.startSecondsOfDay = std::stoi(plan.time.substr(0, 2)) * 3600 +
                         std::stoi(plan.time.substr(3, 2)) * 60 + std::stoi(plan.time.substr(6, 2));
  ro.currentDirectory = dir.path();
  ro.fonts = fonts;
  app::TeeHost beside(keys, recorder);
  app::TeeHost host(beside, headless);
  runtime::Runtime rt(ro, host);
  int status = -1;
  try {
    status = runtime::RunProgram(rt, show::RunShow);
  } catch (const runtime::ProgramEnd& end) {
    status = end.status;
  }
  recorder.finish(rt);
  const host::Results& results = recorder.results();

  std::vector<std::string> faults;
  const bool mayFail = plan.ending == Ending::Truncated;
  if (!(status == 0 && (!mayFail || plan.escape)) &&
      !(status == runtime::kInputPastEndOfFile && mayFail)) {
    faults.push_back("unexpected exit status " + std::to_string(status));
  }
  if (status == runtime::kInputPastEndOfFile) {
    bool reported = false;
    for (const runtime::Event& e : results.events)
      if (e.kind == runtime::EventKind::Error && e.integer("number") == status &&
          e.text("message") == "Input past end of file")
        reported = true;
    if (!reported) faults.push_back("no error event for the error report");
    if (results.finalText.find("Input past end of file in line 0 of module DVDEMO") ==
            std::string::npos &&
        std::none_of(results.pages.begin(), results.pages.end(), [](const std::string& p) {
          return p.find("Input past end of file in line 0 of module DVDEMO") != std::string::npos;
        })) {
      faults.push_back("the error report is not on the screen");
    }
  }
  if (results.events.empty() || results.events.back().kind != runtime::EventKind::Exit ||
      results.events.back().integer("status") != status) {
    faults.push_back("the last event is not the exit with the status");
  }
  int rows = 25;
  for (std::size_t i = 0; i < results.events.size(); ++i) {
    const runtime::Event& e = results.events[i];
    if (i > 0 && results.events[i - 1].t > e.t)
      faults.push_back("events out of time order at " + std::to_string(i));
    if (e.kind == runtime::EventKind::Mode) rows = e.integer("mode") == 0x12 ? 30 : 25;
    if (e.kind == runtime::EventKind::Text && (e.integer("row") < 1 || e.integer("row") > rows ||
                                               e.integer("col") < 1 || e.integer("col") > 80)) {
      faults.push_back("text off the grid at row " + std::to_string(e.integer("row")) +
                       ", column " + std::to_string(e.integer("col")));
    }
    if (e.kind == runtime::EventKind::Picture) {
      const std::int64_t s = e.integer("status");
      if (s != 0 && s != -3 && s != -14) faults.push_back("picture status " + std::to_string(s));
    }
  }
  if (rt.cursorRow() < 1 || rt.cursorRow() > rt.gridRows() || rt.cursorColumn() < 1 ||
      rt.cursorColumn() > 81)
    faults.push_back("the cursor left the grid");
  if (rt.openFileCount() != 0) faults.push_back("a file was left open");

  ++tally.shows;
  if (status == runtime::kInputPastEndOfFile) ++tally.errorReports;
  if (status == 0 && plan.ending == Ending::Truncated) ++tally.endedByEscape;
  if (status == 0 && plan.ending == Ending::Farewell) ++tally.farewells;
  bool concealed = false, redo = false, narrated = false, missing = false;
  for (const runtime::Event& e : results.events) {
    if (e.kind == runtime::EventKind::Text &&
        e.text("text").find("Redo from start") != std::string::npos)
      redo = true;
    if (e.kind == runtime::EventKind::Text && e.text("text").find(" 10000 ") != std::string::npos)
      concealed = true;
    if (e.kind == runtime::EventKind::Command) narrated = true;
    if (e.kind == runtime::EventKind::Picture && e.integer("status") == -14) missing = true;
  }
  tally.concealments += concealed;
  tally.redoFromStart += redo;
  tally.narrations += narrated;
  tally.missingPictures += missing;

  if (faults.empty()) return true;
  std::string all;
  for (const std::string& f : faults) all += "  " + f + "\n";
  ADD_FAILURE() << "play-through failed:\n"
                << all << describe(plan, status, messages.str(), results.finalText);
  return false;
}

int envNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

TEST(PlayThrough, RandomShowsEndAsTheirScriptsSayAndKeepTheirInvariants) {
  const int count = envNumber("DV_PLAYTHROUGHS", 200);
  const std::uint32_t first = std::uint32_t(envNumber("DV_PLAYTHROUGH_SEED", 1));
  const auto fonts = runtime::LoadPcFonts();
  int failures = 0;
  Tally tally;
  for (int i = 0; i < count && failures < 5; ++i)
    if (!playThrough(makePlan(first + std::uint32_t(i)), fonts, tally)) ++failures;
  std::printf(
      "%d shows: %d error reports, %d ended by ESC, %d farewells, %d concealments "
      "(%d with \"Redo from start\"), %d narrated, %d with a missing picture\n",
      tally.shows, tally.errorReports, tally.endedByEscape, tally.farewells, tally.concealments,
      tally.redoFromStart, tally.narrations, tally.missingPictures);
  // Enough shows reach every kind of ending and every side path at least once.
  if (count >= 100 && failures == 0) {
    EXPECT_GT(tally.errorReports, 0);
    EXPECT_GT(tally.endedByEscape, 0);
    EXPECT_GT(tally.farewells, 0);
    EXPECT_GT(tally.concealments, 0);
    EXPECT_GT(tally.redoFromStart, 0);
    EXPECT_GT(tally.narrations, 0);
    EXPECT_GT(tally.missingPictures, 0);
  }
}

}  // namespace
