#include <string>

#include "screen/screen.h"
#include "script/rules.h"

namespace screen {

namespace {

// The title over the top of the frame: 26 characters, columns 28 to 53.
constexpr const char* kTitle = " D A R L I V E T T E (tm) ";

// Code page 437 box-drawing and shading characters of the text frame.
constexpr char kDoubleHorizontal = char(205);  // ═
constexpr char kDoubleVertical = char(186);    // ║
constexpr char kTopLeft = char(201);           // ╔
constexpr char kTopRight = char(187);          // ╗
constexpr char kBottomLeft = char(200);        // ╚
constexpr char kBottomRight = char(188);       // ╝
constexpr char kLightShade = char(176);        // ░

// The filled picture area's colour.
constexpr int kFillColour = script::kFrameFillEntry;

void DrawGraphicsFrame(show::Show& s) {
  runtime::Runtime& rt = s.rt;
  const int w = s.ScreenWidth;
  const int h = s.ScreenHeight;
  // Five adjacent outlines make a solid band; column 0 and row 0 stay untouched because the
  // outermost outline starts at 1 but ends on the last pixel.
  for (int i = 1; i <= 5; ++i) rt.DrawBox(i, i, w - i, h - i);
  // Eight outlines two pixels apart, with the background showing between them.
  for (int i = 6; i <= 20; i += 2) rt.DrawBox(i, i, w - i, h - i);
  // The picture area, two background pixels inside the innermost outline.
  rt.DrawBox(23, 23, w - 23, h - 23, kFillColour, true);
  rt.MoveCursor(1, 28);
  rt.PrintText(kTitle);
}

void DrawTextFrame(show::Show& s) {
  runtime::Runtime& rt = s.rt;
  const int bottom = s.LayoutRows + 5;
  const Text border(80, kDoubleHorizontal);
  rt.MoveCursor(1, 1);
  rt.PrintText(border);
  rt.MoveCursor(bottom, 1);
  rt.PrintText(border);
  for (int r = 1; r <= bottom; ++r) {
    rt.MoveCursor(r, 1);
    rt.PrintText(Text(1, kDoubleVertical));
    rt.MoveCursor(r, 80);
    rt.PrintText(Text(1, kDoubleVertical));
  }
  // The corners overwrite the ends of the bars.
  rt.MoveCursor(1, 1);
  rt.PrintText(Text(1, kTopLeft));
  rt.MoveCursor(1, 80);
  rt.PrintText(Text(1, kTopRight));
  rt.MoveCursor(bottom, 1);
  rt.PrintText(Text(1, kBottomLeft));
  rt.MoveCursor(bottom, 80);
  rt.PrintText(Text(1, kBottomRight));
  // The shaded block stands where the pictures would be.
  const Text shade(26, kLightShade);
  for (int r = 3; r <= s.LayoutRows - 2; ++r) {
    rt.MoveCursor(r, 28);
    rt.PrintText(shade);
  }
  rt.MoveCursor(10, 30);
  rt.PrintText("(VGA pictures go here)");
  rt.MoveCursor(1, 28);
  rt.PrintText(kTitle);
}

}  // namespace

void DrawFrame(show::Show& s) {
  if (s.DisplayCode != 0)
    DrawGraphicsFrame(s);
  else
    DrawTextFrame(s);
}

int CentreColumn(const Text& text, int centre) {
  return script::centredColumn(text.size(), centre);
}

}  // namespace screen
