// filltri.cpp - scan conversion of one triangle, four ways of colouring its pixels.
#include "raster/filltri.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "raster/fixed.h"

namespace {

// Rows 0 to 5 and the last five rows are never drawn: the message line and the fps meter
// live there and the clear styles leave them alone.
constexpr int32_t TOPROWS = 6;
constexpr int32_t BOTTOMROWS = 5;

// A vertex as a filler sees it: position and the attributes it interpolates; a[0] is the
// depth, the others (light, or u and v) follow it.
template <int NA> struct vert {
    float x, y;
    float a[NA];
};

// The per-pixel gradients: the float one for the sub-pixel start, its 16.16 form for stepping.
template <int NA> struct grads {
    float g[NA];
    int32_t G[NA];
};

// An edge as a function of the row: its values at row `row`, plus `row - y` steps at row y.
template <int NA> struct leftedge {
    int32_t row;
    int32_t x, dx;
    int32_t a[NA], da[NA];
};
struct rightedge {
    int32_t row;
    int32_t x, dx;
};

// v + k steps in 16.16, wrapping modulo 2^32 exactly as k single additions would.
inline int32_t advance(int32_t v, int32_t step, int64_t k)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) +
                                static_cast<uint32_t>(k) * static_cast<uint32_t>(step));
}

// One span: columns XL >> 16 to (XR >> 16) - 1, clipped to the screen's columns. The first
// column takes the values interpolated one column to its right; a clipped span starts where
// stepping from its unclipped start would have brought it.
template <int NA, class Colour>
void drawspan(int32_t y, int32_t xl, int32_t xr, const int32_t* al, const grads<NA>& gr,
              const Colour& colour)
{
    const int32_t xs = xl >> FRACBITS;
    const int32_t xe = xr >> FRACBITS;
    const int32_t c0 = std::max(xs, 0);
    const int32_t c1 = std::min(xe, width);
    if (c1 <= c0)
        return;

    const float q = static_cast<float>(xl & FRACMASK);
    int32_t A[NA];
    for (int i = 0; i < NA; i++) {
        A[i] = fixadd(fixsub(al[i], ftoi_sat(q * gr.g[i])), gr.G[i]);
        A[i] = advance(A[i], gr.G[i], int64_t(c0) - xs);
    }

    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    uint8_t* const pix = chunkybuf1 + row;
    uint16_t* const z = zbuf + row;
    for (int32_t x = c0; x < c1; x++) {
        const int32_t zv = A[0] >> 8;
        if (static_cast<int32_t>(z[x]) < zv) {
            pix[x] = colour(A);
            z[x] = static_cast<uint16_t>(zv);
        }
        for (int i = 0; i < NA; i++)
            A[i] = fixadd(A[i], gr.G[i]);
    }
}

