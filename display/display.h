// display.h - the screen, the input window, the screen buffers and the five frame buffers.
#pragma once

#include <cstdint>

#include "platform/platform.h"

extern uint8_t* chunkybuf1;          // render target
extern uint8_t* chunkybuf2;          // the previous picture, presented this pass
extern uint16_t* zbuf;               // depths in 8.8, larger is nearer, 0 cleared
extern uint8_t* planarbuf1;          // allocated, swapped and freed, never drawn
extern uint8_t* planarbuf2;

extern Screen* screen;
extern Window* window;
extern ScreenBuffer* screenbuffers[3];
extern RastPort framerp;             // draws into the visible bitmap of screen buffer 0

// Opens everything at ModeID, width and height, or ends through cleanup_exit.
void opendisplay();
// The same, but a failure gives the message it would have ended with (its reason kept for
// tellexitreason) and leaves what did open for closedisplay; null when the display is open.
const char* tryopendisplay();
// Releases what exists, in order; safe in any partial state.
void closedisplay();

// The five frame buffers of a width x height display, zero-filled: null, or the message the
// failure ends the program with (its reason kept for tellexitreason), the buffers already
// had left for freeframebuffers. Everything that draws frames has its buffers from here.
const char* allocframebuffers();
// Frees those of the five that exist.
void freeframebuffers();
// The end of a pass: chunkybuf1 and chunkybuf2 change places, and the planar pair with them.
void swapbuffers();
// The window's title names the object's file ("torus.lwo - Kelmo"): the one on display, or
// the one being read before there is one.
void showtitle();
