// sdlstate.h - what the SDL backend's files share (not for the program; SDL stays in platform/sdl/).
#pragma once

#include <SDL.h>

#include "platform/platform.h"

// True while graphics.library or intuition.library holds SDL's video and events up.
bool sdlvideoup();

// True for SDL's video drivers that show nothing ("dummy", "offscreen"): their windows
// cannot be seen or answered.
bool sdlinvisibledriver(const char* driver);

// The SDL window of the open screen, null while none is open (the input window and the
// requesters work on it).
SDL_Window* sdlscreenwindow();

// Raises the window and gives it the input focus. Without a window manager nobody else does:
// a requester that had the focus leaves it nowhere when it goes.
void sdlactivate(SDL_Window* window);

// Told by PresentScreen that a pass has ended: the next drain of the input port may pump
// SDL's events again.
void sdlinputnewpass();

// Frees the name SDL allocated for a drop event (a file or a text); nothing for other events.
// Every drop event taken from SDL's queue is handed here once it has been looked at.
void sdlfreedrop(const SDL_Event& e);
