// The words of a voice file: which file holds them, and what is taken from its bytes.
#include "script/narration_words.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

using script::kLongestNarrationWords;
using script::narrationWords;
using script::narrationWordsName;

// Table-driven checks feed voice file names and raw bytes to the functions under test, and a
// temporary folder then exercises the same rules on real files. An empty optional stands for
// refusal throughout: a name that may not be used, or bytes that give no usable words. Reading and
// cleaning are checked separately, because the size limit has to survive both steps.
struct NameCase {
  std::string voiceFile;
  std::optional<std::string> words;
};

TEST(NarrationWords, LieBesideTheVoiceFileInTheShowFolderOnly) {
  // Only an extension after the last separator is replaced, so "two.dots.vox" keeps its first dot
  // and "sub.d/voice" gains ".txt". Absolute paths and those climbing out through ".." give no
  // name.
  const std::vector<NameCase> cases = {
      {"TURN01.vox", "TURN01.txt"},
      {"intro.VOX", "intro.txt"},
      {"voice", "voice.txt"},
      {"two.dots.vox", "two.dots.txt"},
      {"sub.d/voice", "sub.d/voice.txt"},
      {"sub\\voice.vox", "sub\\voice.txt"},
      {"sub/voice.vox", "sub/voice.txt"},
      {"", std::nullopt},
      {"/etc/voice.vox", std::nullopt},
      {"../voice.vox", std::nullopt},
      {"sub/../../voice.vox", std::nullopt},
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(narrationWordsName(c.voiceFile), c.words) << c.voiceFile;
}

struct WordsCase {
  const char* name;
  std::string bytes;
  std::optional<std::string> words;
};

TEST(NarrationWords, AreOneParagraphOfUnicodeText) {
  const std::string limit(kLongestNarrationWords, 'a');
  // Control characters count as blanks: \x01\x1b collapses to one space, and the final \x7f is
  // trimmed. Each malformed byte becomes U+FFFD (EF BF BD). Literals are split so that a following
  // "b" isn't read as another hex digit.
  const std::vector<WordsCase> cases = {
      {"plain", "Meet Darlivette.", "Meet Darlivette."},
      {"line end", "Meet Darlivette.\n", "Meet Darlivette."},
      {"lines and blanks", "  Meet\r\n\tDarlivette,\n\n  tonight.  ", "Meet Darlivette, tonight."},
      {"UTF-8 kept", "Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb5",
       "Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8e\xb5"},
      {"byte order mark", "\xef\xbb\xbfHello", "Hello"},
      {"malformed bytes",
       "a\xff"
       "b\xc3",
       "a\xef\xbf\xbd"
       "b\xef\xbf\xbd"},
      {"control characters", "a\x01\x1b[31mb\x7f", "a [31mb"},
      {"line separator",
       "a\xe2\x80\xa8"
       "b",
       "a b"},
      {"code zero", std::string("a\0b", 3), "a b"},
      {"empty", "", std::nullopt},
      {"blanks only", " \r\n\t ", std::nullopt},
      {"at the limit", limit, limit},
      {"past the limit", limit + "a", std::nullopt},
  };
  for (const WordsCase& c : cases) EXPECT_EQ(narrationWords(c.bytes), c.words) << c.name;
  EXPECT_EQ(script::whyNoNarrationWords(limit + "a"), "it is over 4096 bytes");
  EXPECT_EQ(script::whyNoNarrationWords(" "), "it holds no words");
  EXPECT_EQ(script::whyNoNarrationWords("Hi"), std::nullopt);
}

TEST(NarrationWords, AreReadOnlyFromARegularFileAndNoFurtherThanTheLimit) {
  dvtest::TempDir dir;
  dvtest::WriteFile(dir / "words.txt", "Hello there.\n");
  EXPECT_EQ(script::readNarrationWords(dir / "words.txt"), "Hello there.");
  EXPECT_EQ(script::readNarrationWords(dir / "missing.txt"), std::nullopt);
  EXPECT_EQ(script::readNarrationWords(dir.path()), std::nullopt);
  dvtest::WriteFile(dir / "long.txt", std::string(3 * kLongestNarrationWords, 'a'));
  // The one byte beyond the limit lets the next step tell an overlong file from one exactly at the
  // limit, without reading all three lengths.
  EXPECT_EQ(script::readWordsFile(dir / "long.txt")->size(), kLongestNarrationWords + 1);
  EXPECT_EQ(script::readNarrationWords(dir / "long.txt"), std::nullopt);
}

}  // namespace
