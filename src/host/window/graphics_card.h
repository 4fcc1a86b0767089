#pragma once
// Whether the window's display may be drawn by a graphics card, asked without making an OpenGL
// context: making one loads the whole OpenGL stack, and where there is no card (a virtual
// display, a remote session) it draws in software at far more cost than SDL's own software
// drawing.
#include <SDL.h>

namespace host {

// False when the display surely has no graphics card to draw with: SDL's offscreen and dummy
// drivers, LIBGL_ALWAYS_SOFTWARE set, or an X server that offers no direct rendering (none of
// DRI3, DRI2 or NVIDIA's NV-GLX, as Xvfb and most remote X servers). True otherwise (a card may be
// there: the OpenGL renderer, once made, says whether it is).
bool MayDrawWithGraphicsCard(SDL_Window* window);

}  // namespace host
