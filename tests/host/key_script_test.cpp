/*
 * Checks how the text of a key script becomes a list of events, and how a bad line is turned down.
 * One table pairs single good lines with the kind, times, text and keys they must give; a longer
 * script shows which lines yield events and how they are numbered; a second table pairs bad lines
 * with the reason that must appear in the KeyScriptError. Each test parses its own strings, so
 * they share no state and need no order.
 */
#include "host/headless/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::KeyEventKind;
using host::KeyScriptError;
using host::ParseKeyScript;

// Keeps the character byte of each key and drops the scan code, so a test about lines and order
// need not spell out both.
std::vector<std::uint8_t> chars(const std::vector<pc::Key>& keys) {
  std::vector<std::uint8_t> out;
  for (const pc::Key& k : keys) out.push_back(k.ch);
  return out;
}

// Copies byte for byte without any code page conversion, so the result matches chars() for plain
// ASCII text.
std::vector<std::uint8_t> bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// One script line and the single event it must give. The default length lets the rows for at,
// input and on leave it out and still have it checked to be 0.
struct GoodLine {
  const char* line;
  KeyEventKind kind;
  double seconds;
  const char* text;  // on: the text waited for
  std::vector<pc::Key> keys;
  double length = 0;  // pause, fast, go: the viewer's seconds
};

TEST(KeyScript, ParsesEveryKindOfLineWithItsEscapes) {
  // Spaces around unquoted keys are dropped and those between them kept; quotation marks keep them
  // all. In \x41\04B3 each escape takes exactly two hex digits: \x41 is the character A, \04B is a
  // key with character 0 and scan code 4B, and the 3 left over is a key of its own. The text of an
  // on event is held as UTF-8, so \xCD becomes the three bytes E2 95 90.
  const std::vector<GoodLine> cases = {
      {"at 5 hi", KeyEventKind::At, 5, "", {{'h', 0x23}, {'i', 0x17}}},
      {"at 0.25 \\r", KeyEventKind::At, 0.25, "", {{13, 0x1C}}},
      {"at .5 \\e\\b\\t", KeyEventKind::At, 0.5, "", {{27, 0x01}, {8, 0x0E}, {9, 0x0F}}},
      {"at 2   A b  ", KeyEventKind::At, 2, "", {{'A', 0x1E}, {' ', 0x39}, {'b', 0x30}}},
      {"at 2 \"  a \"",
       KeyEventKind::At,
       2,
       "",
       {{' ', 0x39}, {' ', 0x39}, {'a', 0x1E}, {' ', 0x39}}},
      {"at 1 \\x41\\04B3", KeyEventKind::At, 1, "", {{'A', 0x1E}, {0, 0x4B}, {'3', 0x04}}},
      {"at 1 a\\\\\\\"", KeyEventKind::At, 1, "", {{'a', 0x1E}, {'\\', 0x2B}, {'"', 0x28}}},
      {"at 1 \xC3\xA9", KeyEventKind::At, 1, "", {{0x82, 0}}},  // é is 82h in code page 437
      {"input Anna\\r",
       KeyEventKind::Input,
       0,
       "",
       {{'A', 0x1E}, {'n', 0x31}, {'n', 0x31}, {'a', 0x1E}, {13, 0x1C}}},
      {"  input x", KeyEventKind::Input, 0, "", {{'x', 0x2D}}},
      {"on \"name?\" +1.5 Bo\\r",
       KeyEventKind::On,
       1.5,
       "name?",
       {{'B', 0x30}, {'o', 0x18}, {13, 0x1C}}},
      {"on \"name?\" x", KeyEventKind::On, 0, "name?", {{'x', 0x2D}}},
      {"on \"say \\\"hi\\\"\" +0 \\e", KeyEventKind::On, 0, "say \"hi\"", {{27, 0x01}}},
      {"on \"\\xCD\\xCD\" +2 q", KeyEventKind::On, 2, "\xE2\x95\x90\xE2\x95\x90", {{'q', 0x10}}},
      // The viewer's own keys: no keys for the show, a length on the viewer's clock.
      {"pause 12.5 3", KeyEventKind::Pause, 12.5, "", {}, 3},
      {"fast 0 1.5", KeyEventKind::Fast, 0, "", {}, 1.5},
      {"go .25", KeyEventKind::Go, 0, "", {}, 0.25},
  };
  for (const GoodLine& c : cases) {
    SCOPED_TRACE(c.line);
    host::KeyScript script = ParseKeyScript(c.line);
    // Stops the test before events[0] would index an empty list.
    ASSERT_EQ(script.events.size(), 1u);
    const host::KeyEvent& ev = script.events[0];
    EXPECT_EQ(ev.kind, c.kind);
    EXPECT_DOUBLE_EQ(ev.seconds, c.seconds);
    EXPECT_EQ(ev.text, c.text);
    EXPECT_EQ(ev.keys, c.keys);
    EXPECT_DOUBLE_EQ(ev.length, c.length);
    EXPECT_EQ(ev.line, 1);
  }
}

