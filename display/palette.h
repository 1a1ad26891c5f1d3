// palette.h - the grey ramp bent per channel by the three gammas.
#pragma once

#include <cstdint>

constexpr int PALETTEWORDS = 770;
extern uint32_t palettetable[PALETTEWORDS];

// The 8-bit value of one channel of index i for gamma g, kept inside 0..255.
int gammavalue(int i, double g);
// Fills palettetable from the gammas (no screen needed).
void fillpalette();
// palettetable as it stands, as 256 colours 0xRRGGBB.
void palettecolours(uint32_t rgb[256]);
// fillpalette, loads the table into the screen and posts the gamma message.
void buildpalette();
