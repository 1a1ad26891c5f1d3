// trisetup.h - a triangle's set-up: sorted vertices become rows and 16.16 edges, done once.
//
// A set-up triangle is up to two parts (above and below the middle vertex), each a run of
// rows with its left and right edge and the attributes along the left edge, all taken at the
// part's first row, plus one set of per-pixel gradients. Any run of its rows can then be
// drawn on its own: an edge's value at row y is its first-row value plus (y - first) steps,
// in wrapping 16.16 arithmetic, exactly what stepping row by row from the top gives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "raster/fixed.h"

// Rows 0 to 5 and the last five rows never receive a triangle or a dot: the message line and
// the fps meter live there; only the clear styles write them.
constexpr int32_t TOPROWS = 6;
constexpr int32_t BOTTOMROWS = 5;

// The largest side of a picture that triangles are drawn into: columns are 16.16 numbers,
// and a triangle's first and last row, and the columns it reaches, are kept in 16 bits each.
// Every way of opening a picture keeps within it (the display and kelmo-render take 16384 at
// most); a larger picture gets no triangles.
constexpr int32_t MAXRASTERSIDE = 32767;

// A vertex as a filler sees it: position and the attributes it interpolates; a[0] is the
// depth, the others (light, or u and v) follow it.
template <int NA> struct vert {
    float x, y;
    float a[NA];
};

template <int NA> struct tripart {
    int32_t first, last;          // drawable rows; the part is empty when first > last
    int32_t xl, dxl, xr, dxr;     // edges at row first, and their steps per row
    int32_t al[NA], dal[NA];      // attributes along the left edge
};

template <int NA> struct tri {
    tripart<NA> part[2];          // above the middle vertex (its row included), below it
    float g[NA];                  // per-pixel gradients, for the sub-pixel start of a span
    int32_t G[NA];                // and in 16.16, for stepping
    uint32_t colour;              // the flat filler's colour; unused by the others
};

// Where a triangle's pixels go: the picture rows from row ptop on and the depth rows from
// row ztop on, width apart (the whole picture and depth buffer start at row 0; a band with
// rows of its own starts them at its top row).
struct drawtarget {
    uint8_t* pix;
    uint16_t* z;
    int32_t width;
    int32_t ztop;
    int32_t ptop = 0;
};

// v + k steps in 16.16, wrapping modulo 2^32 exactly as k single additions would.
inline int32_t advance(int32_t v, int32_t step, int64_t k)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) +
                                static_cast<uint32_t>(k) * static_cast<uint32_t>(step));
}

// Strict comparisons: vertices on the same row keep their order.
template <int NA> void sortrows(vert<NA> (&v)[3])
{
    if (v[0].y > v[1].y)
        std::swap(v[0], v[1]);
    if (v[1].y > v[2].y)
        std::swap(v[1], v[2]);
    if (v[0].y > v[1].y)
        std::swap(v[0], v[1]);
}

namespace setupdetail {

// An edge as a function of the row: its values at row `row`.
template <int NA> struct leftedge {
    int64_t row;
    int32_t x, dx;
    int32_t a[NA], da[NA];
};
struct rightedge {
    int64_t row;
    int32_t x, dx;
};

// Rows first to last of the triangle between the two edges, cut to the drawable rows.
template <int NA>
void makepart(tripart<NA>& p, int64_t first, int64_t last, const leftedge<NA>& le,
              const rightedge& re, int32_t rows)
{
    first = std::max<int64_t>(first, TOPROWS);
    last = std::min<int64_t>(last, int64_t(rows) - BOTTOMROWS - 1);
    if (first > last) {
        p.first = 1;
        p.last = 0;
        return;
    }
    p.first = static_cast<int32_t>(first);
    p.last = static_cast<int32_t>(last);
    p.xl = advance(le.x, le.dx, first - le.row);
    p.dxl = le.dx;
    p.xr = advance(re.x, re.dx, first - re.row);
    p.dxr = re.dx;
    for (int i = 0; i < NA; i++) {
        p.al[i] = advance(le.a[i], le.da[i], first - le.row);
        p.dal[i] = le.da[i];
    }
}

}  // namespace setupdetail

