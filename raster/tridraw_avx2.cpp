// tridraw_avx2.cpp - the span kernels on 256-bit vectors, for processors that have them.
//
// Sixteen pixels at a time: the 16.16 values of the sixteen columns in two vectors of eight
// 32-bit lanes, their depths shifted down and packed to sixteen 16-bit lanes, tested against
// the depth row with an unsigned maximum (strictly nearer wins), stored, and the colour
// bytes blended in where a pixel was nearer. That is exact while every depth of the span
// lies in 0..65535, which a prepared object always gives; any other span takes the plain
// loop. A span shorter than sixteen pixels is worked as one block that covers it and stays
// inside its row; the pixels of the block outside the span are written back unchanged.
#include "raster/tridraw_avx2.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/lwobject.h"
#include "display/colormap.h"
#include "platform/avx2.h"
#include "raster/fixed.h"
#include "raster/triblock.h"
#include "raster/trisetup.h"

AVX2_BEGIN

#include "raster/plainspan.h"
#include "raster/imagespan.h"
#include "raster/rowwalk.h"
#include "raster/simd8.h"

namespace {

constexpr int32_t BLOCK = 16;

// Lane k of the low vector is column k, 8 + k of the high one is column 4 + k (k = 0..3)...
// arranged so that packing the two (which works per 128-bit half) gives columns in order.
inline __m256i lanesteps_lo(int32_t g)
{
    return _mm256_mullo_epi32(_mm256_set1_epi32(g), _mm256_setr_epi32(0, 1, 2, 3, 8, 9, 10, 11));
}
inline __m256i lanesteps_hi(int32_t g)
{
    return _mm256_mullo_epi32(_mm256_set1_epi32(g), _mm256_setr_epi32(4, 5, 6, 7, 12, 13, 14, 15));
}

// Byte `which` of every 32-bit lane of lo and hi, as sixteen bytes in column order.
template <int which> inline __m128i lanebytes(__m256i lo, __m256i hi)
{
    const __m256i plo = _mm256_setr_epi8(
        which, which + 4, which + 8, which + 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        which, which + 4, which + 8, which + 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i phi = _mm256_setr_epi8(
        -1, -1, -1, -1, which, which + 4, which + 8, which + 12, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, which, which + 4, which + 8, which + 12, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i both = _mm256_or_si256(_mm256_shuffle_epi8(lo, plo), _mm256_shuffle_epi8(hi, phi));
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(both, 0x08));
}

// Byte `which` of each 32-bit lane of v (columns 0..7), as eight bytes in the low half.
template <int which> inline __m128i lanebytes8(__m256i v)
{
    const __m256i p = _mm256_setr_epi8(
        which, which + 4, which + 8, which + 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        which, which + 4, which + 8, which + 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i b = _mm256_shuffle_epi8(v, p);
    return _mm_unpacklo_epi32(_mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1));
}

// The colourings of plainspan.h, with sixteen colour bytes from the lanes of the attributes
// (wide) and eight (eight) besides the colour of one pixel.
struct depthwide : depthcolour {
    using depthcolour::depthcolour;
    __m128i wide(const __m256i* lo, const __m256i* hi, int32_t, int32_t) const { return lanebytes<2>(lo[0], hi[0]); }
    __m128i eight(const __m256i* v, int32_t, int32_t) const { return lanebytes8<2>(v[0]); }
};
struct flatwide : flatcolour {
    __m128i v;
    flatwide(const tri<1>& t, const uint8_t* texture)
        : flatcolour(t, texture), v(_mm_set1_epi8(static_cast<char>(c))) {}
    __m128i wide(const __m256i*, const __m256i*, int32_t, int32_t) const { return v; }
    __m128i eight(const __m256i*, int32_t, int32_t) const { return v; }
};
struct gouraudwide : gouraudcolour {
    using gouraudcolour::gouraudcolour;
    __m128i wide(const __m256i* lo, const __m256i* hi, int32_t, int32_t) const { return lanebytes<2>(lo[1], hi[1]); }
    __m128i eight(const __m256i* v, int32_t, int32_t) const { return lanebytes8<2>(v[1]); }
};
// Adding 128 to a byte is flipping its top bit.
struct texturewide : texturecolour {
    using texturecolour::texturecolour;
    static __m256i texel(__m256i u, __m256i v)
    {
        const __m256i uu = _mm256_and_si256(_mm256_srli_epi32(u, 16), _mm256_set1_epi32(0xFF));
        const __m256i vv = _mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0xFF00));
        return _mm256_xor_si256(_mm256_or_si256(uu, vv), _mm256_set1_epi32(0x8080));
    }
    // The texels by plain loads, put into two vectors byte by byte: a gather costs more than
    // the loads it stands for, and bytes stored one by one could not be read back as one.
    __m128i wide(const __m256i* lo, const __m256i* hi, int32_t, int32_t) const
    {
        alignas(32) uint16_t idx[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(idx),
                           _mm256_packus_epi32(texel(lo[1], lo[2]), texel(hi[1], hi[2])));
        __m128i a = _mm_cvtsi32_si128(tex[idx[0]]), b = _mm_cvtsi32_si128(tex[idx[8]]);
        a = _mm_insert_epi8(a, tex[idx[1]], 1), b = _mm_insert_epi8(b, tex[idx[9]], 1);
        a = _mm_insert_epi8(a, tex[idx[2]], 2), b = _mm_insert_epi8(b, tex[idx[10]], 2);
        a = _mm_insert_epi8(a, tex[idx[3]], 3), b = _mm_insert_epi8(b, tex[idx[11]], 3);
        a = _mm_insert_epi8(a, tex[idx[4]], 4), b = _mm_insert_epi8(b, tex[idx[12]], 4);
        a = _mm_insert_epi8(a, tex[idx[5]], 5), b = _mm_insert_epi8(b, tex[idx[13]], 5);
        a = _mm_insert_epi8(a, tex[idx[6]], 6), b = _mm_insert_epi8(b, tex[idx[14]], 6);
        a = _mm_insert_epi8(a, tex[idx[7]], 7), b = _mm_insert_epi8(b, tex[idx[15]], 7);
        return _mm_unpacklo_epi64(a, b);
    }
    __m128i eight(const __m256i* v, int32_t, int32_t) const
    {
        alignas(32) uint32_t idx[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(idx), texel(v[1], v[2]));
        __m128i a = _mm_cvtsi32_si128(tex[idx[0]]), b = _mm_cvtsi32_si128(tex[idx[4]]);
        a = _mm_insert_epi8(a, tex[idx[1]], 1), b = _mm_insert_epi8(b, tex[idx[5]], 1);
        a = _mm_insert_epi8(a, tex[idx[2]], 2), b = _mm_insert_epi8(b, tex[idx[6]], 2);
        a = _mm_insert_epi8(a, tex[idx[3]], 3), b = _mm_insert_epi8(b, tex[idx[7]], 3);
        return _mm_unpacklo_epi32(a, b);
    }
};

