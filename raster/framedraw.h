// framedraw.h - a frame's drawing gathered up and done in one pass over bands of rows.
#pragma once

#include <cstdint>

#include "raster/bands.h"
#include "raster/trisetup.h"

// A drawer's part of a pass: its work on rows top..bottom (drawable rows only) of a band.
// With freshdepth the depth rows hold nothing yet: the drawer sets the columns it will test
// to 0 first (the others are never looked at).
using bandfn = void (*)(int band, int32_t top, int32_t bottom, const drawtarget& tg, bool freshdepth);

// Between openframe and closeframe the polygon drawers and the dot renderers only set their
// work up; closeframe draws it: band after band, side by side on the worker threads, each
// band's picture rows cleared first when clearpicture is set, then its triangles against
// depth rows of its own that start at 0, then its dots. A band's rows thus stay in the
// core's cache from the clear to the last dot. The depth buffer zbuf is left alone, unless
// a frame has more triangles than one set-up holds: then it is cleared band by band and
// used, as the drawers use it outside a frame.
void openframe(bool clearpicture);
void closeframe();

// The bands of the pass the next work goes into.
const bandplan& passplan();

// Triangles or dots to draw: outside a frame at once, in a pass of their own, against zbuf;
// inside one at closeframe (or now, when more of the same kind follows).
void drawtris(bandfn tris);
void drawdotsof(bandfn dots);
// Triangles that must be drawn before the drawer sets up more: drawn now, against zbuf.
void drawtrisnow(bandfn tris);
// Draws what is waiting, before its set-up is overwritten by new work of the same kind.
void flushtris();
void flushdots();
