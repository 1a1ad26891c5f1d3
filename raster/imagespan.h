// imagespan.h - the surfaces style's pictures: a pixel's texel found in perspective or placed straight, wrapped, and lit within its ramp, dithered.
//
// Included by each file that draws triangles, after plainspan.h (and after AVX2_BEGIN in an
// AVX2 file, with the headers it names included before it). The AVX2 drawer works the same
// arithmetic in lanes (tridraw_avx2.cpp): every step here is one it can do exactly, so the
// two give the same bytes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/lwobject.h"
#include "display/colormap.h"
#include "raster/fixed.h"
#include "raster/trikind.h"
#include "raster/trisetup.h"

namespace {

// The 4 x 4 ordered dither by screen column and row: the fraction of a texel's level that
// the truncation throws away is weighed against it, so that slow changes of light and soft
// pictures show as a fine pattern instead of bands. As a threshold in the level's 20
// fractional bits (a 16.16 light times a brightness in sixteenths): (2B + 1) / 32.
constexpr int32_t BAYER4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
constexpr int32_t LEVELBITS = FRACBITS + 4;
constexpr int32_t dither4(int32_t x, int32_t y)
{
    return (2 * BAYER4[y & 3][x & 3] + 1) << (LEVELBITS - 5);
}

// The coordinate s over the eye's distance divided by that distance's inverse q (both 16.16
// as stepped), in whole texels: single precision, every operation rounded as IEEE says in
// the lanes too, the quotient kept within +-2^30 and its floor taken.
constexpr float TEXELFAR = 1073741824.0f;
inline float texelscale(int32_t q)
{
    return 1.0f / static_cast<float>(std::max(q, 1));
}
inline int32_t texelof(int32_t s, float r)
{
    const float u = std::clamp(static_cast<float>(s) * r, -TEXELFAR, TEXELFAR);
    return static_cast<int32_t>(std::floor(u));
}

// The level of light `light` (16.16) at brightness `bright` (1..16 sixteenths), dithered by
// `threshold`, within levels 0..top.
inline int32_t litlevel(int32_t light, int32_t bright, int32_t threshold, int32_t top)
{
    const int32_t l = std::clamp(light, 0, ((top + 1) << FRACBITS) - 1);
    return std::min((l * bright + threshold) >> LEVELBITS, top);
}

// A surface's picture in the surfaces style: the texel at (u, v) = (A[2] / A[4], A[3] / A[4])
// (the interpolated u and v over the eye's distance, divided by its interpolated inverse,
// at every pixel, which places the picture in perspective), wrapped as its layer says, gives
// a ramp and a brightness; the light's level A[1] times that brightness is the level in that
// ramp. The texture is the colour map's table of pictures (display/colormap.h), the
// triangle's colour the picture's place in it.
struct imagecolour {
    static constexpr int NA = 5;
    const rampimage* img;
    int32_t shift, top;
    imagecolour(const tri<5>& t, const uint8_t* texture) : imagecolour(t.colour, texture) {}
    imagecolour(uint32_t picture, const uint8_t* texture)
        : img(reinterpret_cast<const rampimage*>(texture) + picture), shift(colormap.shift), top(colormap.levels - 1)
    {
    }
    // The texel of coordinate c on a side of 1 << bits, or -1 outside a reset layer's picture.
    static int32_t wrap(int32_t c, int32_t bits, uint8_t mode)
    {
        const int32_t side = int32_t(1) << bits;
        switch (mode) {
        case WRAP_RESET: return c >= 0 && c < side ? c : -1;
        case WRAP_EDGE: return std::clamp(c, 0, side - 1);
        case WRAP_MIRROR: {
            const int32_t m = c & (2 * side - 1);
            return m < side ? m : 2 * side - 1 - m;
        }
        default: return c & (side - 1);
        }
    }
    // The pixel of column x, row y, whose values are A. Beyond a reset layer's picture the
    // surface's own ramp at the full light.
    uint8_t one(const int32_t* A, int32_t x, int32_t y) const
    {
        const float r = texelscale(A[4]);
        return lit(texelof(A[2], r), texelof(A[3], r), A[1], x, y);
    }
    // The pixel of column x, row y at texel (u, v) before its wraps, in light `light`.
    __attribute__((always_inline)) uint8_t lit(int32_t u, int32_t v, int32_t light, int32_t x, int32_t y) const
    {
        const int32_t tx = wrap(u, img->wshift, img->wrapu);
        const int32_t ty = wrap(v, img->hshift, img->wrapv);
        int32_t ramp = img->baseramp, bright = 16;
        if (tx >= 0 && ty >= 0) {
            const uint32_t t = texelat(*img, tx, ty);
            ramp = int32_t(t >> 4);
            bright = int32_t(t & 15) + 1;
        }
        return static_cast<uint8_t>(ramp << shift | litlevel(light, bright, dither4(x, y), top));
    }
};

// A picture's triangle marked IMAGEAFFINE: u and v are in 16.16 texels, stepped straight.
inline uint8_t straightpixel(const imagecolour& c, const int32_t* A, int32_t x, int32_t y)
{
    return c.lit(A[2] >> FRACBITS, A[3] >> FRACBITS, A[1], x, y);
}
struct affinecolour : imagecolour {
    static constexpr int NA = 4;
    affinecolour(const tri<5>& t, const uint8_t* texture) : imagecolour(t.colour & ~IMAGEAFFINE, texture) {}
    uint8_t one(const int32_t* A, int32_t x, int32_t y) const { return straightpixel(*this, A, x, y); }
};

// The dither's threshold in a 16.16 level's fraction: the same cells as dither4, the level
// having been multiplied out already.
constexpr int32_t tinydither(int32_t x, int32_t y)
{
    return dither4(x, y) >> (LEVELBITS - FRACBITS);
}

// The level of a tiny triangle's pixel from its 16.16 level `level`, dithered by `threshold`,
// within levels 0..top (stepping may take it a hair past either end).
inline int32_t tinylevel(int32_t level, int32_t threshold, int32_t top)
{
    return std::min((std::max(level, 0) + threshold) >> FRACBITS, top);
}

// A tiny triangle of a picture (IMAGETINY), as the Gouraud filler steps it: its corners'
// levels are the light times each corner's texel's brightness, unrounded, dithered at each
// pixel as imagecolour dithers, in the one ramp of its colour.
struct tinycolour {
    static constexpr int NA = 2;
    int32_t ramp, top;
    tinycolour(const tri<5>& t, const uint8_t*) : ramp(int32_t(t.colour & 0xFF) << colormap.shift), top(colormap.levels - 1) {}
    uint8_t one(const int32_t* A, int32_t x, int32_t y) const
    {
        return static_cast<uint8_t>(ramp | tinylevel(A[1], tinydither(x, y), top));
    }
};

}  // namespace
