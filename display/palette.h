// palette.h - the grey ramp, or the surfaces style's colour map, bent per channel by the three gammas.
#pragma once

#include <cstdint>

constexpr int PALETTEWORDS = 770;
extern uint32_t palettetable[PALETTEWORDS];

// The 8-bit value of one channel of index i for gamma g, kept inside 0..255.
int gammavalue(int i, double g);
// Fills palettetable from the gammas (no screen needed): the grey ramp, or in the surfaces
// style the colour map of the shown object.
void fillpalette();
// palettetable as it stands, as 256 colours 0xRRGGBB.
void palettecolours(uint32_t rgb[256]);
// fillpalette and the table loaded into the screen, silently: the style went into or out of
// the colour map, or another object came.
void loadpalette();
// loadpalette and the gamma message.
void buildpalette();
