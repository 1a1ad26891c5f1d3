// tridraw_avx2.cpp - the span kernels on 256-bit vectors, for processors that have them.
//
// Sixteen pixels at a time: the 16.16 values of the sixteen columns in two vectors of eight
// 32-bit lanes, their depths shifted down and packed to sixteen 16-bit lanes, tested against
// the depth row with an unsigned maximum (strictly nearer wins), stored, and the colour
// bytes blended in where a pixel was nearer. That is exact while every depth of the span
// lies in 0..65535, which a prepared object always gives; any other span takes the plain
// loop. A span shorter than sixteen pixels is worked as one block that covers it and stays
// inside its row; the pixels of the block outside the span are written back unchanged.
#include "raster/tridraw.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "raster/fixed.h"
#include "raster/trisetup.h"

#if defined(__x86_64__) || defined(__i386__)

// Everything defined from here on is compiled for AVX2 and has internal linkage, so none of
// it can stand in for a plain version elsewhere. The helpers above (fixed.h, trisetup.h,
// the standard library) stay plain and are inlined into these.
#pragma GCC push_options
#pragma GCC target("avx2")
#include <immintrin.h>

#include "raster/rowwalk.h"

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

// The colourings: sixteen colour bytes from the lanes of the attributes, and one colour
// from the attributes of one pixel for the plain loop.
struct depthcolour {
    static constexpr int NA = 1;
    depthcolour(const tri<1>&, const uint8_t*) {}
    __m128i wide(const __m256i* lo, const __m256i* hi) const { return lanebytes<2>(lo[0], hi[0]); }
    uint8_t one(const int32_t* A) const { return static_cast<uint8_t>(A[0] >> FRACBITS); }
};
struct flatcolour {
    static constexpr int NA = 1;
    uint8_t c;
    __m128i v;
    flatcolour(const tri<1>& t, const uint8_t*)
        : c(static_cast<uint8_t>(t.colour)), v(_mm_set1_epi8(static_cast<char>(c))) {}
    __m128i wide(const __m256i*, const __m256i*) const { return v; }
    uint8_t one(const int32_t*) const { return c; }
};
struct gouraudcolour {
    static constexpr int NA = 2;
    gouraudcolour(const tri<2>&, const uint8_t*) {}
    __m128i wide(const __m256i* lo, const __m256i* hi) const { return lanebytes<2>(lo[1], hi[1]); }
    uint8_t one(const int32_t* A) const { return static_cast<uint8_t>(A[1] >> FRACBITS); }
};
// Texel (u + 128) & 255, (v + 128) & 255 of the integer parts: adding 128 to a byte is
// flipping its top bit. The texture has room to read three bytes past its end.
struct texturecolour {
    static constexpr int NA = 3;
    const uint8_t* tex;
    texturecolour(const tri<3>&, const uint8_t* texture) : tex(texture) {}
    static __m256i texel(__m256i u, __m256i v)
    {
        const __m256i uu = _mm256_and_si256(_mm256_srli_epi32(u, 16), _mm256_set1_epi32(0xFF));
        const __m256i vv = _mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0xFF00));
        return _mm256_xor_si256(_mm256_or_si256(uu, vv), _mm256_set1_epi32(0x8080));
    }
    __m128i wide(const __m256i* lo, const __m256i* hi) const
    {
        const int* base = reinterpret_cast<const int*>(tex);
        const __m256i tlo = _mm256_i32gather_epi32(base, texel(lo[1], lo[2]), 1);
        const __m256i thi = _mm256_i32gather_epi32(base, texel(hi[1], hi[2]), 1);
        return lanebytes<0>(tlo, thi);
    }
    uint8_t one(const int32_t* A) const
    {
        const uint32_t u = static_cast<uint32_t>((A[1] >> FRACBITS) + 128) & 255;
        const uint32_t v = static_cast<uint32_t>((A[2] >> FRACBITS) + 128) & 255;
        return tex[v << 8 | u];
    }
};