// The set-up of a triangle whose vertices are sorted by row, for a screen of `rows` rows.
// The edges are evaluated on the integer row lines, extrapolated up from the top vertex to
// its row. False when no row of it can be drawn.
template <int NA> bool setuptri(const vert<NA> (&v)[3], int32_t rows, tri<NA>& t)
{
    using namespace setupdetail;
    const vert<NA>& p0 = v[0];
    const vert<NA>& p1 = v[1];
    const vert<NA>& p2 = v[2];

    const float s01x = (p1.x - p0.x) / (p1.y - p0.y);
    const float s02x = (p2.x - p0.x) / (p2.y - p0.y);
    float s01[NA], s02[NA];
    for (int i = 0; i < NA; i++) {
        s01[i] = (p1.a[i] - p0.a[i]) / (p1.y - p0.y);
        s02[i] = (p2.a[i] - p0.a[i]) / (p2.y - p0.y);
    }

    // Ties put edge 0-1 on the left.
    const bool left02 = s01x > s02x;
    const float sLx = left02 ? s02x : s01x;
    const float sRx = left02 ? s01x : s02x;
    float sL[NA];
    for (int i = 0; i < NA; i++) {
        sL[i] = left02 ? s02[i] : s01[i];
        const float sR = left02 ? s01[i] : s02[i];
        t.g[i] = (sR - sL[i]) / (sRx - sLx);
    }

    const int32_t r0 = ftoi_sat(p0.y);
    const int32_t r1 = ftoi_sat(p1.y);
    const int32_t r2 = ftoi_sat(p2.y);
    const float f0 = p0.y - static_cast<float>(r0);
    const float f1 = p1.y - static_cast<float>(r1);

    leftedge<NA> le;
    rightedge re;
    le.row = re.row = r0;
    le.x = tofixed(p0.x - f0 * sLx);
    le.dx = tofixed(sLx);
    re.x = tofixed(p0.x - f0 * sRx);
    re.dx = tofixed(sRx);
    for (int i = 0; i < NA; i++) {
        le.a[i] = tofixed(p0.a[i] - f0 * sL[i]);
        le.da[i] = tofixed(sL[i]);
        t.G[i] = tofixed(t.g[i]);
    }

    if (p0.y != p1.y) {
        makepart(t.part[0], r0, r1, le, re, rows);
    } else {
        // Flat top: the slopes along the rows are meaningless, the top edge gives the gradients.
        makepart(t.part[0], 1, 0, le, re, rows);
        for (int i = 0; i < NA; i++) {
            t.g[i] = (p1.a[i] - p0.a[i]) / (p1.x - p0.x);
            t.G[i] = tofixed(t.g[i]);
        }
    }

    if (p1.y == p2.y) {
        makepart(t.part[1], 1, 0, le, re, rows);
        return t.part[0].first <= t.part[0].last;
    }

    // Edge 1-2 replaces the edge that ended at vertex 1; edge 0-2 goes on from row r0.
    const float s12x = (p2.x - p1.x) / (p2.y - p1.y);
    if (!left02) {
        le.row = r1;
        le.x = tofixed(p1.x - f1 * s12x);
        le.dx = tofixed(s12x);
        for (int i = 0; i < NA; i++) {
            const float s12 = (p2.a[i] - p1.a[i]) / (p2.y - p1.y);
            le.a[i] = tofixed(p1.a[i] - f1 * s12);
            le.da[i] = tofixed(s12);
        }
    } else {
        re.row = r1;
        re.x = tofixed(p1.x - f1 * s12x);
        re.dx = tofixed(s12x);
    }
    makepart(t.part[1], int64_t(r1) + 1, r2, le, re, rows);
    return t.part[0].first <= t.part[0].last || t.part[1].first <= t.part[1].last;
}

// The first and last row the triangle draws (first > last: none).
template <int NA> inline void trirows(const tri<NA>& t, int32_t& first, int32_t& last)
{
    const tripart<NA>& a = t.part[0];
    const tripart<NA>& b = t.part[1];
    const bool ea = a.first > a.last, eb = b.first > b.last;
    first = ea ? b.first : eb ? a.first : std::min(a.first, b.first);
    last = ea ? b.last : eb ? a.last : std::max(a.last, b.last);
}

// The columns from..to-1 that the triangle's spans can cover, as from | to << 16. An edge
// is a straight line in 16.16 from a part's first row to its last, so its ends bound it
// unless it wraps on the way; then all cols columns of the screen.
template <int NA> uint32_t trispan(const tri<NA>& t, int32_t cols)
{
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (const tripart<NA>& p : t.part) {
        if (p.first > p.last)
            continue;
        const int64_t rows = int64_t(p.last) - p.first;
        const int64_t l1 = int64_t(p.xl) + rows * p.dxl;
        const int64_t r1 = int64_t(p.xr) + rows * p.dxr;
        if (l1 < INT32_MIN || l1 > INT32_MAX || r1 < INT32_MIN || r1 > INT32_MAX)
            return static_cast<uint32_t>(cols) << 16;
        lo = std::min({lo, int64_t(p.xl) >> FRACBITS, l1 >> FRACBITS});
        hi = std::max({hi, int64_t(p.xr) >> FRACBITS, r1 >> FRACBITS});
    }
    lo = std::clamp<int64_t>(lo, 0, cols);
    hi = std::clamp<int64_t>(hi, lo, cols);
    return static_cast<uint32_t>(lo) | static_cast<uint32_t>(hi) << 16;
}
