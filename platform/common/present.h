// present.h - the presentation's CPU pass: palette indices to 32-bit colours.
#pragma once

#include <cstddef>
#include <cstdint>

// dst[i] = colours[src[i]] for i below count; src and dst do not overlap.
void convertpicture(const uint8_t* src, uint32_t* dst, size_t count, const uint32_t colours[256]);
