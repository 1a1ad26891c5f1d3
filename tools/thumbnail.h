// thumbnail.h - a square RGBA picture of a drawn object: cut out, scaled down, on a transparent ground.
#pragma once

#include <cstdint>
#include <vector>

// The frame a thumbnail is drawn in: h = 3 x size, rounded up to a multiple of 4, and
// w = 5/4 h, the shape of the 320 x 256 screen, so that the projection draws square pixels
// and the object, which fills most of the height, comes out two to three times as large as
// the thumbnail before it is scaled down.
void thumbnailframe(int32_t size, int32_t& w, int32_t& h);

// Composes the size x size RGBA picture (rows of R, G, B, A bytes) from the w x h frame,
// whose colour 0 is the ground and every other one the object's, shown in its palette colour
// (256 x 0xRRGGBB): the square around everything drawn, with a narrow margin, is averaged
// down to size x size, so that the edges come out smooth and partly transparent. False,
// rgba left empty, when nothing was drawn.
bool composethumbnail(const uint8_t* pixels, int32_t w, int32_t h, const uint32_t* palette,
                      int32_t size, std::vector<uint8_t>& rgba);
