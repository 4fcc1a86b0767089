#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "runtime/runtime.h"
#include "screen/screen.h"
#include "state/state.h"
#include "support/layout.h"

namespace {

using runtime::Text;

TEST(CentreColumn, IsTheCentreLessHalfTheLength) {
  struct Case {
    int length;
    int centre;
    int column;
  };
  const std::vector<Case> cases = {
      {5, 39, 37}, {4, 39, 37}, {0, 39, 39}, {77, 39, 1}, {78, 39, 0},
      {1, 39, 39}, {0, 38, 38}, {75, 38, 1}, {76, 38, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(screen::CentreColumn(Text(std::size_t(c.length), 'x'), c.centre), c.column)
        << c.length << " characters on " << c.centre;
}

// A show on an adapter of one kind, in the layout the show chooses on it.
struct Layout {
  explicit Layout(pc::AdapterKind kind) {
    const dvtest::Layout layout = kind == pc::AdapterKind::Vga   ? dvtest::Layout::Vga
                                  : kind == pc::AdapterKind::Ega ? dvtest::Layout::Ega
                                                                 : dvtest::Layout::Text;
    runtime::Options options;
    options.adapter = kind;
    rt = std::make_unique<runtime::Runtime>(options, host);
    s = std::make_unique<show::Show>(*rt);
    dvtest::SetLayout(*rt, *s, layout);
  }
  pc::VideoAdapter& video() { return rt->machine().video; }
  std::string row(int r) { return pc::cp437ToUtf8(video().rowText(r - 1)); }

  runtime::Host host;
  std::unique_ptr<runtime::Runtime> rt;
  std::unique_ptr<show::Show> s;
};

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kTitle = " D A R L I V E T T E (tm) ";

TEST(DrawFrame, TextLayoutIsTheDoubleLineBoxWithTheShadedBlock) {
  Layout l(pc::AdapterKind::Cga);
  ASSERT_EQ(l.s->DisplayCode, 0);
  screen::DrawFrame(*l.s);

  std::vector<std::string> expected(25);
  expected[0] = "╔" + repeat("═", 26) + kTitle + repeat("═", 26) + "╗";
  for (int r = 2; r <= 24; ++r) {
    std::string middle = repeat(" ", 78);
    if (r >= 3 && r <= 18) middle = repeat(" ", 26) + repeat("░", 26) + repeat(" ", 26);
    if (r == 10)
      middle = repeat(" ", 26) + "░░" + "(VGA pictures go here)" + "░░" + repeat(" ", 26);
    expected[std::size_t(r - 1)] = "║" + middle + "║";
  }
  expected[24] = "╚" + repeat("═", 78) + "╝";
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(l.row(r), expected[std::size_t(r - 1)]) << "row " << r;
  // Writing the last cell did not scroll: the text screen is still the one it was.
  EXPECT_EQ(l.video().mode(), pc::kModeText);
}

TEST(DrawFrame, TextLayoutDrawsOverWhatIsThere) {
  // A caption left on row 18 by the turn before is covered by the shaded block only in
  // columns 28 to 53.
  Layout l(pc::AdapterKind::Cga);
  const std::string caption(72, 'c');
  l.rt->MoveCursor(18, 5);
  l.rt->PrintText(caption);
  screen::DrawFrame(*l.s);
  const std::string expected = "║" + repeat(" ", 3) + repeat("c", 23) + repeat("░", 26) +
                               repeat("c", 23) + repeat(" ", 3) + "║";
  EXPECT_EQ(l.row(18), expected);
}

struct GraphicsCase {
  pc::AdapterKind kind;
  int width;
  int height;
};

class GraphicsFrame : public ::testing::TestWithParam<GraphicsCase> {};

TEST_P(GraphicsFrame, BandOutlinesGapsAndFill) {
  const GraphicsCase c = GetParam();
  Layout l(c.kind);
  ASSERT_EQ(l.s->ScreenWidth, c.width);
  ASSERT_EQ(l.s->ScreenHeight, c.height);
  screen::DrawFrame(*l.s);
  pc::VideoAdapter& v = l.video();
  const int w = c.width, h = c.height;

  const int outline = v.pixel(1, h / 2);
  EXPECT_NE(outline, 0);
  EXPECT_NE(outline, 5);

  // Column 0 and row 0 keep the background; the last column and row carry the outline.
  for (int y = 0; y < h; ++y) EXPECT_EQ(v.pixel(0, y), 0) << "x 0, y " << y;
  for (int x = 0; x < w; ++x) EXPECT_EQ(v.pixel(x, 0), 0) << "y 0, x " << x;
  for (int y = 1; y < h; ++y) EXPECT_EQ(v.pixel(w - 1, y), outline) << "last column, y " << y;
  for (int x = 1; x < w; ++x) EXPECT_EQ(v.pixel(x, h - 1), outline) << "last row, x " << x;

  // Across the band: solid from 1 to 5, then lines on the even steps 6 to 20 with the
  // background between them, two background pixels, then the fill. Checked along a row and a
  // column through the middle, from both sides.
  for (int i = 1; i <= 22; ++i) {
    const bool line = i <= 5 || (i % 2 == 0 && i <= 20);
    const int want = line ? outline : 0;
    EXPECT_EQ(v.pixel(i, h / 2), want) << "x " << i;
    EXPECT_EQ(v.pixel(w - i, h / 2), want) << "x w-" << i;
    EXPECT_EQ(v.pixel(w / 4, i), want) << "y " << i;
    EXPECT_EQ(v.pixel(w / 4, h - i), want) << "y h-" << i;
  }
  for (int x = 23; x <= w - 23; ++x) EXPECT_EQ(v.pixel(x, h / 2), 5) << "fill x " << x;
  for (int y = 23; y <= h - 23; ++y) EXPECT_EQ(v.pixel(w / 4, y), 5) << "fill y " << y;

  // The title stands on row 1 over the band, columns 28 to 53.
  EXPECT_EQ(l.row(1).substr(27, 26), kTitle);
}

INSTANTIATE_TEST_SUITE_P(Layouts, GraphicsFrame,
                         ::testing::Values(GraphicsCase{pc::AdapterKind::Vga, 640, 480},
                                           GraphicsCase{pc::AdapterKind::Ega, 640, 350}),
                         [](const auto& info) {
                           return info.param.kind == pc::AdapterKind::Vga ? "Vga" : "Ega";
                         });

}  // namespace
