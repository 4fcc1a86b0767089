// What the show says, as utterances beside its screen: every title text, caption, reply, user's
// line, prompt, the table of numbers and the closing pages, in order, with the times at which
// the screen shows them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "conversation_test_support.h"
#include "runtime/rt_fixture.h"
#include "show/show.h"

namespace {

using namespace convtest;
using runtime::Utterance;
using runtime::UtteranceKind;

// The test host that also keeps every utterance as it is told and continues each closing page
// half a second after its prompt.
class SayingHost : public rttest::TestHost {
 public:
  void onEvent(runtime::Runtime& rt, const runtime::Event& e) override {
    TestHost::onEvent(rt, e);
    if (e.kind == runtime::EventKind::Text && e.text("text") == "Press ENTER to continue")
      timedKeys.push_back({e.t + 0.5, {13, 0x1c}});
  }
  std::vector<Utterance> complete() const {
    std::vector<Utterance> out;
    for (const Utterance& u : utterances)
      if (u.end) out.push_back(u);
    return out;
  }
};

struct ShowRun {
  SayingHost host;
  int status = -1;
};

void runShow(const Lines& script, const std::vector<std::string>& typing, ShowRun& run,
             const std::vector<std::pair<std::string, std::string>>& files = {}) {
  dvtest::TempDir dir;
  dvtest::WriteScript(dir.path(), script);
  for (const auto& [name, bytes] : files) dvtest::WriteFile(dir / name, bytes);
  // The narrator is not started: it has spoken at once.
  run.host.onCommand = [](const std::vector<std::string>&) {
    return runtime::CommandOutcome{runtime::CommandOutcome::Kind::Ran, ""};
  };
  runtime::Options o = rttest::TestOptions(pc::AdapterKind::Vga);
  o.currentDirectory = dir.path();
  run.host.typing.assign(typing.begin(), typing.end());
  runtime::Runtime rt(o, run.host);
  run.status = runtime::RunProgram(rt, show::RunShow);
}

std::string said(const Utterance& u) {
  std::string out(runtime::UtteranceName(u.kind));
  if (!u.speaker.empty()) out += " " + u.speaker;
  std::string text = u.text;
  // Many-line texts by their first and last lines only.
  const auto first = text.find('\n'), last = text.rfind('\n');
  if (first != std::string::npos) text = text.substr(0, first) + " ... " + text.substr(last + 1);
  return out + ": " + text;
}

TEST(Utterances, TheShowSaysEachOfItsTextsOnceInOrder) {
  ShowRun run;
  runShow(join({header(),
                firstTurn("Caption one", "Hello %1, caf\x82 at %2."),
                {"AB", "CD", "Caption two", "HIDE"},
                lastTurn("Caption three")}),
          {"Ann\r", "fine\r"}, run);
  ASSERT_EQ(run.status, 0);
  std::vector<std::string> got;
  for (const Utterance& u : run.host.complete()) got.push_back(said(u));
  const std::vector<std::string> want = {
      "title: Ortelmind",
      "title: Creator of the world's first RAZADER AZIVO",
      "title: Is Pleased To Present This",
      "title: Demonstration Disk",
      "subtitle: Demo",
      "title: (Press ESC to stop)",
      "caption: Welcome to the show",
      "caption: Mira",
      "caption: Lena",
      "caption: Tess",
      "reply Darlivette: What is your name?",
      "name-prompt: (type your name, then Enter)",
      "user Ann: Ann",
      "caption: Caption one",
      // Placeholders filled, the text in Unicode.
      "reply Darlivette: Hello Ann, café at morning.",
      "user Ann: HIDE",
      "caption: Caption two",
      "numbers: 1  1  1  .5 ... 100  10000  10  50",
      "hide-prompt: (type a line, then Enter)",
      "user Ann: fine",
      // The concealment turn reads no reply: the same line again.
      "reply Darlivette: Hello Ann, café at morning.",
      "user Ann: bye",
      "caption: Caption three",
      "page: Ortelmind ... Press ENTER to continue",
      "page: PRICES ... Press ENTER to continue",
      "page: Darlivette may also be available in selected ... Press ENTER to continue",
      "page: A voice narration of this demo disk is also available ... Press ENTER to continue",
      "page: COPYING AND SHARING THIS DEMONSTRATION DISK ... Thank you for watching!  Darlivette "
      "is looking forward to meeting you again.",
  };
  EXPECT_EQ(got, want);
}

TEST(Utterances, EachIsToldAsItStartsAndWhenCompleteAtTheTimesTheScreenShowsIt) {
  ShowRun run;
  runShow(join({header(), firstTurn("Caption one", "One two three"), lastTurn("Caption two")}),
          {"Ann\r"}, run);
  ASSERT_EQ(run.status, 0);
  const auto& told = run.host.utterances;
  const auto& events = run.host.events;
  // Every utterance is told twice: first without an end, then complete; numbered from 1 in the
  // order they start.
  std::vector<int> started;
  for (std::size_t i = 0; i < told.size(); ++i) {
    if (!told[i].end) {
      started.push_back(told[i].number);
      continue;
    }
    EXPECT_NE(std::find(started.begin(), started.end(), told[i].number), started.end())
        << said(told[i]) << " was complete before it started";
    EXPECT_LE(told[i].start, *told[i].end) << said(told[i]);
  }
  for (std::size_t i = 0; i < started.size(); ++i) EXPECT_EQ(started[i], int(i) + 1);
  EXPECT_EQ(told.size(), 2 * started.size());

  // A reply starts when its first word is on the screen and is complete no sooner than its
  // last; a scripted user's line spans its letters.
  const std::vector<Utterance> complete = run.host.complete();
  auto find = [&](UtteranceKind kind, const std::string& text) -> const Utterance* {
    for (const Utterance& u : complete)
      if (u.kind == kind && u.text == text) return &u;
    return nullptr;
  };
  const Utterance* reply = find(UtteranceKind::Reply, "One two three");
  ASSERT_NE(reply, nullptr);
  const runtime::Event* firstWord = firstText(events, "One ");
  const runtime::Event* lastWord = firstText(events, "three ");
  ASSERT_TRUE(firstWord && lastWord);
  EXPECT_DOUBLE_EQ(reply->start, firstWord->t);
  EXPECT_GE(*reply->end, lastWord->t);
  EXPECT_EQ(reply->speaker, "Darlivette");

  const Utterance* bye = find(UtteranceKind::User, "bye");
  ASSERT_NE(bye, nullptr);
  const runtime::Event* b = firstText(events, "b");
  const runtime::Event* e = firstText(events, "e", std::size_t(b - events.data()));
  ASSERT_TRUE(b && e);
  EXPECT_LE(bye->start, b->t);
  EXPECT_GE(*bye->end, e->t);
  EXPECT_EQ(bye->speaker, "Ann");

  // A caption is said when it is written.
  const Utterance* caption = find(UtteranceKind::Caption, "Caption one");
  ASSERT_NE(caption, nullptr);
  EXPECT_DOUBLE_EQ(caption->start, firstText(events, "Caption one")->t);
}

TEST(Utterances, AVoicedNarrationCarriesTheWordsBesideItsVoiceFile) {
  ShowRun run;
  Lines voiced = header("V");
  voiced.back() = "INTRO.vox";
  runShow(join({voiced, firstTurn("TURN01.vox", "Hi."), turn("turn02.VOX", "fine", "Good."),
                lastTurn("none.vox")}),
          {"Ann\r"}, run,
          {{"INTRO.txt", "Meet\nDarlivette."},
           {"TURN01.txt", "Turn one's words."},
           // Found in another letter case, as the voice file is.
           {"TURN02.TXT", "Turn two."},
           {"Final.txt", "Good night."},
           {"none.txt", "   "}});
  ASSERT_EQ(run.status, 0);
  std::vector<std::string> narrations;
  for (const Utterance& u : run.host.complete())
    if (u.kind == UtteranceKind::Narration) narrations.push_back(u.voiceFile + ": " + u.text);
  const std::vector<std::string> want = {
      // The title's two narrations and the closing pages' are the chime, which has no words.
      "Sound1.vox: ", "Sound1.vox: ", "INTRO.vox: Meet Darlivette.",
      "TURN01.vox: Turn one's words.", "turn02.VOX: Turn two.",
      // Words that are only blanks are none.
      "none.vox: ", "Final.vox: Good night.",
      "Sound1.vox: ", "Sound1.vox: ", "Sound1.vox: ", "Sound1.vox: "};
  EXPECT_EQ(narrations, want);
}

TEST(Utterances, ARunTimeErrorReportIsSaid) {
  rttest::Rig rig;
  rig.host.typing.push_back("x");
  const int status =
      runtime::RunProgram(rig.rt, [](runtime::Runtime& rt) { rt.MoveCursor(99, 1); });
  EXPECT_EQ(status, runtime::kIllegalFunctionCall);
  ASSERT_EQ(rig.host.utterances.size(), 2u);
  const Utterance& report = rig.host.utterances.back();
  EXPECT_EQ(report.kind, UtteranceKind::Error);
  EXPECT_EQ(report.text,
            "Illegal function call in line 0 of module DVDEMO   at address 0000:0000\n"
            "Hit any key to return to system");
  // Said with the report's event, before the key it waits for.
  EXPECT_DOUBLE_EQ(report.start, rig.host.eventsNamed("error").at(0).t);
}

}  // namespace
