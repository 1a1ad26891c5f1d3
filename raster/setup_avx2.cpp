// setup_avx2.cpp - the set-up of eight triangles at once, one in each lane of 256-bit vectors.
//
// Each lane goes through exactly the single-precision operations of setuptri (trisetup.h),
// in the same order: the sort by row, the slopes, the choice of sides, the gradients, the
// 16.16 conversions and the cut to the drawable rows. Lanes do not mix, and every
// operation is one IEEE operation or an integer one that wraps the same way, so a lane holds
// bit for bit what setuptri gives for its triangle.
#include "raster/setup_avx2.h"

#include <cstddef>
#include <cstdint>

#include "platform/avx2.h"
#include "raster/triblock.h"
#include "raster/trisetup.h"

AVX2_BEGIN

#include "raster/simd8.h"

namespace {

inline __m256 load(const float* p)
{
    return _mm256_loadu_ps(p);
}
inline void store(int32_t* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// v + k steps in 16.16, wrapping: the low 32 bits of the product, as advance() does.
inline __m256i advance8(__m256i v, __m256i step, __m256i k)
{
    return _mm256_add_epi32(v, _mm256_mullo_epi32(k, step));
}

// (x >> 16) of an integer held exactly in a double: the floor of x / 65536.
inline __m256d shift16(__m256d x)
{
    return _mm256_floor_pd(_mm256_mul_pd(x, _mm256_set1_pd(1.0 / 65536.0)));
}

// Eight field vectors (words k..k+7 of eight records) turned round: record l gets lane l of
// each, as its words k..k+7.
template <int NA> inline void transpose8(const __m256i* r, trirecord<NA>* out, int k)
{
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    const __m256i c[8] = {
        _mm256_permute2x128_si256(u0, u4, 0x20), _mm256_permute2x128_si256(u1, u5, 0x20),
        _mm256_permute2x128_si256(u2, u6, 0x20), _mm256_permute2x128_si256(u3, u7, 0x20),
        _mm256_permute2x128_si256(u0, u4, 0x31), _mm256_permute2x128_si256(u1, u5, 0x31),
        _mm256_permute2x128_si256(u2, u6, 0x31), _mm256_permute2x128_si256(u3, u7, 0x31),
    };
    for (int l = 0; l < 8; l++)
        _mm256_store_si256(reinterpret_cast<__m256i*>(reinterpret_cast<int32_t*>(&out[l]) + k), c[l]);
}

// One half (four lanes) of trispan's bounds: the lowest left and highest right column of
// the parts, and whether an edge wraps; in doubles, where every value is exact.
struct spanhalf {
    __m256d lo, hi, wrap;
};

inline void spanpart(spanhalf& h, __m128i xl, __m128i dxl, __m128i xr, __m128i dxr, __m128i rows,
                     __m256d live)
{
    const __m256d r = _mm256_cvtepi32_pd(rows);
    const __m256d l0 = _mm256_cvtepi32_pd(xl), r0 = _mm256_cvtepi32_pd(xr);
    const __m256d l1 = _mm256_add_pd(l0, _mm256_mul_pd(r, _mm256_cvtepi32_pd(dxl)));
    const __m256d r1 = _mm256_add_pd(r0, _mm256_mul_pd(r, _mm256_cvtepi32_pd(dxr)));
    const __m256d lim = _mm256_set1_pd(2147483647.0), low = _mm256_set1_pd(-2147483648.0);
    __m256d wrap = _mm256_or_pd(_mm256_cmp_pd(l1, lim, _CMP_GT_OQ), _mm256_cmp_pd(l1, low, _CMP_LT_OQ));
    wrap = _mm256_or_pd(wrap, _mm256_or_pd(_mm256_cmp_pd(r1, lim, _CMP_GT_OQ), _mm256_cmp_pd(r1, low, _CMP_LT_OQ)));
    h.wrap = _mm256_or_pd(h.wrap, _mm256_and_pd(wrap, live));
    const __m256d lo = _mm256_min_pd(shift16(l0), shift16(l1));
    const __m256d hi = _mm256_max_pd(shift16(r0), shift16(r1));
    h.lo = _mm256_blendv_pd(h.lo, _mm256_min_pd(h.lo, lo), live);
    h.hi = _mm256_blendv_pd(h.hi, _mm256_max_pd(h.hi, hi), live);
}

template <int NA>
unsigned widesetup(const triverts<NA>& in, int n, int32_t cols, int32_t rows, trirecord<NA>* out,
                   trireach& reach)
{
    // The records' words field by field, in the order of tri<NA>: each vector holds one
    // field of the eight triangles; transposed at the end into the eight records.
    constexpr int W = RECORDWORDS<NA>;
    constexpr int PART = 6 + 2 * NA;
    constexpr int FIRST = 0, LAST = 1, XL = 2, DXL = 3, XR = 4, DXR = 5, AL = 6, DAL = 6 + NA;
    constexpr int G_ = 2 * PART, GI = 2 * PART + NA, COLOUR = 2 * PART + 2 * NA;
    static_assert(offsetof(tripart<NA>, al) == 4 * AL && offsetof(tripart<NA>, dal) == 4 * DAL);
    static_assert(offsetof(tri<NA>, g) == 4 * G_ && offsetof(tri<NA>, G) == 4 * GI &&
                  offsetof(tri<NA>, colour) == 4 * COLOUR);
    __m256i f[W];
    for (int k = COLOUR + 1; k < W; k++)
        f[k] = _mm256_setzero_si256();      // the padding; every other word is set below
    __m256 x[3], y[3], a[3][NA];
    for (int k = 0; k < 3; k++) {
        x[k] = load(in.x[k]);
        y[k] = load(in.y[k]);
        for (int i = 0; i < NA; i++)
            a[k][i] = load(in.a[k][i]);
    }

    // Sort by row: swap where the first is strictly lower (NaN compares false, as in C++).
    auto cswap = [&](int p, int q) {
        const __m256 m = _mm256_cmp_ps(y[p], y[q], _CMP_GT_OQ);
        auto sw = [&](__m256& u, __m256& v) {
            const __m256 t = sel(m, v, u);
            v = sel(m, u, v);
            u = t;
        };
        sw(x[p], x[q]);
        sw(y[p], y[q]);
        for (int i = 0; i < NA; i++)
            sw(a[p][i], a[q][i]);
    };
    cswap(0, 1);
    cswap(1, 2);
    cswap(0, 1);

    const __m256 dy01 = _mm256_sub_ps(y[1], y[0]);
    const __m256 dy02 = _mm256_sub_ps(y[2], y[0]);
    const __m256 s01x = _mm256_div_ps(_mm256_sub_ps(x[1], x[0]), dy01);
    const __m256 s02x = _mm256_div_ps(_mm256_sub_ps(x[2], x[0]), dy02);

    // Ties put edge 0-1 on the left.
    const __m256 left02 = _mm256_cmp_ps(s01x, s02x, _CMP_GT_OQ);
    const __m256 sLx = sel(left02, s02x, s01x);
    const __m256 sRx = sel(left02, s01x, s02x);
    const __m256 dsx = _mm256_sub_ps(sRx, sLx);
    __m256 sL[NA], g[NA];
    for (int i = 0; i < NA; i++) {
        const __m256 s01 = _mm256_div_ps(_mm256_sub_ps(a[1][i], a[0][i]), dy01);
        const __m256 s02 = _mm256_div_ps(_mm256_sub_ps(a[2][i], a[0][i]), dy02);
        sL[i] = sel(left02, s02, s01);
        const __m256 sR = sel(left02, s01, s02);
        g[i] = _mm256_div_ps(_mm256_sub_ps(sR, sL[i]), dsx);
    }

    const __m256i r0 = ftoi_sat8(y[0]);
    const __m256i r1 = ftoi_sat8(y[1]);
    const __m256i r2 = ftoi_sat8(y[2]);
    const __m256 f0 = _mm256_sub_ps(y[0], _mm256_cvtepi32_ps(r0));
    const __m256 f1 = _mm256_sub_ps(y[1], _mm256_cvtepi32_ps(r1));

    const __m256i lex = tofixed8(_mm256_sub_ps(x[0], _mm256_mul_ps(f0, sLx)));
    const __m256i ledx = tofixed8(sLx);
    const __m256i rex = tofixed8(_mm256_sub_ps(x[0], _mm256_mul_ps(f0, sRx)));
    const __m256i redx = tofixed8(sRx);
    __m256i lea[NA], leda[NA], G[NA];
    for (int i = 0; i < NA; i++) {
        lea[i] = tofixed8(_mm256_sub_ps(a[0][i], _mm256_mul_ps(f0, sL[i])));
        leda[i] = tofixed8(sL[i]);
        G[i] = tofixed8(g[i]);
    }

    // Flat top: no upper rows, and the top edge gives the gradients.
    const __m256 flattop = _mm256_cmp_ps(y[0], y[1], _CMP_EQ_OQ);
    const __m256 dx01 = _mm256_sub_ps(x[1], x[0]);
    for (int i = 0; i < NA; i++) {
        const __m256 gt = _mm256_div_ps(_mm256_sub_ps(a[1][i], a[0][i]), dx01);
        g[i] = sel(flattop, gt, g[i]);
        G[i] = sel(flattop, tofixed8(gt), G[i]);
        f[G_ + i] = _mm256_castps_si256(g[i]);
        f[GI + i] = G[i];
    }

    const __m256i six = _mm256_set1_epi32(TOPROWS);
    const __m256i lastrow = _mm256_set1_epi32(rows - BOTTOMROWS - 1);
    const __m256i one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256();

    // The upper part: rows r0..r1, both edges from row r0.
    const __m256i first0 = _mm256_max_epi32(r0, six);
    const __m256i last0 = _mm256_min_epi32(r1, lastrow);
    const __m256i empty0 = _mm256_or_si256(_mm256_castps_si256(flattop), _mm256_cmpgt_epi32(first0, last0));
    const __m256i k0 = _mm256_sub_epi32(first0, r0);
    f[FIRST] = sel(empty0, one, first0);
    f[LAST] = sel(empty0, zero, last0);
    const __m256i xl0 = advance8(lex, ledx, k0), xr0 = advance8(rex, redx, k0);
    f[XL] = xl0;
    f[DXL] = ledx;
    f[XR] = xr0;
    f[DXR] = redx;
    for (int i = 0; i < NA; i++) {
        f[AL + i] = advance8(lea[i], leda[i], k0);
        f[DAL + i] = leda[i];
    }

    // The lower part: edge 1-2 replaces the edge that ended at vertex 1 (from row r1); the
    // other goes on from row r0. Rows r1 + 1..r2, none after a flat bottom.
    const __m256 flatbottom = _mm256_cmp_ps(y[1], y[2], _CMP_EQ_OQ);
    const __m256 dy12 = _mm256_sub_ps(y[2], y[1]);
    const __m256 s12x = _mm256_div_ps(_mm256_sub_ps(x[2], x[1]), dy12);
    const __m256i nx = tofixed8(_mm256_sub_ps(x[1], _mm256_mul_ps(f1, s12x)));
    const __m256i ndx = tofixed8(s12x);
    const __m256i lx = sel(left02, lex, nx), ldx = sel(left02, ledx, ndx), lrow = sel(left02, r0, r1);
    const __m256i rx = sel(left02, nx, rex), rdx = sel(left02, ndx, redx), rrow = sel(left02, r1, r0);
    // r1 + 1, except at the top of the range, where the part is empty anyway.
    const __m256i r1next = _mm256_sub_epi32(r1, _mm256_cmpgt_epi32(_mm256_set1_epi32(INT32_MAX), r1));
    const __m256i first1 = _mm256_max_epi32(r1next, six);
    const __m256i last1 = _mm256_min_epi32(r2, lastrow);
    const __m256i empty1 = _mm256_or_si256(_mm256_castps_si256(flatbottom), _mm256_cmpgt_epi32(first1, last1));
    const __m256i kl = _mm256_sub_epi32(first1, lrow), kr = _mm256_sub_epi32(first1, rrow);
    f[PART + FIRST] = sel(empty1, one, first1);
    f[PART + LAST] = sel(empty1, zero, last1);
    const __m256i xl1 = advance8(lx, ldx, kl), xr1 = advance8(rx, rdx, kr);
    f[PART + XL] = xl1;
    f[PART + DXL] = ldx;
    f[PART + XR] = xr1;
    f[PART + DXR] = rdx;
    for (int i = 0; i < NA; i++) {
        const __m256 s12 = _mm256_div_ps(_mm256_sub_ps(a[2][i], a[1][i]), dy12);
        const __m256i na = tofixed8(_mm256_sub_ps(a[1][i], _mm256_mul_ps(f1, s12)));
        const __m256i nda = tofixed8(s12);
        const __m256i la = sel(left02, lea[i], na), lda = sel(left02, leda[i], nda);
        f[PART + AL + i] = advance8(la, lda, kl);
        f[PART + DAL + i] = lda;
    }
    f[COLOUR] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in.colour));