// The dither's thresholds (imagespan.h) of eight lanes whose columns are x + lane modulo 4
// (the columns of a block's low and high vector, and of a block of eight, are), by the row
// y & 3 and x & 3.
struct dithertable {
    alignas(32) int32_t at[4][4][8];
};
constexpr dithertable makedither()
{
    dithertable d{};
    for (int32_t y = 0; y < 4; y++)
        for (int32_t x = 0; x < 4; x++)
            for (int32_t l = 0; l < 8; l++)
                d.at[y][x][l] = dither4(x + l, y);
    return d;
}
constexpr dithertable DITHER8 = makedither();

// The pictures' pixels in lanes, step for step as imagecolour::one works them: the quotient
// and its floor in single precision (IEEE in lanes as in one), the wraps by masks and
// comparisons, the texels by plain loads (a gather would read past the picture's end), the
// level by integer products.
struct imagewide : imagecolour {
    const uint8_t* tex;
    __m128i wshift, shiftv;
    __m256i side[2], last[2], twice[2], base, toplight, topv;
    uint8_t mode[2];
    imagewide(const tri<5>& t, const uint8_t* texture) : imagewide(t.colour, texture) {}
    imagewide(uint32_t picture, const uint8_t* texture) : imagecolour(picture, texture)
    {
        tex = img->texels;
        wshift = _mm_cvtsi32_si128(img->wshift);
        shiftv = _mm_cvtsi32_si128(shift);
        const int32_t bits[2] = {img->wshift, img->hshift};
        mode[0] = img->wrapu;
        mode[1] = img->wrapv;
        for (int k = 0; k < 2; k++) {
            side[k] = _mm256_set1_epi32(int32_t(1) << bits[k]);
            last[k] = _mm256_set1_epi32((int32_t(1) << bits[k]) - 1);
            twice[k] = _mm256_set1_epi32((int32_t(2) << bits[k]) - 1);
        }
        base = _mm256_set1_epi32(img->baseramp);
        toplight = _mm256_set1_epi32(((top + 1) << FRACBITS) - 1);
        topv = _mm256_set1_epi32(top);
    }
    static __m256i texel8(__m256i s, __m256 r)
    {
        __m256 u = _mm256_mul_ps(_mm256_cvtepi32_ps(s), r);
        u = _mm256_min_ps(_mm256_max_ps(u, _mm256_set1_ps(-TEXELFAR)), _mm256_set1_ps(TEXELFAR));
        return _mm256_cvttps_epi32(_mm256_floor_ps(u));
    }
    // imagecolour::wrap of coordinate k (0 across, 1 down); a reset layer's lanes outside its
    // picture are set in `outside`.
    __m256i wrap8(__m256i c, int k, __m256i& outside) const
    {
        switch (mode[k]) {
        case WRAP_RESET: {
            const __m256i in = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), c),
                                                   _mm256_cmpgt_epi32(side[k], c));
            outside = _mm256_or_si256(outside, _mm256_andnot_si256(in, _mm256_set1_epi32(-1)));
            return _mm256_and_si256(c, in);
        }
        case WRAP_EDGE: return _mm256_min_epi32(_mm256_max_epi32(c, _mm256_setzero_si256()), last[k]);
        case WRAP_MIRROR: {
            const __m256i m = _mm256_and_si256(c, twice[k]);
            return _mm256_blendv_epi8(m, _mm256_sub_epi32(twice[k], m), _mm256_cmpgt_epi32(m, last[k]));
        }
        default: return _mm256_and_si256(c, last[k]);
        }
    }
    // Eight pixels of row y whose columns are x + lane modulo 4, from their values a.
    __attribute__((always_inline)) __m256i pixels8(const __m256i* a, int32_t x, int32_t y) const
    {
        const __m256 r = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(_mm256_max_epi32(a[4], _mm256_set1_epi32(1))));
        return lit8(texel8(a[2], r), texel8(a[3], r), a[1], x, y);
    }
    // imagecolour::lit in lanes.
    __attribute__((always_inline)) __m256i lit8(__m256i u, __m256i v, __m256i light, int32_t x, int32_t y) const
    {
        __m256i outside = _mm256_setzero_si256();
        const __m256i tx = wrap8(u, 0, outside);
        const __m256i ty = wrap8(v, 1, outside);
        alignas(32) uint32_t idx[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(idx), _mm256_or_si256(_mm256_sll_epi32(ty, wshift), tx));
        const __m256i t = _mm256_setr_epi32(tex[idx[0]], tex[idx[1]], tex[idx[2]], tex[idx[3]], tex[idx[4]], tex[idx[5]],
                                            tex[idx[6]], tex[idx[7]]);
        const __m256i ramp = _mm256_blendv_epi8(_mm256_srli_epi32(t, 4), base, outside);
        const __m256i bright = _mm256_blendv_epi8(_mm256_add_epi32(_mm256_and_si256(t, _mm256_set1_epi32(15)), _mm256_set1_epi32(1)),
                                                  _mm256_set1_epi32(16), outside);
        const __m256i l = _mm256_min_epi32(_mm256_max_epi32(light, _mm256_setzero_si256()), toplight);
        const __m256i thr = _mm256_load_si256(reinterpret_cast<const __m256i*>(DITHER8.at[y & 3][x & 3]));
        const __m256i level = _mm256_min_epi32(_mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(l, bright), thr), LEVELBITS), topv);
        return _mm256_or_si256(_mm256_sll_epi32(ramp, shiftv), level);
    }
    __m128i wide(const __m256i* lo, const __m256i* hi, int32_t x, int32_t y) const
    {
        return lanebytes<0>(pixels8(lo, x, y), pixels8(hi, x, y));
    }
    __m128i eight(const __m256i* v, int32_t x, int32_t y) const { return lanebytes8<0>(pixels8(v, x, y)); }
};

