#include "show/show.h"

namespace show {

namespace {

void SetLayout(Show& s, std::int16_t width, std::int16_t height, std::int16_t rows,
               std::int16_t code) {
  s.ScreenWidth = width;
  s.ScreenHeight = height;
  s.LayoutRows = rows;
  s.DisplayCode = code;
}

}  // namespace

void DetectDisplay(Show& s) {
  runtime::Runtime& rt = s.rt;
  // The graphics modes are simply tried: VGA, else EGA, else the text screen stays as it is.
  // Each refusal only selects the next layout; the run goes on after the refused switch.
  SetLayout(s, 640, 480, 25, 7);
  try {
    rt.SetScreenMode(12);
  } catch (const runtime::RuntimeError&) {
    SetLayout(s, 640, 350, 20, 5);
  }
  if (s.DisplayCode == 5) {
    try {
      rt.SetScreenMode(9);
    } catch (const runtime::RuntimeError&) {
      SetLayout(s, 320, 200, 20, 0);
    }
  }
  // The graphics-only clear: on the text screen it leaves the old contents alone.
  rt.ClearScreen(1);
}

}  // namespace show
