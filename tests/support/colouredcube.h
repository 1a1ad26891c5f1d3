// colouredcube.h - an LWOB cube whose faces are painted: the colour tests' object.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/iffbytes.h"

// The cube of side 2 about the origin, face f of the six in surface "cf" of colours[f % n]
// (R, G, B bytes): equal colours are still surfaces of their own.
inline std::vector<uint8_t> colouredcube(const std::vector<std::array<uint8_t, 3>>& colours)
{
    using namespace iff;
    static const std::vector<float> corners = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1,
                                               -1, -1, 1,  1, -1, 1,  -1, 1, 1,  1, 1, 1};
    static const uint32_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    Bytes srfs, surfs, pols;
    for (size_t f = 0; f < 6; f++) {
        const std::string name = "c" + std::to_string(f);
        const std::array<uint8_t, 3>& c = colours[f % colours.size()];
        srfs += s0(name);
        surfs += chunk("SURF", s0(name) + sub("COLR", {c[0], c[1], c[2], 0}));
        pols += u2(4);
        for (uint32_t v : faces[f])
            pols += u2(v);
        pols += u2(uint32_t(f + 1));
    }
    return objectfile("LWOB", chunk("SRFS", srfs) + chunk("PNTS", points(corners)) + chunk("POLS", pols) + surfs);
}
