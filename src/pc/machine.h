#pragma once
// pc/: the emulated PC as pure state, which never calls the operating system. It owns the
// machine's facts, each in one place that every layer above reads:
//   machine.h    the machine: video adapter, keyboard buffer, clock, speaker queue
//   video.h      the adapters' memory, registers and modes; font.h their fonts
//   colours.h    the 16 PC colours
//   cga.h        the layout of CGA memory (the even and odd banks)
//   cp437.h      code page 437, and the one UTF-8 decoder and encoder
//   scan_codes.h the keyboard's scan codes and the US key of each character
//   clock.h, keyboard.h, speaker.h  the timer, the BIOS key buffer, the speaker's tones
#include <memory>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "pc/video.h"

namespace pc {

// The emulated PC: pure state, no operating-system calls.
struct Machine {
  Machine(AdapterKind kind, FontSource fonts, double startSecondsOfDay)
      : video(kind, std::move(fonts)), clock(startSecondsOfDay) {}
  Machine(AdapterKind kind, std::shared_ptr<const FontSet> fonts, double startSecondsOfDay)
      : Machine(kind, FontSource(std::move(fonts)), startSecondsOfDay) {}
  VideoAdapter video;
  Keyboard keyboard;
  Clock clock;
  Speaker speaker;
};

}  // namespace pc