// affinecolour in lanes: the texels' coordinates are the integer parts of u and v.
struct affinewide : imagewide {
    static constexpr int NA = 4;
    affinewide(const tri<5>& t, const uint8_t* texture) : imagewide(t.colour & ~IMAGEAFFINE, texture) {}
    uint8_t one(const int32_t* A, int32_t x, int32_t y) const { return straightpixel(*this, A, x, y); }
    __attribute__((always_inline)) __m256i pixels8(const __m256i* a, int32_t x, int32_t y) const
    {
        return lit8(_mm256_srai_epi32(a[2], FRACBITS), _mm256_srai_epi32(a[3], FRACBITS), a[1], x, y);
    }
    __m128i wide(const __m256i* lo, const __m256i* hi, int32_t x, int32_t y) const
    {
        return lanebytes<0>(pixels8(lo, x, y), pixels8(hi, x, y));
    }
    __m128i eight(const __m256i* v, int32_t x, int32_t y) const { return lanebytes8<0>(pixels8(v, x, y)); }
};

// A tiny triangle's pixels in lanes, as tinycolour works them: the threshold added to the
// level, the truncation, the clamps, the ramp.
struct tinywide : tinycolour {
    __m256i rampv, topv;
    tinywide(const tri<5>& t, const uint8_t* texture)
        : tinycolour(t, texture), rampv(_mm256_set1_epi32(ramp)), topv(_mm256_set1_epi32(top))
    {
    }
    __attribute__((always_inline)) __m256i pixels8(__m256i a, int32_t x, int32_t y) const
    {
        const __m256i thr = _mm256_srai_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(DITHER8.at[y & 3][x & 3])),
                                              LEVELBITS - FRACBITS);
        const __m256i l = _mm256_add_epi32(_mm256_max_epi32(a, _mm256_setzero_si256()), thr);
        return _mm256_or_si256(rampv, _mm256_min_epi32(_mm256_srai_epi32(l, FRACBITS), topv));
    }
    __m128i wide(const __m256i* lo, const __m256i* hi, int32_t x, int32_t y) const
    {
        return lanebytes<0>(pixels8(lo[1], x, y), pixels8(hi[1], x, y));
    }
    __m128i eight(const __m256i* v, int32_t x, int32_t y) const { return lanebytes8<0>(pixels8(v[1], x, y)); }
};

