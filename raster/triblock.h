// triblock.h - set-up triangles kept eight to a block, field by field, as the vector set-up
// writes them.
#pragma once

#include <cstdint>

#include "raster/trisetup.h"

constexpr int LANES = 8;

// Triangle r of a list of blocks is lane r % 8 of block r / 8.
template <int NA> struct triblock {
    int32_t first[2][LANES], last[2][LANES];
    int32_t xl[2][LANES], dxl[2][LANES], xr[2][LANES], dxr[2][LANES];
    int32_t al[2][NA][LANES], dal[2][NA][LANES];
    float g[NA][LANES];
    int32_t G[NA][LANES];
    uint32_t colour[LANES];
};

template <int NA> inline void loadtri(const triblock<NA>& b, int lane, tri<NA>& t)
{
    for (int p = 0; p < 2; p++) {
        tripart<NA>& q = t.part[p];
        q.first = b.first[p][lane];
        q.last = b.last[p][lane];
        q.xl = b.xl[p][lane];
        q.dxl = b.dxl[p][lane];
        q.xr = b.xr[p][lane];
        q.dxr = b.dxr[p][lane];
        for (int i = 0; i < NA; i++) {
            q.al[i] = b.al[p][i][lane];
            q.dal[i] = b.dal[p][i][lane];
        }
    }
    for (int i = 0; i < NA; i++) {
        t.g[i] = b.g[i][lane];
        t.G[i] = b.G[i][lane];
    }
    t.colour = b.colour[lane];
}

template <int NA> inline void storetri(triblock<NA>& b, int lane, const tri<NA>& t)
{
    for (int p = 0; p < 2; p++) {
        const tripart<NA>& q = t.part[p];
        b.first[p][lane] = q.first;
        b.last[p][lane] = q.last;
        b.xl[p][lane] = q.xl;
        b.dxl[p][lane] = q.dxl;
        b.xr[p][lane] = q.xr;
        b.dxr[p][lane] = q.dxr;
        for (int i = 0; i < NA; i++) {
            b.al[p][i][lane] = q.al[i];
            b.dal[p][i][lane] = q.dal[i];
        }
    }
    for (int i = 0; i < NA; i++) {
        b.g[i][lane] = t.g[i];
        b.G[i][lane] = t.G[i];
    }
    b.colour[lane] = t.colour;
}

// Up to eight triangles waiting for their set-up: the vertices as the polygon drawer found
// them (not yet sorted), field by field, and each one's colour.
template <int NA> struct triverts {
    float x[3][LANES], y[3][LANES], a[3][NA][LANES];
    uint32_t colour[LANES];
};

// What a set-up of eight leaves besides the block: for each triangle that has rows to draw,
// its first and last row (first | last << 16) and the columns it can reach (from | to << 16).
struct trireach {
    uint32_t rows[LANES];
    uint32_t cols[LANES];
};

// Sets up the first n triangles of `in` into lanes 0..n-1 of `out`; the bits of the result
// are the lanes with rows to draw.
template <int NA>
using setup8fn = unsigned (*)(const triverts<NA>& in, int n, int32_t width, int32_t height,
                              triblock<NA>& out, trireach& reach);

template <int NA> setup8fn<NA> setup8_plain();
template <int NA> setup8fn<NA> setup8_wide();      // null without wide vectors
template <int NA> setup8fn<NA> setup8()
{
    setup8fn<NA> wide = setup8_wide<NA>();
    return wide ? wide : setup8_plain<NA>();
}
