#pragma once
#include <memory>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "pc/video.h"

namespace pc {

// The emulated PC: pure state, no operating-system calls.
struct Machine {
  Machine(AdapterKind kind, std::shared_ptr<const FontSet> fonts, double startSecondsOfDay)
      : video(kind, std::move(fonts)), clock(startSecondsOfDay) {}
  VideoAdapter video;
  Keyboard keyboard;
  Clock clock;
  Speaker speaker;
};

}  // namespace pc
