// font.h - the 8x8 bitmap font shared by the text calls and the requesters (platform only).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int FONTCELL = 8;          // cells are 8 x 8 pixels
constexpr int FONTBASELINE = 6;      // the baseline is the cell's row 6

// The 8 rows of the glyph, top row first, bit 7 the leftmost pixel. Characters without a
// glyph of their own get a box.
const uint8_t* fontglyph(unsigned char c);

// Text is UTF-8, as file names are: each character shows in one cell, as its nearest plain
// letter (its accent left off, a ligature's first letter) or a '?' where it has none; an
// accent written after its letter takes no cell, and a byte that starts no character shows
// as a '?' of its own. ASCII bytes show as they are.
//
// The next cell of text[0, bytes) from *at on: the character to look up with fontglyph in
// *shown, the cell's first byte as the result, *at moved past it; bytes when no cell is left.
size_t fontnext(const char* text, size_t bytes, size_t* at, unsigned char* shown);
// How many cells the text takes.
size_t fontcells(const char* text, size_t bytes);
