// plainspan.h - a span drawn one pixel after the other, and the four colourings of a pixel.
//
// Included by each file that draws triangles, after AVX2_BEGIN in an AVX2 file; all of it
// has internal linkage, so a file compiled for a wider instruction set keeps its own copy.
// The plain drawers draw every span this way, the AVX2 ones the spans that vectors do not pay
// for or cannot do exactly.
#pragma once

#include <cstdint>

#include "raster/fixed.h"
#include "raster/trisetup.h"

namespace {

// The colourings: the colour of a pixel from the values of its attributes there (one), and
// the number of attributes (NA) the triangle's record carries: depth and flat have tri<1>,
// gouraud tri<2> (depth, light), texture tri<3> (depth, u, v).

// The integer part of the depth, modulo 256.
struct depthcolour {
    static constexpr int NA = 1;
    depthcolour(const tri<1>&, const uint8_t*) {}
    uint8_t one(const int32_t* A) const { return static_cast<uint8_t>(A[0] >> FRACBITS); }
};

struct flatcolour {
    static constexpr int NA = 1;
    uint8_t c;
    flatcolour(const tri<1>& t, const uint8_t*) : c(static_cast<uint8_t>(t.colour)) {}
    uint8_t one(const int32_t*) const { return c; }
};

struct gouraudcolour {
    static constexpr int NA = 2;
    template <int RA> gouraudcolour(const tri<RA>&, const uint8_t*) {}
    uint8_t one(const int32_t* A) const { return static_cast<uint8_t>(A[1] >> FRACBITS); }
};

// Texel (u + 128) & 255, (v + 128) & 255 of the integer parts: each coordinate wraps to the
// texture's 256 texels, so no read leaves the texture.
struct texturecolour {
    static constexpr int NA = 3;
    const uint8_t* tex;
    texturecolour(const tri<3>&, const uint8_t* texture) : tex(texture) {}
    uint8_t one(const int32_t* A) const
    {
        const uint32_t u = static_cast<uint32_t>((A[1] >> FRACBITS) + 128) & 255;
        const uint32_t v = static_cast<uint32_t>((A[2] >> FRACBITS) + 128) & 255;
        return tex[v << 8 | u];
    }
};

// The colour of column x of row y: a colouring that dithers takes the place on the screen.
template <class Colour> inline uint8_t pixelof(const Colour& colour, const int32_t* A, int32_t x, int32_t y)
{
    if constexpr (requires { colour.one(A, x, y); })
        return colour.one(A, x, y);
    else
        return colour.one(A);
}

// Columns c0..c1-1 of row y from the values A of column c0, stepping by G: strictly nearer
// wins, the low 16 bits of the depth are kept.
template <class Colour>
inline void plainspan(const Colour& colour, const int32_t (&G)[Colour::NA], uint8_t* pix, uint16_t* z, int32_t c0,
                      int32_t c1, int32_t* A, int32_t y)
{
    for (int32_t x = c0; x < c1; x++) {
        const int32_t zv = A[0] >> 8;
        if (static_cast<int32_t>(z[x]) < zv) {
            pix[x] = pixelof(colour, A, x, y);
            z[x] = static_cast<uint16_t>(zv);
        }
        for (int i = 0; i < Colour::NA; i++)
            A[i] = fixadd(A[i], G[i]);
    }
}

// The kernel (as walktri takes it, rowwalk.h) that draws every span with plainspan.
template <class Colour> struct plainkernel {
    static constexpr int NA = Colour::NA;
    int32_t G[NA];
    Colour colour;
    template <int RA> plainkernel(const tri<RA>& t, const uint8_t* texture) : colour(t, texture)
    {
        for (int i = 0; i < NA; i++)
            G[i] = t.G[i];
    }
    void span(uint8_t* pix, uint16_t* z, int32_t c0, int32_t c1, int32_t* A, int32_t, int32_t y) const
    {
        plainspan(colour, G, pix, z, c0, c1, A, y);
    }
};

}  // namespace
