// Searching the screen for a key script's text row by row, looking again only at the rows that
// changed, finds just what searching the whole page finds.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/headless/screen_text.h"
#include "pc/video.h"
#include "runtime/fonts.h"

namespace {

TEST(ScreenSearch, FindsWhatSearchingTheWholePageFindsAsTheScreenChanges) {
  pc::VideoAdapter video(pc::AdapterKind::Vga, runtime::LoadPcFonts());
  // Texts as key scripts give them (UTF-8): plain, with blanks inside and at the end, a code
  // page 437 letter, empty, across a line end, and one that fills a row.
  const std::vector<std::string> texts = {"AB",
                                          "B A",
                                          "A ",
                                          "\xC3\xA9"
                                          "A",
                                          "",
                                          "B\nA",
                                          std::string(80, 'A'),
                                          "AAB"};
  // Characters that make those texts come and go: A, B, blank and é (130).
  const std::uint8_t alphabet[] = {'A', 'B', ' ', 130};
  std::mt19937 rng(11);
  host::ScreenSearch search;
  std::size_t text = 0;
  int found = 0;
  for (int step = 0; step < 20000; ++step) {
    switch (rng() % 40) {
      case 0:
        video.scrollUp(int(rng() % 10), int(10 + rng() % 20), 0x07);
        break;
      case 1:
        video.clear();
        break;
      case 2: {
        const int modes[] = {pc::kModeText, 0x12, 0x10};
        video.setMode(modes[rng() % 3]);  // 25 or 30 rows, all blank
        break;
      }
      case 3:
        text = rng() % texts.size();  // the next "on" event's text
        break;
      case 4: {
        // A whole row of A: only then does the 80-letter text stand on the screen.
        const int row = int(rng() % 30);
        for (int col = 0; col < 80; ++col) video.putChar(row, col, 'A', 0x07);
        break;
      }
      default:
        video.putChar(int(rng() % 30), int(rng() % 80), alphabet[rng() % 4], 0x07);
    }
    const bool onPage = host::ScreenText(video).find(texts[text]) != std::string::npos;
    ASSERT_EQ(search.shows(video, texts[text]), onPage)
        << "step " << step << ", text \"" << texts[text] << "\"";
    found += onPage;
  }
  EXPECT_GT(found, 2000) << "the texts come onto the screen often enough to test";
  EXPECT_LT(found, 18000) << "and leave it often enough";
}

}  // namespace