extern const int16_t fromlane[];
extern const int16_t belowlane[];

template <class Colour> struct widekernel {
    static constexpr int NA = Colour::NA;
    int32_t G[NA];
    __m256i steplo[NA], stephi[NA], block[NA], step8[NA];
    Colour colour;

    template <int RA> widekernel(const tri<RA>& t, const uint8_t* texture) : colour(t, texture)
    {
        for (int i = 0; i < NA; i++) {
            G[i] = t.G[i];
            steplo[i] = lanesteps_lo(G[i]);
            stephi[i] = lanesteps_hi(G[i]);
            step8[i] = _mm256_permute2x128_si256(steplo[i], stephi[i], 0x20);
            block[i] = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(G[i]) * BLOCK));
        }
    }

    void plain(uint8_t* pix, uint16_t* z, int32_t c0, int32_t c1, int32_t* A, int32_t y) const
    {
        plainspan(colour, G, pix, z, c0, c1, A, y);
    }

    // Sixteen pixels from column x of row y (pix and z at column x), whose values are lo and
    // hi; only the lanes in `lanes` (16-bit masks) may change.
    template <bool partial>
    __attribute__((always_inline)) void sixteen(uint8_t* pix, uint16_t* z, const __m256i* lo, const __m256i* hi, __m256i lanes,
                                                int32_t x, int32_t y) const
    {
        const __m256i zv = _mm256_packus_epi32(_mm256_srai_epi32(lo[0], 8), _mm256_srai_epi32(hi[0], 8));
        const __m256i zold = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z));
        __m256i znew = _mm256_max_epu16(zold, zv);
        __m256i nearer = _mm256_andnot_si256(_mm256_cmpeq_epi16(znew, zold), _mm256_set1_epi16(-1));
        if (partial) {
            nearer = _mm256_and_si256(nearer, lanes);
            znew = _mm256_blendv_epi8(zold, znew, nearer);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(z), znew);
        const __m256i m8 = _mm256_permute4x64_epi64(_mm256_packs_epi16(nearer, nearer), 0x08);
        const __m128i mask = _mm256_castsi256_si128(m8);
        const __m128i pold = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pix));
        const __m128i pnew = _mm_blendv_epi8(pold, colour.wide(lo, hi, x, y), mask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pix), pnew);
    }

    // Values of the sixteen columns from column b, where the first column of the span, c0,
    // has A.
    void lanes(__m256i* lo, __m256i* hi, const int32_t* A, int32_t b, int32_t c0) const
    {
        for (int i = 0; i < NA; i++) {
            const __m256i base = _mm256_set1_epi32(advance(A[i], G[i], int64_t(b) - c0));
            lo[i] = _mm256_add_epi32(base, steplo[i]);
            hi[i] = _mm256_add_epi32(base, stephi[i]);
        }
    }

    // A span of at most eight pixels as one block of eight from column b: lanes lo..hi-1 are
    // the span's pixels, base holds the values of column b. Half the width of sixteen, for
    // half the work where that is all there is.
    __attribute__((always_inline)) void shortspan8(uint8_t* pix, uint16_t* z, int32_t b, int32_t lo, int32_t hi, const int32_t* base,
                                                   int32_t y) const
    {
        const __m128i lanemask = _mm_and_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(fromlane + BLOCK - lo)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(belowlane + BLOCK - hi)));
        __m256i v[NA];
        for (int i = 0; i < NA; i++)
            v[i] = _mm256_add_epi32(_mm256_set1_epi32(base[i]), step8[i]);
        const __m256i d = _mm256_srai_epi32(v[0], 8);
        const __m128i zv = _mm_packus_epi32(_mm256_castsi256_si128(d), _mm256_extracti128_si256(d, 1));
        const __m128i zold = _mm_loadu_si128(reinterpret_cast<const __m128i*>(z + b));
        const __m128i zmax = _mm_max_epu16(zold, zv);
        const __m128i nearer = _mm_andnot_si128(_mm_cmpeq_epi16(zmax, zold), lanemask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(z + b), _mm_blendv_epi8(zold, zmax, nearer));
        const __m128i mask = _mm_packs_epi16(nearer, nearer);
        const __m128i pold = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pix + b));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pix + b), _mm_blendv_epi8(pold, colour.eight(v, b, y), mask));
    }

    // A span of at most sixteen pixels as one block from column b: lanes lo..hi-1 are the
    // span's pixels, base holds the values of column b.
    __attribute__((always_inline)) void shortspan(uint8_t* pix, uint16_t* z, int32_t b, int32_t lo, int32_t hi, const int32_t* base,
                                                  int32_t y) const
    {
        const __m256i lanemask = _mm256_and_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fromlane + BLOCK - lo)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(belowlane + BLOCK - hi)));
        __m256i lov[NA], hiv[NA];
        for (int i = 0; i < NA; i++) {
            const __m256i v = _mm256_set1_epi32(base[i]);
            lov[i] = _mm256_add_epi32(v, steplo[i]);
            hiv[i] = _mm256_add_epi32(v, stephi[i]);
        }
        sixteen<true>(pix + b, z + b, lov, hiv, lanemask, b, y);
    }

    // A span of more than sixteen pixels: whole blocks, then the last sixteen columns again.
    void longspan(uint8_t* pix, uint16_t* z, int32_t c0, int32_t c1, const int32_t* A, int32_t y) const
    {
        __m256i lo[NA], hi[NA];
        lanes(lo, hi, A, c0, c0);
        int32_t x = c0;
        for (; x + BLOCK <= c1; x += BLOCK) {
            sixteen<false>(pix + x, z + x, lo, hi, lo[0], x, y);
            for (int i = 0; i < NA; i++) {
                lo[i] = _mm256_add_epi32(lo[i], block[i]);
                hi[i] = _mm256_add_epi32(hi[i], block[i]);
            }
        }
        if (x < c1) {
            // The columns already done keep what they got: a depth that was stored is no
            // longer strictly nearer than itself.
            lanes(lo, hi, A, c1 - BLOCK, c0);
            sixteen<false>(pix + c1 - BLOCK, z + c1 - BLOCK, lo, hi, lo[0], c1 - BLOCK, y);
        }
    }

    // A row that is not one short block: depths out of the 16-bit range (the plain loop from
    // the span's first column, lo), or a long span (which starts at b, lo being 0 then).
    __attribute__((noinline)) void otherrow(uint8_t* pix, uint16_t* z, int32_t b, int32_t lo, int32_t hi,
                                            const int32_t (*sbase)[8], int32_t j, bool inrange, int32_t y) const
    {
        int32_t A[NA];
        for (int i = 0; i < NA; i++)
            A[i] = advance(sbase[i][j], G[i], lo);
        if (inrange)
            longspan(pix, z, b, b + hi, A, y);
        else
            plain(pix, z, b + lo, b + hi, A, y);
    }

    // Any span, its depths checked first: the blocks while they are all in 0..65535.
    void span(uint8_t* pix, uint16_t* z, int32_t c0, int32_t c1, int32_t* A, int32_t cols, int32_t y) const
    {
        const int32_t n = c1 - c0;
        // The depths of the span, first and last, without wrapping: all between are in range.
        const int64_t zfirst = A[0];
        const int64_t zlast = zfirst + int64_t(n - 1) * G[0];
        if (cols < BLOCK || zfirst < 0 || zlast < 0 || (zfirst >> 8) > 65535 || (zlast >> 8) > 65535) {
            plain(pix, z, c0, c1, A, y);
            return;
        }
        if (n > BLOCK) {
            longspan(pix, z, c0, c1, A, y);
            return;
        }
        const int32_t b = std::min(c0, cols - BLOCK);
        int32_t base[NA];
        for (int i = 0; i < NA; i++)
            base[i] = advance(A[i], G[i], int64_t(b) - c0);
        shortspan(pix, z, b, c0 - b, c1 - b, base, y);
    }
};

