// rowwalk.h - the rows of a set-up triangle within a run of screen rows, span by span, and the
// listed triangles one after the other.
//
// Included by each file that draws triangles, with the span kernels of that file; all of it
// has internal linkage, so a file compiled for a wider instruction set keeps its own copy.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "raster/chunks.h"
#include "raster/fixed.h"
#include "raster/triblock.h"
#include "raster/trisetup.h"

namespace {

// One span: columns XL >> 16 to (XR >> 16) - 1, clipped to the screen's columns. The first
// column takes the values interpolated one column to its right; a clipped span starts where
// stepping from its unclipped start would have brought it. The kernel gets the values at
// its first column, and the row's columns: it may read and write back pixels of the row
// outside the span, never beyond it. y is the row on the screen (the dither's).
// With Fast, every |g| is below 2^15, so that q * g (q < 2^16) lies strictly inside the
// 32-bit range and a plain conversion gives what the saturating one gives. pix and z are the
// row's picture and depth.
template <int NA, bool Fast, class Kernel, int RA>
inline void walkspan(uint8_t* pix, uint16_t* z, int32_t cols, int32_t y, int32_t xl, int32_t xr, const int32_t* al,
                     const tri<RA>& t, Kernel& kernel)
{
    const int32_t xs = xl >> FRACBITS;
    const int32_t xe = xr >> FRACBITS;
    const int32_t c0 = std::max(xs, 0);
    const int32_t c1 = std::min(xe, cols);
    if (c1 <= c0)
        return;

    const float q = static_cast<float>(xl & FRACMASK);
    int32_t A[NA];
    for (int i = 0; i < NA; i++) {
        const int32_t sub = Fast ? static_cast<int32_t>(q * t.g[i]) : ftoi_sat(q * t.g[i]);
        A[i] = fixadd(fixsub(al[i], sub), t.G[i]);
        if (xs < 0)
            A[i] = advance(A[i], t.G[i], int64_t(c0) - xs);
    }
    kernel.span(pix, z, c0, c1, A, cols, y);
}

template <int NA, bool Fast, class Kernel, int RA>
inline void walkrows(const tri<RA>& t, int32_t top, int32_t bottom, const drawtarget& tg, Kernel& kernel)
{
    const size_t w = static_cast<size_t>(tg.width);
    for (const tripart<RA>& p : t.part) {
        const int32_t first = std::max(p.first, top);
        const int32_t last = std::min(p.last, bottom);
        if (first > last)
            continue;
        const int64_t k = int64_t(first) - p.first;
        int32_t xl = advance(p.xl, p.dxl, k);
        int32_t xr = advance(p.xr, p.dxr, k);
        int32_t al[NA];
        for (int i = 0; i < NA; i++)
            al[i] = advance(p.al[i], p.dal[i], k);
        uint8_t* pix = tg.pix + static_cast<size_t>(first - tg.ptop) * w;
        uint16_t* z = tg.z + static_cast<size_t>(first - tg.ztop) * w;
        for (int32_t y = first; y <= last; y++, pix += w, z += w) {
            walkspan<NA, Fast>(pix, z, tg.width, y, xl, xr, al, t, kernel);
            xl = fixadd(xl, p.dxl);
            xr = fixadd(xr, p.dxr);
            for (int i = 0; i < NA; i++)
                al[i] = fixadd(al[i], p.dal[i]);
        }
    }
}

// Rows top to bottom (inclusive) of the triangle; top and bottom lie within the drawable rows.
// Its record may carry more values than the NA that are stepped (a picture's record drawn as a
// Gouraud or a straight triangle).
template <int NA, class Kernel, int RA>
inline void walktri(const tri<RA>& t, int32_t top, int32_t bottom, const drawtarget& tg,
                    const uint8_t* texture)
{
    static_assert(NA <= RA);
    Kernel kernel(t, texture);
    bool fast = true;
    for (int i = 0; i < NA; i++)
        fast = fast && std::fabs(t.g[i]) < 32768.0f;
    if (fast)
        walkrows<NA, true>(t, top, bottom, tg, kernel);
    else
        walkrows<NA, false>(t, top, bottom, tg, kernel);
}

// draw(t) for every listed triangle (records trirecord<NA>), list after list, each list's in
// its order. With Ahead, the record that many places further on is asked into the cache
// first: the records of a band lie scattered over the pool.
template <int NA, int Ahead, class Draw> inline void eachlisted(const recordlist* lists, int nlists, const Draw& draw)
{
    for (int l = 0; l < nlists; l++) {
        const trirecord<NA>* recs = static_cast<const trirecord<NA>*>(lists[l].records);
        const recno* index = lists[l].index;
        const int32_t n = lists[l].n;
        for (int32_t k = 0; k < n; k++) {
            if (Ahead > 0 && k + Ahead < n) {
                const char* ahead = reinterpret_cast<const char*>(&recs[index[k + Ahead]]);
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + 64);
            }
            draw(recs[index[k]].t);
        }
    }
}

}  // namespace
