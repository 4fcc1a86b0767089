#pragma once
// The show's three layouts as the driver sets them up, for tests of the parts below it.
#include <cstdint>

#include "pc/video.h"
#include "runtime/runtime.h"
#include "state/state.h"

namespace dvtest {

enum class Layout { Vga, Ega, Text };

struct LayoutFacts {
  const char* name;
  pc::AdapterKind adapter;  // the adapter the show chooses this layout on
  int screenMode;           // the SCREEN mode it switches to; 0 leaves the text screen
  std::int16_t displayCode;
  std::int16_t screenWidth;
  std::int16_t screenHeight;
  std::int16_t layoutRows;
};

inline const LayoutFacts& FactsOf(Layout layout) {
  static const LayoutFacts facts[] = {
      {"Vga", pc::AdapterKind::Vga, 12, 7, 640, 480, 25},
      {"Ega", pc::AdapterKind::Ega, 9, 5, 640, 350, 20},
      {"Text", pc::AdapterKind::Cga, 0, 0, 320, 200, 20},
  };
  return facts[int(layout)];
}

inline const char* LayoutName(Layout layout) {
  return FactsOf(layout).name;
}

// Switches the screen to the layout's mode and sets the show's layout fields as the driver does.
inline void SetLayout(runtime::Runtime& rt, show::Show& show, Layout layout) {
  const LayoutFacts& f = FactsOf(layout);
  if (f.screenMode != 0) rt.SetScreenMode(f.screenMode);
  show.DisplayCode = f.displayCode;
  show.ScreenWidth = f.screenWidth;
  show.ScreenHeight = f.screenHeight;
  show.LayoutRows = f.layoutRows;
}

}  // namespace dvtest
