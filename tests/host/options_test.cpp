/*
 * Checks how command line arguments become options, and how a time of day is read. The tests pass
 * their arguments through parse(), which catches the normal and the error output in strings, and
 * then look at the options, the exit status and the messages. Both a refusal and --help leave the
 * options empty; the status tells them apart, 2 for the first and 0 for the second.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/time_of_day.h"

namespace {

app::ParsedCommandLine parse(std::vector<std::string> args, std::string* out = nullptr,
                             std::string* err = nullptr) {
  // The program name goes in before any pointer is taken, since inserting moves the strings that
  // argv points into. That is also why args is taken by value.
  args.insert(args.begin(), "dvdemo");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream o, e;
  app::ParsedCommandLine parsed = app::ParseCommandLine(int(argv.size()), argv.data(), o, e);
  if (out) *out = o.str();
  if (err) *err = e.str();
  return parsed;
}

TEST(Options, DefaultsRunTheShowHeadlessOnAVga) {
  app::ParsedCommandLine p = parse({});
  // Every check below reads through p.options, so the test has to stop here if it is empty.
  ASSERT_TRUE(p.options);
  EXPECT_EQ(p.options->frontend, app::Frontend::Headless);
  EXPECT_EQ(p.options->adapter, pc::AdapterKind::Vga);
  EXPECT_FALSE(p.options->clock);              // the front-end's own: virtual for headless
  EXPECT_FALSE(p.options->startSecondsOfDay);  // the real time of day
  EXPECT_FALSE(p.options->keysFile);
  EXPECT_FALSE(p.options->recordDir);
}

TEST(Options, ReadsEveryOption) {
  // CMakeLists.txt serves as the key file only because it exists: a --keys path that does not is
  // refused. DV_SOURCE_DIR must be a string literal, as it is joined to the literal after it.
  app::ParsedCommandLine p =
      parse({"--frontend", "headless", "--adapter", "cga", "--clock", "real", "--time", "07:08:09",
             "--keys", DV_SOURCE_DIR "/CMakeLists.txt", "--record", "out"});
  ASSERT_TRUE(p.options);
  EXPECT_EQ(p.options->adapter, pc::AdapterKind::Cga);
  EXPECT_EQ(p.options->clock, runtime::ClockMode::Real);
  // 07:08:09 is 25200 + 480 + 9 = 25689 seconds after midnight.
  EXPECT_EQ(p.options->startSecondsOfDay, 7 * 3600 + 8 * 60 + 9);
  EXPECT_EQ(p.options->keysFile, std::filesystem::path(DV_SOURCE_DIR "/CMakeLists.txt"));
  EXPECT_EQ(p.options->recordDir, std::filesystem::path("out"));
  EXPECT_EQ(parse({"--adapter", "ega"}).options->adapter, pc::AdapterKind::Ega);
  EXPECT_EQ(parse({"--clock=virtual"}).options->clock, runtime::ClockMode::Virtual);
}

TEST(Options, RefusesBadOptionsWithAMessageAndStatus2) {
  // Each row holds one fault: an unknown value, a time out of range or badly formed, a key file
  // that is not there, an unknown option, a second show, or an option without its value.
  const std::vector<std::vector<std::string>> cases = {
      {"--adapter", "xga"},
      {"--clock", "fast"},
      {"--frontend", "tv"},
      {"--time", "25:00:00"},
      {"--time", "12:00"},
      {"--time", "noon"},
      {"--keys", "/nonexistent/keys.txt"},
      {"--bogus"},
      {"show", "another show"},
      {"--adapter"},
  };
  for (const auto& args : cases) {
    // Rows of one word have no args[1], hence the test of the size.
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    std::string err;
    app::ParsedCommandLine p = parse(args, nullptr, &err);
    EXPECT_FALSE(p.options);
    EXPECT_EQ(p.exitStatus, 2);
    EXPECT_NE(err.find("dvdemo: "), std::string::npos) << err;
  }
}

TEST(Options, HelpListsTheOptionsAndExitsWith0) {
  std::string out;
  app::ParsedCommandLine p = parse({"--help"}, &out);
  EXPECT_FALSE(p.options);
  EXPECT_EQ(p.exitStatus, 0);
  for (const char* option : {"--frontend", "--adapter", "--clock", "--time", "--keys", "--record"})
    EXPECT_NE(out.find(option), std::string::npos) << option;
}

TEST(Options, TimeOfDayIsTwoDigitsEachWithinTheDay) {
  EXPECT_EQ(app::ParseTimeOfDay("00:00:00"), 0);
  EXPECT_EQ(app::ParseTimeOfDay("23:59:59"), 86399);
  EXPECT_EQ(app::ParseTimeOfDay("12:34:56"), 12 * 3600 + 34 * 60 + 56);
  // The first three are one step past the largest hour, minute and second; the others break the
  // form, by a single digit or a trailing space for instance.
  for (const char* bad :
       {"24:00:00", "12:60:00", "12:00:60", "1:02:03", "12:00:00 ", "12-00-00", "", "ab:cd:ef"}) {
    EXPECT_FALSE(app::ParseTimeOfDay(bad)) << bad;
  }
}

}  // namespace