// Lane masks: fromlane + 16 - lo has lanes lo.. set, belowlane + 16 - hi lanes ..hi-1; the
// first eight of them are the masks of a block of eight.
alignas(64) const int16_t fromlane[2 * BLOCK] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
alignas(64) const int16_t belowlane[2 * BLOCK] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The rows of a triangle eight at a time: each row's first column, span and values there
// worked out in the lanes of vectors, the same arithmetic as for one row, then the spans.
// The depths of a row can be checked in 32 bits when a row's whole change of depth,
// |G| x width, stays below 2^30; otherwise each span checks its own.
template <class Colour, int RA>
__attribute__((noinline)) void walkwide(const tri<RA>& t, int32_t top, int32_t bottom,
                                        const drawtarget& tg, const uint8_t* texture)
{
    constexpr int NA = Colour::NA;
    const widekernel<Colour> kernel(t, texture);
    const int64_t g0 = t.G[0] < 0 ? -int64_t(t.G[0]) : int64_t(t.G[0]);
    if (tg.width < BLOCK || g0 * tg.width >= (int64_t(1) << 30)) {
        walktri<NA, widekernel<Colour>>(t, top, bottom, tg, texture);
        return;
    }
    const size_t w = static_cast<size_t>(tg.width);
    const __m256i rowidx = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i fracmask = _mm256_set1_epi32(FRACMASK);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i vwidth = _mm256_set1_epi32(tg.width);
    const __m256i lastblock = _mm256_set1_epi32(tg.width - BLOCK);
    const __m256i one = _mm256_set1_epi32(1);
    __m256 g[NA];
    __m256i G[NA];
    for (int i = 0; i < NA; i++) {
        g[i] = _mm256_set1_ps(t.g[i]);
        G[i] = _mm256_set1_epi32(t.G[i]);
    }
    alignas(32) int32_t sb[8], slo[8], shi[8], sbase[NA][8];

    for (const tripart<RA>& p : t.part) {
        const int32_t first = std::max(p.first, top);
        const int32_t last = std::min(p.last, bottom);
        if (first > last)
            continue;
        const int64_t k = int64_t(first) - p.first;
        const __m256i dxl = _mm256_set1_epi32(p.dxl), dxr = _mm256_set1_epi32(p.dxr);
        __m256i xl = _mm256_add_epi32(_mm256_set1_epi32(advance(p.xl, p.dxl, k)), _mm256_mullo_epi32(dxl, rowidx));
        __m256i xr = _mm256_add_epi32(_mm256_set1_epi32(advance(p.xr, p.dxr, k)), _mm256_mullo_epi32(dxr, rowidx));
        __m256i al[NA], dal[NA];
        for (int i = 0; i < NA; i++) {
            dal[i] = _mm256_set1_epi32(p.dal[i]);
            al[i] = _mm256_add_epi32(_mm256_set1_epi32(advance(p.al[i], p.dal[i], k)), _mm256_mullo_epi32(dal[i], rowidx));
        }
        const __m256i dxl8 = _mm256_slli_epi32(dxl, 3), dxr8 = _mm256_slli_epi32(dxr, 3);
        __m256i dal8[NA];
        for (int i = 0; i < NA; i++)
            dal8[i] = _mm256_slli_epi32(dal[i], 3);

        for (int32_t y = first; y <= last; y += 8) {
            const __m256i xs = _mm256_srai_epi32(xl, FRACBITS);
            const __m256i xe = _mm256_srai_epi32(xr, FRACBITS);
            const __m256i c0 = _mm256_max_epi32(xs, zero);
            const __m256i c1 = _mm256_min_epi32(xe, vwidth);
            const __m256i b = _mm256_min_epi32(c0, lastblock);
            const __m256 q = _mm256_cvtepi32_ps(_mm256_and_si256(xl, fracmask));
            // The values at column xs, taken to column b where the block starts.
            const __m256i tob = _mm256_sub_epi32(b, xs);
            const __m256i ends = _mm256_sub_epi32(c1, b);
            __m256i base0 = zero;
            for (int i = 0; i < NA; i++) {
                __m256i A = _mm256_add_epi32(_mm256_sub_epi32(al[i], ftoi_sat8(_mm256_mul_ps(q, g[i]))), G[i]);
                A = _mm256_add_epi32(A, _mm256_mullo_epi32(tob, G[i]));
                if (i == 0)
                    base0 = A;
                _mm256_store_si256(reinterpret_cast<__m256i*>(sbase[i]), A);
            }
            // Depths in 0..65535 from column b to the span's end (a few columns more than the
            // span when the block starts before it: still exact, only more often the plain loop).
            const __m256i zlast = _mm256_add_epi32(base0, _mm256_mullo_epi32(_mm256_sub_epi32(ends, one), G[0]));
            const __m256i ok = _mm256_cmpeq_epi32(_mm256_srli_epi32(_mm256_or_si256(base0, zlast), 24), zero);
            _mm256_store_si256(reinterpret_cast<__m256i*>(sb), b);
            _mm256_store_si256(reinterpret_cast<__m256i*>(slo), _mm256_sub_epi32(c0, b));
            _mm256_store_si256(reinterpret_cast<__m256i*>(shi), ends);

            const int32_t rows = std::min(8, last - y + 1);
            const unsigned okrows = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(ok)));
            uint8_t* prow = tg.pix + static_cast<size_t>(y - tg.ptop) * w;
            uint16_t* zrow = tg.z + static_cast<size_t>(y - tg.ztop) * w;
            for (int32_t j = 0; j < rows; j++, prow += w, zrow += w) {
                const int32_t lo = slo[j], hi = shi[j];
                if (hi <= lo)
                    continue;
                if (!(okrows >> j & 1) || hi > BLOCK) {
                    kernel.otherrow(prow, zrow, sb[j], lo, hi, sbase, j, okrows >> j & 1, y + j);
                    continue;
                }
                int32_t base[NA];
                for (int i = 0; i < NA; i++)
                    base[i] = sbase[i][j];
                if (hi <= BLOCK / 2)
                    kernel.shortspan8(prow, zrow, sb[j], lo, hi, base, y + j);
                else
                    kernel.shortspan(prow, zrow, sb[j], lo, hi, base, y + j);
            }
            xl = _mm256_add_epi32(xl, dxl8);
            xr = _mm256_add_epi32(xr, dxr8);
            for (int i = 0; i < NA; i++)
                al[i] = _mm256_add_epi32(al[i], dal8[i]);
        }
    }
}

