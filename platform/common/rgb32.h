// rgb32.h - the colour table LoadRGB32 takes, read the same way by every backend.
#pragma once

#include <cstdint>

// 770 words: count << 16 | first, then count (r, g, b) with the value in the top byte. Each
// colour goes into its slot as top | 0xRRGGBB; slots past 255 are never written.
inline void readrgb32(const uint32_t* table, uint32_t colours[256], uint32_t top)
{
    const uint32_t count = table[0] >> 16;
    const uint32_t first = table[0] & 0xFFFFu;
    for (uint32_t i = 0; i < count && first + i < 256; i++) {
        const uint32_t* rgb = table + 1 + 3 * i;
        colours[first + i] = top | (rgb[0] >> 24) << 16 | (rgb[1] >> 24) << 8 | rgb[2] >> 24;
    }
}