TEST(KeyScript, SkipsBlankAndCommentLinesAndKeepsLineNumbersAndOrder) {
  host::KeyScript script =
      ParseKeyScript("# keys for the test\r\n\r\n   \nat 3 b\r\n  # later\ninput a\nat 1 c");
  ASSERT_EQ(script.events.size(), 3u);
  EXPECT_EQ(script.events[0].line, 4);
  EXPECT_EQ(chars(script.events[0].keys), bytes("b"));
  EXPECT_EQ(script.events[1].line, 6);
  EXPECT_EQ(script.events[1].kind, KeyEventKind::Input);
  EXPECT_EQ(script.events[2].line, 7);  // a last line without an end counts
  EXPECT_EQ(chars(script.events[2].keys), bytes("c"));
  EXPECT_TRUE(ParseKeyScript("").events.empty());
  EXPECT_TRUE(ParseKeyScript("# nothing\n\n").events.empty());
}

TEST(KeyScript, RefusesMalformedLinesNamingTheirLineNumber) {
  // The second string is a part of the message, not the whole. A double backslash reaches the
  // parser as an escape to read, while a single one, as in \xFF, puts the raw byte itself into the
  // line.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"at x a", "number of seconds"},
      {"at -1 a", "number of seconds"},
      {"at 1e3 a", "number of seconds"},
      {"at inf a", "number of seconds"},
      {"at 1", "no keys"},
      {"at 1 \"\"", "no keys"},
      {"at 1 \\q", "unknown escape \\q"},
      {"at 1 a\\", "nothing to escape"},
      {"at 1 \\x4", "two hex digits"},
      {"at 1 \\xZZ", "two hex digits"},
      {"at 1 \\0", "two hex digits"},
      {"at 1 \"a\" b", "follows the quoted keys"},
      {"at 1 \"a", "not closed"},
      {"at 1 \xE2\x82\xAC", "no code"},  // the euro sign is not in code page 437
      {"at 1 \xFF", "UTF-8"},
      {"at 1 \xC0\x80", "UTF-8"},  // an overlong form
      {"input", "no keys"},
      {"on name +1 a", "quotation marks"},
      {"on \"name +1 a", "not closed"},
      {"on \"\" a", "empty"},
      {"on \"a\" +x b", "number of seconds"},
      {"on \"a\" +1", "no keys"},
      {"on \"\\048\" a", "extended key"},
      {"pause 1", "number of seconds"},
      {"pause 1 x", "number of seconds"},
      {"fast 1 2 a", "follows how long"},
      {"go", "number of seconds"},
      {"go 1 \\r", "follows the wait"},
      {"jump 1 a", "unknown event \"jump\""},
      {"AT 1 a", "unknown event"},
  };
  for (const auto& [line, reason] : cases) {
    SCOPED_TRACE(line);
    // The bad line comes third, after a comment and a good line, so the number 3 shows that both
    // were counted.
    std::string script = std::string("# first\nat 0 ok\n") + line + "\nat 9 never reached\n";
    try {
      ParseKeyScript(script, "keys.txt");
      // Reached only when nothing was thrown. It does not end the test, so the remaining rows
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const KeyScriptError& e) {
      EXPECT_EQ(e.line(), 3);
      std::string message = e.what();
      EXPECT_NE(message.find("keys.txt: line 3: "), std::string::npos) << message;
      EXPECT_NE(message.find(reason), std::string::npos) << message;
    }
  }
}

}  // namespace
