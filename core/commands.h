// commands.h - the keyboard and mouse commands.
#pragma once

#include <cstdint>

#include "platform/platform.h"

extern int32_t flipped;              // culls the other winding; never saved
extern int32_t doubleside;           // no culling
extern int32_t lightrotate;          // modes 3 and 4 turn the light instead of the object
extern int32_t mousex;               // running sums of the mouse movement
extern int32_t mousey;
extern int32_t vsync;                // "v": each picture waits for the display's refresh
extern int32_t zoomnotches;          // the wheel's notches from 1 (never saved)
extern double zoom;                  // how much larger the object is drawn: 1.1 a notch, 0.1..10

constexpr int32_t ZOOMNOTCHES = 25;  // either way: 1.1^25 is past 10, 1.1^-25 below 0.1
constexpr double MINZOOM = 0.1;
constexpr double MAXZOOM = 10.0;

// Culls the other winding from now on: flipped changes, and the light turns round with the
// faces so that their lit side stays the one that is drawn. Posts no message.
void flippolygons();

// The waiting for the display's refresh as a session starts: on in a window, which shares
// the machine, off on a full screen, which has it to itself.
void startvsync();

// Handles one input message: changes a setting or flag and posts its message.
void handlemessage(const IntuiMessage* msg);