template <class Colour> struct widekernel {
    static constexpr int NA = Colour::NA;
    int32_t G[NA];
    __m256i steplo[NA], stephi[NA], block[NA];
    Colour colour;

    widekernel(const tri<NA>& t, const uint8_t* texture) : colour(t, texture)
    {
        for (int i = 0; i < NA; i++) {
            G[i] = t.G[i];
            steplo[i] = lanesteps_lo(G[i]);
            stephi[i] = lanesteps_hi(G[i]);
            block[i] = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(G[i]) * BLOCK));
        }
    }

    void plain(uint8_t* pix, uint16_t* z, int32_t c0, int32_t c1, int32_t* A) const
    {
        for (int32_t x = c0; x < c1; x++) {
            const int32_t zv = A[0] >> 8;
            if (static_cast<int32_t>(z[x]) < zv) {
                pix[x] = colour.one(A);
                z[x] = static_cast<uint16_t>(zv);
            }
            for (int i = 0; i < NA; i++)
                A[i] = fixadd(A[i], G[i]);
        }
    }

    // Sixteen pixels from column b, whose values are lo and hi; only the lanes in `lanes`
    // (16-bit masks) may change.
    template <bool partial>
    void sixteen(uint8_t* pix, uint16_t* z, const __m256i* lo, const __m256i* hi, __m256i lanes) const
    {
        const __m256i zv = _mm256_packus_epi32(_mm256_srai_epi32(lo[0], 8), _mm256_srai_epi32(hi[0], 8));
        const __m256i zold = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z));
        __m256i znew = _mm256_max_epu16(zold, zv);
        __m256i nearer = _mm256_andnot_si256(_mm256_cmpeq_epi16(znew, zold), _mm256_set1_epi16(-1));
        if (partial) {
            nearer = _mm256_and_si256(nearer, lanes);
            znew = _mm256_blendv_epi8(zold, znew, nearer);
        }
        if (_mm256_testz_si256(nearer, nearer))
            return;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(z), znew);
        const __m256i m8 = _mm256_permute4x64_epi64(_mm256_packs_epi16(nearer, nearer), 0x08);
        const __m128i mask = _mm256_castsi256_si128(m8);
        const __m128i pold = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pix));
        const __m128i pnew = _mm_blendv_epi8(pold, colour.wide(lo, hi), mask);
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

    void span(uint8_t* pix, uint16_t* z, int32_t c0, int32_t c1, int32_t* A, int32_t width) const
    {
        const int32_t n = c1 - c0;
        // The depths of the span, first and last, without wrapping: all between are in range.
        const int64_t zfirst = A[0];
        const int64_t zlast = zfirst + int64_t(n - 1) * G[0];
        if (width < BLOCK || zlast < 0 || zlast > INT32_MAX || zfirst < 0 ||
            (zfirst >> 8) > 65535 || (zlast >> 8) > 65535) {
            plain(pix, z, c0, c1, A);
            return;
        }
        __m256i lo[NA], hi[NA];
        if (n < BLOCK) {
            const int32_t b = std::min(c0, width - BLOCK);
            lanes(lo, hi, A, b, c0);
            const __m256i idx = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            const __m256i lanemask = _mm256_and_si256(
                _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<int16_t>(c1 - b)), idx),
                _mm256_cmpgt_epi16(idx, _mm256_set1_epi16(static_cast<int16_t>(c0 - b - 1))));
            sixteen<true>(pix + b, z + b, lo, hi, lanemask);
            return;
        }
        lanes(lo, hi, A, c0, c0);
        int32_t x = c0;
        for (; x + BLOCK <= c1; x += BLOCK) {
            sixteen<false>(pix + x, z + x, lo, hi, lo[0]);
            for (int i = 0; i < NA; i++) {
                lo[i] = _mm256_add_epi32(lo[i], block[i]);
                hi[i] = _mm256_add_epi32(hi[i], block[i]);
            }
        }
        if (x < c1) {
            // The last sixteen columns of the span again: those already done keep what they
            // got, since a depth that was stored is no longer strictly nearer than itself.
            lanes(lo, hi, A, c1 - BLOCK, c0);
            sixteen<false>(pix + c1 - BLOCK, z + c1 - BLOCK, lo, hi, lo[0]);
        }
    }
};

template <class Colour>
void drawlists(const trilist* lists, int nlists, int32_t top, int32_t bottom, const drawtarget& tg,
               const uint8_t* texture)
{
    constexpr int NA = Colour::NA;
    for (int l = 0; l < nlists; l++) {
        const tri<NA>* recs = static_cast<const tri<NA>*>(lists[l].records);
        const uint16_t* index = lists[l].index;
        for (int32_t k = 0; k < lists[l].n; k++)
            walktri<NA, widekernel<Colour>>(recs[index ? index[k] : k], top, bottom, tg, texture);
    }
}

}  // namespace

#pragma GCC pop_options

tridrawfn tridrawer_wide(trikind kind)
{
    if (!__builtin_cpu_supports("avx2"))
        return nullptr;
    switch (kind) {
    case KIND_DEPTH: return drawlists<depthcolour>;
    case KIND_FLAT: return drawlists<flatcolour>;
    case KIND_GOURAUD: return drawlists<gouraudcolour>;
    default: return drawlists<texturecolour>;
    }
}

#else

tridrawfn tridrawer_wide(trikind)
{
    return nullptr;
}

#endif
