// present.h - the presentation's CPU look-up: palette indices to 32-bit colours.
#pragma once

#include <cstddef>
#include <cstdint>

// dst[i] = colours[src[i]] for i below count; src and dst do not overlap. Large pictures are
// converted in parts on the worker threads.
void convertpicture(const uint8_t* src, uint32_t* dst, size_t count, const uint32_t colours[256]);

// The same for rows of cols pixels: source rows srcstride bytes apart, destination rows
// dststride colours apart (both at least cols).
void convertrows(const uint8_t* src, size_t srcstride, uint32_t* dst, size_t dststride, size_t cols,
                 size_t rows, const uint32_t colours[256]);

// The w x h picture (rows srcstride bytes apart) scaled by nearest neighbour to dw x dh
// colours (rows dststride apart): output pixel (x, y) shows the source pixel under its
// centre, floor((x + 1/2) w / dw) and floor((y + 1/2) h / dh), as a GL quad's texture
// lookup does.
void convertscaled(const uint8_t* src, size_t srcstride, size_t w, size_t h, uint32_t* dst, size_t dststride,
                   size_t dw, size_t dh, const uint32_t colours[256]);