// How many records ahead of the one being drawn are fetched into the cache.
constexpr int32_t PREFETCH = 6;

// At most this many columns between the edges, on any row: a narrow triangle.
constexpr int32_t NARROW = 3;

template <int NA> inline bool narrow(const tri<NA>& t)
{
    for (const tripart<NA>& p : t.part) {
        if (p.first > p.last)
            continue;
        const int64_t rows = int64_t(p.last) - p.first;
        const int64_t w0 = (int64_t(p.xr) - p.xl) >> FRACBITS;
        const int64_t w1 = (int64_t(p.xr) + rows * p.dxr - (int64_t(p.xl) + rows * p.dxl)) >> FRACBITS;
        if (w0 > NARROW || w1 > NARROW)
            return false;
    }
    return true;
}

// The plain loop for every span: what a triangle of a few pixels a row is drawn with,
// where setting up vectors costs more than the pixels (a picture's vectors included).
template <class Colour> struct plainof {
    using type = Colour;
};
template <> struct plainof<imagewide> {
    using type = imagecolour;
};
template <> struct plainof<affinewide> {
    using type = affinecolour;
};
template <> struct plainof<tinywide> {
    using type = tinycolour;
};
template <class Colour, int RA>
__attribute__((noinline)) void walknarrow(const tri<RA>& t, int32_t top, int32_t bottom,
                                          const drawtarget& tg, const uint8_t* texture)
{
    walktri<Colour::NA, plainkernel<typename plainof<Colour>::type>>(t, top, bottom, tg, texture);
}

