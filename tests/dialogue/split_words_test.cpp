// Splitting the companion's lines into words, and trimming blanks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogue/dialogue.h"

namespace {

using Words = std::vector<std::string>;

// `words` also gives the expected return value, since SplitWords returns the number of words
// stored, not the number in the line.
struct SplitCase {
  const char* what;
  std::string line;
  int maxWords;
  Words words;
};

// Prints the title in failure messages; GoogleTest finds it through the namespace of SplitCase.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.what;
}

class SplitWordsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitWordsTest, StoresTheWordsInOrder) {
  const SplitCase& c = GetParam();
  SCOPED_TRACE(c.what);
  // The vector starts with old contents to show that SplitWords replaces them. With a limit of 0
  // it must come back empty.
  Words words{"left over", "from before"};
  const int count = dialogue::SplitWords(c.line, words, c.maxWords);
  EXPECT_EQ(count, int(c.words.size()));
  EXPECT_EQ(words, c.words);
}

// A quote opens a group only at the start of a word, so "it's" and "girls'" stay ordinary. After
// the closing quote one character is skipped whatever it is: "'ab'cd ef" loses the c and goes on
// with "d". In "'hello there'. Bye" the dot is skipped, and the blank after it then ends an empty
// word.
const SplitCase kSplitCases[] = {
    {"opening line", "What is your name?", 50, {"What", "is", "your", "name?"}},
    {"punctuation stays on the word", "Hello %1, nice!!", 50, {"Hello", "%1,", "nice!!"}},
    {"a lone mark is a word", "Well , then", 50, {"Well", ",", "then"}},
    {"leading blank gives an empty first word", " Hi there", 50, {"", "Hi", "there"}},
    {"two blanks give an empty word", "a  b", 50, {"a", "", "b"}},
    {"one trailing blank gives no further word", "a b ", 50, {"a", "b"}},
    {"two trailing blanks give one empty word", "a b  ", 50, {"a", "b", ""}},
    {"a blank alone", " ", 50, {""}},
    {"an empty line gives one empty word", "", 50, {""}},
    {"a quoted group keeps its blanks",
     "I said 'so long' to him",
     50,
     {"I", "said", "so long", "to", "him"}},
    {"the character after a closing quote is dropped",
     "She said 'hello there'. Bye",
     50,
     {"She", "said", "hello there", "", "Bye"}},
    {"a letter right after the closing quote is dropped too", "'ab'cd ef", 50, {"ab", "d", "ef"}},
    {"a group ending the line ends the splitting", "Say 'so long'", 50, {"Say", "so long"}},
    {"a group followed by one last character", "Say 'so long'.", 50, {"Say", "so long", ""}},
    {"an unclosed group runs to the end", "Say 'so long now", 50, {"Say", "so long now"}},
    {"a quote inside a word is ordinary", "it's Ann's", 50, {"it's", "Ann's"}},
    {"a quote ending a word is ordinary", "the girls' day", 50, {"the", "girls'", "day"}},
    {"a lone quote at the end opens an empty group", "end '", 50, {"end", ""}},
    {"an empty group", "a '' b", 50, {"a", "", "b"}},
    {"a group at the start", "'%1 and me' too", 50, {"%1 and me", "too"}},
    {"only maxWords are stored", "one two three four", 2, {"one", "two"}},
    {"maxWords of one still stores one", "", 1, {""}},
    {"nothing is stored for maxWords 0", "one two", 0, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SplitWordsTest, ::testing::ValuesIn(kSplitCases));

// Fifty is the same limit that ComposeReply's sixty-letter case shows on the screen.
TEST(SplitWords, SixtyWordsStoreFifty) {
  std::string line;
  for (int i = 1; i <= 60; ++i) line += "w" + std::to_string(i) + (i < 60 ? " " : "");
  Words words;
  // These are assertions because front and back below need a vector that is not empty.
  ASSERT_EQ(dialogue::SplitWords(line, words, 50), 50);
  ASSERT_EQ(words.size(), 50u);
  EXPECT_EQ(words.front(), "w1");
  EXPECT_EQ(words.back(), "w50");
}

TEST(SplitWords, GroupsPastTheLimitAreScannedButNotStored) {
  // The scan goes on past the limit; an unclosed group there must not disturb the count.
  Words words;
  // The third word opens a group that never closes, so the scan runs to the end of the line inside
  // it and must still return 2.
  EXPECT_EQ(dialogue::SplitWords("a b 'c d e", words, 2), 2);
  EXPECT_EQ(words, (Words{"a", "b"}));
}

struct TrimCase {
  std::string text;
  std::string trimmed;
};

class TrimTextTest : public ::testing::TestWithParam<TrimCase> {};

// Blanks between words survive, as in "Mary Ann", and a text of nothing but blanks becomes empty.
TEST_P(TrimTextTest, RemovesOnlyOuterBlanks) {
  EXPECT_EQ(dialogue::TrimText(GetParam().text), GetParam().trimmed);
}

// Only the space character is trimmed. A tab stays and also shields what lies behind it: " \tAnn "
// loses just its outer spaces. The byte 0xFF checks that a character above the ASCII range is not
// taken for a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTextTest,
    ::testing::Values(TrimCase{"", ""}, TrimCase{"   ", ""}, TrimCase{"  Ann  ", "Ann"},
                      TrimCase{" Mary Ann ", "Mary Ann"}, TrimCase{"\tAnn\t", "\tAnn\t"},
                      TrimCase{" \tAnn ", "\tAnn"}, TrimCase{"Ann\xFF ", "Ann\xFF"}));

}  // namespace
