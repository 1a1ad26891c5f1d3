// font.h - the 8x8 bitmap font shared by the text calls and the requesters (platform only).
#pragma once

#include <cstdint>

constexpr int FONTCELL = 8;          // cells are 8 x 8 pixels
constexpr int FONTBASELINE = 6;      // the baseline is the cell's row 6

// The 8 rows of the glyph, top row first, bit 7 the leftmost pixel. Characters without a
// glyph of their own get a box.
const uint8_t* fontglyph(unsigned char c);