template <class Colour>
void drawlists(const recordlist* lists, int nlists, int32_t top, int32_t bottom, const drawtarget& tg,
               const uint8_t* texture)
{
    eachlisted<Colour::NA, PREFETCH>(lists, nlists, [&](const tri<Colour::NA>& t) {
        if (narrow(t))
            walknarrow<Colour>(t, top, bottom, tg, texture);
        else
            walkwide<Colour>(t, top, bottom, tg, texture);
    });
}

// The pictures' records, some of them Gouraud triangles (IMAGESHADED), which go as the
// Gouraud filler's own, dithered for a tiny triangle of a picture (IMAGETINY), and some
// placed straight (IMAGEAFFINE).
template <>
void drawlists<imagewide>(const recordlist* lists, int nlists, int32_t top, int32_t bottom, const drawtarget& tg,
                          const uint8_t* texture)
{
    eachlisted<5, PREFETCH>(lists, nlists, [&](const tri<5>& t) {
        const bool thin = narrow(t);
        if (t.colour & IMAGETINY) {
            if (thin)
                walknarrow<tinywide>(t, top, bottom, tg, texture);
            else
                walkwide<tinywide>(t, top, bottom, tg, texture);
        } else if (t.colour & IMAGESHADED) {
            if (thin)
                walknarrow<gouraudwide>(t, top, bottom, tg, texture);
            else
                walkwide<gouraudwide>(t, top, bottom, tg, texture);
        } else if (t.colour & IMAGEAFFINE) {
            if (thin)
                walknarrow<affinewide>(t, top, bottom, tg, texture);
            else
                walkwide<affinewide>(t, top, bottom, tg, texture);
        } else if (thin) {
            walknarrow<imagewide>(t, top, bottom, tg, texture);
        } else {
            walkwide<imagewide>(t, top, bottom, tg, texture);
        }
    });
}

}  // namespace

AVX2_END

tridrawfn tridrawer_avx2(trikind kind)
{
    switch (kind) {
    case KIND_NONE: return nullptr;
    case KIND_DEPTH: return drawlists<depthwide>;
    case KIND_FLAT: return drawlists<flatwide>;
    case KIND_GOURAUD: return drawlists<gouraudwide>;
    case KIND_TEXTURE: return drawlists<texturewide>;
    case KIND_IMAGE: return drawlists<imagewide>;
    }
    return nullptr;
}
