// display.cpp - opening and closing the screen, the window, the screen buffers and the frame buffers.
#include "display/display.h"

uint8_t* chunkybuf1 = nullptr;
uint8_t* chunkybuf2 = nullptr;
uint16_t* zbuf = nullptr;
uint8_t* planarbuf1 = nullptr;
uint8_t* planarbuf2 = nullptr;
Screen* screen = nullptr;
Window* window = nullptr;
ScreenBuffer* screenbuffers[3] = {};
RastPort framerp;

void opendisplay() {}
void closedisplay() {}
