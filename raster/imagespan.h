// imagespan.h - the surfaces style's pictures: a pixel's texel found in perspective, wrapped, and lit within its ramp.
//
// Only the plain drawers include it: a division a pixel gives vectors nothing to win.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/lwobject.h"
#include "display/colormap.h"
#include "raster/fixed.h"
#include "raster/plainspan.h"
#include "raster/trisetup.h"

namespace {

// A surface's picture in the surfaces style: the texel at (u, v) = (A[2] / A[4], A[3] / A[4])
// (the interpolated u and v over the eye's distance, divided by its interpolated inverse,
// which places the picture in perspective), wrapped as its layer says, gives a ramp and a
// brightness; the light's level A[1] times that brightness is the level in that ramp. The
// texture is the colour map's table of pictures (display/colormap.h), the triangle's colour
// the picture's place in it.
struct imagecolour {
    static constexpr int NA = 5;
    const rampimage* img;
    int32_t shift, top;
    imagecolour(const tri<5>& t, const uint8_t* texture)
        : img(reinterpret_cast<const rampimage*>(texture) + t.colour), shift(colormap.shift), top(colormap.levels - 1)
    {
    }
    // The texel of coordinate c on a side of 1 << bits, or -1 outside a reset layer's picture.
    static int32_t wrap(int64_t c, int32_t bits, uint8_t mode)
    {
        const int64_t side = int64_t(1) << bits;
        switch (mode) {
        case WRAP_RESET: return c >= 0 && c < side ? int32_t(c) : -1;
        case WRAP_EDGE: return int32_t(std::clamp<int64_t>(c, 0, side - 1));
        case WRAP_MIRROR: {
            const int64_t m = c & (2 * side - 1);
            return int32_t(m < side ? m : 2 * side - 1 - m);
        }
        default: return int32_t(c & (side - 1));
        }
    }
    // The pixel of texel (x, y) (whole texels, before the wraps) at light level `level`.
    uint8_t texel(int64_t x, int64_t y, int32_t level) const
    {
        const int32_t tx = wrap(x, img->wshift, img->wrapu);
        const int32_t ty = wrap(y, img->hshift, img->wrapv);
        if (tx < 0 || ty < 0)
            return static_cast<uint8_t>(img->baseramp << shift | level);
        const uint32_t t = img->texels[uint32_t(ty) << img->wshift | uint32_t(tx)];
        return static_cast<uint8_t>((t >> 4) << shift | (level * int32_t((t & 15) + 1)) >> 4);
    }
};

// A coordinate over the eye's distance and that distance's inverse, both stepped as 16.16
// numbers, as a 16.16 number of texels.
inline int64_t texel16(int32_t s, int32_t q)
{
    const int64_t n = int64_t(s) * 65536;
    const int64_t d = std::max(q, 1);
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// Every EXACTEVERY pixels the texel coordinates are found exactly, a division each, and
// stepped straight in between, as software renderers have long done; the depth and the
// light step every pixel as in every span. Strictly nearer wins, the low 16 bits of the
// depth are kept. (The span's A is its own: nothing reads it after.)
constexpr int32_t EXACTEVERY = 8;
inline void plainspan(const imagecolour& colour, const int32_t (&G)[5], uint8_t* pix, uint16_t* z, int32_t c0,
                      int32_t c1, int32_t* A)
{
    const int32_t top = colour.top, shift = colour.shift;
    const rampimage& img = *colour.img;
    const uint8_t* const texels = img.texels;
    const int32_t wshift = img.wshift;
    const int64_t wmask = (int64_t(1) << wshift) - 1, hmask = (int64_t(1) << img.hshift) - 1;
    const bool repeats = img.wrapu == WRAP_REPEAT && img.wrapv == WRAP_REPEAT;
    int32_t depth = A[0], light = A[1], s = A[2], t = A[3], q = A[4];
    int64_t u = texel16(s, q), v = texel16(t, q);
    for (int32_t x = c0; x < c1;) {
        const int32_t n = std::min(EXACTEVERY, c1 - x);
        s = fixadd(s, static_cast<int32_t>(static_cast<uint32_t>(G[2]) * static_cast<uint32_t>(n)));
        t = fixadd(t, static_cast<int32_t>(static_cast<uint32_t>(G[3]) * static_cast<uint32_t>(n)));
        q = fixadd(q, static_cast<int32_t>(static_cast<uint32_t>(G[4]) * static_cast<uint32_t>(n)));
        const int64_t u1 = texel16(s, q), v1 = texel16(t, q);
        const int64_t du = (u1 - u) / n, dv = (v1 - v) / n;
        for (const int32_t end = x + n; x < end; x++) {
            const int32_t zv = depth >> 8;
            if (static_cast<int32_t>(z[x]) < zv) {
                const int32_t level = std::clamp(light >> FRACBITS, 0, top);
                if (repeats) {
                    const uint32_t tx = uint32_t((u >> 16) & wmask), ty = uint32_t((v >> 16) & hmask);
                    const uint32_t tb = texels[ty << wshift | tx];
                    pix[x] = static_cast<uint8_t>((tb >> 4) << shift | (level * int32_t((tb & 15) + 1)) >> 4);
                } else {
                    pix[x] = colour.texel(u >> 16, v >> 16, level);
                }
                z[x] = static_cast<uint16_t>(zv);
            }
            depth = fixadd(depth, G[0]);
            light = fixadd(light, G[1]);
            u += du;
            v += dv;
        }
        u = u1;
        v = v1;
    }
}

}  // namespace