    // Rows: the first and last of the parts that have any.
    const __m256i live0 = _mm256_xor_si256(empty0, _mm256_set1_epi32(-1));
    const __m256i live1 = _mm256_xor_si256(empty1, _mm256_set1_epi32(-1));
    const __m256i any = _mm256_or_si256(live0, live1);
    const __m256i first = sel(live0, sel(live1, _mm256_min_epi32(first0, first1), first0), first1);
    const __m256i last = sel(live0, sel(live1, _mm256_max_epi32(last0, last1), last0), last1);
    store(reinterpret_cast<int32_t*>(reach.rows), _mm256_or_si256(first, _mm256_slli_epi32(last, 16)));

    // Columns, four lanes at a time in doubles.
    const __m256i rows0 = _mm256_sub_epi32(last0, first0), rows1 = _mm256_sub_epi32(last1, first1);
    for (int half = 0; half < 2; half++) {
        auto lanes4 = [half](__m256i v) {
            return half ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v);
        };
        auto live4 = [&](__m256i m) { return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(lanes4(m))); };
        spanhalf h{_mm256_set1_pd(1e300), _mm256_set1_pd(-1e300), _mm256_setzero_pd()};
        spanpart(h, lanes4(xl0), lanes4(ledx), lanes4(xr0), lanes4(redx), lanes4(rows0), live4(live0));
        spanpart(h, lanes4(xl1), lanes4(ldx), lanes4(xr1), lanes4(rdx), lanes4(rows1), live4(live1));
        const __m256d w = _mm256_set1_pd(cols);
        const __m256d lo = _mm256_min_pd(_mm256_max_pd(h.lo, _mm256_setzero_pd()), w);
        const __m256d hi = _mm256_min_pd(_mm256_max_pd(h.hi, lo), w);
        const __m128i loi = _mm256_cvttpd_epi32(_mm256_blendv_pd(lo, _mm256_setzero_pd(), h.wrap));
        const __m128i hii = _mm256_cvttpd_epi32(_mm256_blendv_pd(hi, w, h.wrap));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(reach.cols + 4 * half), _mm_or_si128(loi, _mm_slli_epi32(hii, 16)));
    }

    for (int k = 0; k < W; k += 8)
        transpose8(f + k, out, k);

    const unsigned lanesin = n >= LANES ? 0xFFu : (1u << n) - 1;
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(any))) & lanesin;
}

}  // namespace

AVX2_END

template <int NA> setup8fn<NA> setup8_avx2()
{
    return widesetup<NA>;
}

template setup8fn<1> setup8_avx2<1>();
template setup8fn<2> setup8_avx2<2>();
template setup8fn<3> setup8_avx2<3>();
template setup8fn<5> setup8_avx2<5>();