// Rows first to last inclusive, each edge taken at its own base row; only the rows
// 5 < y < height - 5 are visited.
template <int NA, class Colour>
void drawrows(int64_t first, int64_t last, const leftedge<NA>& le, const rightedge& re,
              const grads<NA>& gr, const Colour& colour)
{
    first = std::max<int64_t>(first, TOPROWS);
    last = std::min<int64_t>(last, int64_t(height) - BOTTOMROWS - 1);
    if (first > last)
        return;

    int32_t xl = advance(le.x, le.dx, first - le.row);
    int32_t xr = advance(re.x, re.dx, first - re.row);
    int32_t al[NA];
    for (int i = 0; i < NA; i++)
        al[i] = advance(le.a[i], le.da[i], first - le.row);

    for (int64_t y = first; y <= last; y++) {
        drawspan<NA>(static_cast<int32_t>(y), xl, xr, al, gr, colour);
        xl = fixadd(xl, le.dx);
        xr = fixadd(xr, re.dx);
        for (int i = 0; i < NA; i++)
            al[i] = fixadd(al[i], le.da[i]);
    }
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

// Rows top to bottom between a left and a right edge stepped in 16.16; the edges are
// evaluated on the integer row lines, extrapolated up from the top vertex to its row.
template <int NA, class Colour> void scantri(const vert<NA> (&v)[3], const Colour& colour)
{
    if (!chunkybuf1 || !zbuf || width <= 0)
        return;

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
    grads<NA> gr;
    for (int i = 0; i < NA; i++) {
        sL[i] = left02 ? s02[i] : s01[i];
        const float sR = left02 ? s01[i] : s02[i];
        gr.g[i] = (sR - sL[i]) / (sRx - sLx);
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
        gr.G[i] = tofixed(gr.g[i]);
    }

    if (p0.y != p1.y) {
        drawrows<NA>(r0, r1, le, re, gr, colour);
    } else {
        // Flat top: the slopes along the rows are meaningless, the top edge gives the gradients.
        for (int i = 0; i < NA; i++) {
            gr.g[i] = (p1.a[i] - p0.a[i]) / (p1.x - p0.x);
            gr.G[i] = tofixed(gr.g[i]);
        }
    }

    if (p1.y == p2.y)
        return;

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
    drawrows<NA>(int64_t(r1) + 1, r2, le, re, gr, colour);
}

// The record's fields go to and from the vertices: position and depth always, then the
// light values or the texture coordinates where the filler interpolates them.
void load(const trirec& t, vert<1> (&v)[3])
{
    v[0] = {t.x0, t.y0, {t.d0}};
    v[1] = {t.x1, t.y1, {t.d1}};
    v[2] = {t.x2, t.y2, {t.d2}};
}
void store(trirec& t, const vert<1> (&v)[3])
{
    t.x0 = v[0].x, t.y0 = v[0].y, t.d0 = v[0].a[0];
    t.x1 = v[1].x, t.y1 = v[1].y, t.d1 = v[1].a[0];
    t.x2 = v[2].x, t.y2 = v[2].y, t.d2 = v[2].a[0];
}
void load(const trirec& t, vert<2> (&v)[3])
{
    v[0] = {t.x0, t.y0, {t.d0, t.light0}};
    v[1] = {t.x1, t.y1, {t.d1, t.light1}};
    v[2] = {t.x2, t.y2, {t.d2, t.light2}};
}
void store(trirec& t, const vert<2> (&v)[3])
{
    t.x0 = v[0].x, t.y0 = v[0].y, t.d0 = v[0].a[0], t.light0 = v[0].a[1];
    t.x1 = v[1].x, t.y1 = v[1].y, t.d1 = v[1].a[0], t.light1 = v[1].a[1];
    t.x2 = v[2].x, t.y2 = v[2].y, t.d2 = v[2].a[0], t.light2 = v[2].a[1];
}
void load(const trirec& t, vert<3> (&v)[3])
{
    v[0] = {t.x0, t.y0, {t.d0, t.u0, t.v0}};
    v[1] = {t.x1, t.y1, {t.d1, t.u1, t.v1}};
    v[2] = {t.x2, t.y2, {t.d2, t.u2, t.v2}};
}
void store(trirec& t, const vert<3> (&v)[3])
{
    t.x0 = v[0].x, t.y0 = v[0].y, t.d0 = v[0].a[0], t.u0 = v[0].a[1], t.v0 = v[0].a[2];
    t.x1 = v[1].x, t.y1 = v[1].y, t.d1 = v[1].a[0], t.u1 = v[1].a[1], t.v1 = v[1].a[2];
    t.x2 = v[2].x, t.y2 = v[2].y, t.d2 = v[2].a[0], t.u2 = v[2].a[1], t.v2 = v[2].a[2];
}

// Sorts the record's vertices by row in place; the fields the filler reads move with them.
template <int NA> void sortrecord(trirec& t, vert<NA> (&v)[3])
{
    load(t, v);
    sortrows(v);
    store(t, v);
}

template <int NA, class Colour> void filltri(trirec& t, const Colour& colour)
{
    vert<NA> v[3];
    sortrecord(t, v);
    scantri(v, colour);
}

}  // namespace

void filltri_depth(trirec& t)
{
    filltri<1>(t, [](const int32_t* A) { return static_cast<uint8_t>(A[0] >> FRACBITS); });
}

void filltri_flat(trirec& t)
{
    const uint8_t c = static_cast<uint8_t>(ftoi_sat(t.light0));
    filltri<1>(t, [c](const int32_t*) { return c; });
}

void filltri_gouraud(trirec& t)
{
    filltri<2>(t, [](const int32_t* A) { return static_cast<uint8_t>(A[1] >> FRACBITS); });
}

void filltri_texture(trirec& t)
{
    const uint8_t* const tex = envmapbuf;
    if (!tex) {
        vert<3> v[3];
        sortrecord(t, v);
        return;
    }
    // Each coordinate wraps to the texture's 256 texels, so no read leaves the texture.
    filltri<3>(t, [tex](const int32_t* A) {
        const uint32_t u = static_cast<uint32_t>((A[1] >> FRACBITS) + 128) & 255;
        const uint32_t w = static_cast<uint32_t>((A[2] >> FRACBITS) + 128) & 255;
        return tex[w << 8 | u];
    });
}
