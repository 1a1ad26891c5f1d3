// imagespan.h - the surfaces style's pictures: a pixel's texel found in perspective, wrapped, and lit within its ramp.
//
// Only the plain drawers include it: a division a pixel gives vectors nothing to win.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/lwobject.h"
#include "display/colormap.h"
#include "raster/fixed.h"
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
    static int64_t floordiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    uint8_t one(const int32_t* A) const
    {
        const int32_t level = std::clamp(A[1] >> FRACBITS, 0, top);
        const int64_t q = std::max(A[4], 1);
        const int32_t x = wrap(floordiv(A[2], q), img->wshift, img->wrapu);
        const int32_t y = wrap(floordiv(A[3], q), img->hshift, img->wrapv);
        if (x < 0 || y < 0)
            return static_cast<uint8_t>(img->baseramp << shift | level);
        const uint32_t t = img->texels[uint32_t(y) << img->wshift | uint32_t(x)];
        return static_cast<uint8_t>((t >> 4) << shift | (level * int32_t((t & 15) + 1)) >> 4);
    }
};

}  // namespace
