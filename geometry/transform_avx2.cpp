// transform_avx2.cpp - the points, normals and lights of transform.cpp eight at a time.
//
// Each lane takes the same single-precision steps as one point does in transform.cpp, the
// multiply-add of the projection fused as std::fma fuses it, the depth in double precision.
#include "geometry/transform_avx2.h"

#include <cstdint>

#include "geometry/transform.h"
#include "platform/avx2.h"

// Turns interleaved x, y, z triples into one vector per coordinate, does the arithmetic on those,
// and interleaves point results again. Rotation and projection factors are handed in by the
// caller, while the two light loops read the global light directly, so it has to stay unchanged
// while ranges are being worked. The point loops stop at the last whole group and return its end,
// from which the caller carries on; the face loop instead takes up to eight triangles in a single
// pass.
AVX2_BEGIN

namespace {

// Eight points of x, y, z triples into three vectors of x, of y and of z, and back.
inline void loadpoints(const float* p, __m256& x, __m256& y, __m256& z)
{
    const __m256 v0 = _mm256_loadu_ps(p), v1 = _mm256_loadu_ps(p + 8), v2 = _mm256_loadu_ps(p + 16);
    // Eight triples put x at every third float, so the three loads hold x in different lanes and
    // one blend gathers them without a clash: tx is x0 x3 x6 x1 x4 x7 x2 x5. The permute then puts
    // them in point order; y and z work alike with shifted masks.
    const __m256 tx = _mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x92), v2, 0x24);
    const __m256 ty = _mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x24), v2, 0x49);
    const __m256 tz = _mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x49), v2, 0x92);
    x = _mm256_permutevar8x32_ps(tx, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    y = _mm256_permutevar8x32_ps(ty, _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
    z = _mm256_permutevar8x32_ps(tz, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
}

// Undoes loadpoints: the permutes put each coordinate back into its blended order, then the same
// three masks interleave them. The first store comes out as x0 y0 z0 x1 y1 z1 x2 y2.
inline void storepoints(float* p, __m256 x, __m256 y, __m256 z)
{
    const __m256 tx = _mm256_permutevar8x32_ps(x, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    const __m256 ty = _mm256_permutevar8x32_ps(y, _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2));
    const __m256 tz = _mm256_permutevar8x32_ps(z, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
    _mm256_storeu_ps(p, _mm256_blend_ps(_mm256_blend_ps(tx, ty, 0x92), tz, 0x24));
    _mm256_storeu_ps(p + 8, _mm256_blend_ps(_mm256_blend_ps(tx, ty, 0x24), tz, 0x49));
    _mm256_storeu_ps(p + 16, _mm256_blend_ps(_mm256_blend_ps(tx, ty, 0x49), tz, 0x92));
}

// rotatepoint in each lane.
inline void rotate8(const rotation& r, __m256& x, __m256& y, __m256& z)
{
    const __m256 cx = _mm256_set1_ps(r.cx), sx = _mm256_set1_ps(r.sx);
    const __m256 cy = _mm256_set1_ps(r.cy), sy = _mm256_set1_ps(r.sy);
    const __m256 cz = _mm256_set1_ps(r.cz), sz = _mm256_set1_ps(r.sz);
    // x, y and z are overwritten only once x1, y1, y2 and z2 hold everything still needed from
    // them.
    const __m256 x1 = _mm256_sub_ps(_mm256_mul_ps(x, cz), _mm256_mul_ps(y, sz));
    const __m256 y1 = _mm256_add_ps(_mm256_mul_ps(x, sz), _mm256_mul_ps(y, cz));
    const __m256 y2 = _mm256_add_ps(_mm256_mul_ps(y1, cx), _mm256_mul_ps(z, sx));
    const __m256 z2 = _mm256_sub_ps(_mm256_mul_ps(z, cx), _mm256_mul_ps(y1, sx));
    x = _mm256_sub_ps(_mm256_mul_ps(x1, cy), _mm256_mul_ps(z2, sy));
    y = y2;
    z = _mm256_add_ps(_mm256_mul_ps(x1, sy), _mm256_mul_ps(z2, cy));
}

// quantise in each lane; ftoi_sat's saturation included.
inline __m256 quantise8(__m256 v)
{
    const __m256 w = _mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(1000.0f)), _mm256_set1_ps(0.5f));
    // Truncation is toward zero, so -1.2 becomes -1199.5, then -1199, and comes out as -1.199.
    __m256i t = _mm256_cvttps_epi32(w);
    // The conversion yields INT32_MIN for anything out of range, which is already right for values
    // too low; those at 2^31 or above must be replaced by INT32_MAX.
    const __m256 big = _mm256_cmp_ps(w, _mm256_set1_ps(2147483648.0f), _CMP_GE_OQ);
    t = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(t), _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MAX)), big));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(t), _mm256_set1_ps(1.0f / 1000.0f));
}

// 128 - 0.9 z in double precision, rounded to single.
inline __m256 depth8(__m256 z)
{
    const __m256d k = _mm256_set1_pd(-0.9), c = _mm256_set1_pd(128.0);
    // A double vector holds four lanes, so the low and high halves are worked separately and
    // joined. A z of 100 gives 38.
    const __m128 lo = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(z)), k), c));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(z, 1)), k), c));
    return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}

// Returns the number of points done, a multiple of eight: for n = 13 it does 8 and leaves 5 to the
// caller.
int32_t projectwide(const float* in, float* out, int32_t n, const rotation& r, const projection& pr)
{
    const __m256 eye = _mm256_set1_ps(EYE);
    const __m256 kx = _mm256_set1_ps(pr.kx), cx = _mm256_set1_ps(pr.cx);
    const __m256 ky = _mm256_set1_ps(pr.ky), cy = _mm256_set1_ps(pr.cy);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256 x, y, z;
        loadpoints(in + 3 * k, x, y, z);
        rotate8(r, x, y, z);
        const __m256 den = _mm256_add_ps(z, eye);
        // Multiplying by eye before dividing keeps projectpoint's rounding. With kx = 1 and cx =
        // 160, a rotated point with x = 50 and z = 0 lands at 210.
        const __m256 sx = _mm256_fmadd_ps(_mm256_div_ps(_mm256_mul_ps(x, eye), den), kx, cx);
        const __m256 sy = _mm256_fmadd_ps(_mm256_div_ps(_mm256_mul_ps(y, eye), den), ky, cy);
        storepoints(out + 3 * k, quantise8(sx), quantise8(sy), quantise8(depth8(z)));
    }
    return k;
}

// A whole group is loaded before it is stored, so in and out may be the same array.
int32_t rotatewide(const float* in, float* out, int32_t n, const rotation& r)
{
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256 x, y, z;
        loadpoints(in + 3 * k, x, y, z);
        rotate8(r, x, y, z);
        storepoints(out + 3 * k, x, y, z);
    }
    return k;
}

// q x 230 for four lanes, q = d / sqrt(p) in double precision, rounded to single.
inline __m128 lighthalf(__m128 d, __m128 p)
{
    const __m256d q = _mm256_div_pd(_mm256_cvtps_pd(d), _mm256_sqrt_pd(_mm256_cvtps_pd(p)));
    return _mm256_cvtpd_ps(_mm256_mul_pd(q, _mm256_set1_pd(230.0)));
}

// lightvalue in each lane: the lengths in single precision, root and quotient in double.
inline __m256 lightvalue8(__m256 dp, __m256 m0, __m256 m1, __m256 m2)
{
    // The squared lengths are summed and multiplied in single precision and widened only
    // afterwards, as in lightvalue; widening earlier could change the last digits.
    const __m256 mm = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m0, m0), _mm256_mul_ps(m1, m1)), _mm256_mul_ps(m2, m2));
    const float ll = light[0] * light[0] + light[1] * light[1] + light[2] * light[2];
    const __m256 prod = _mm256_mul_ps(mm, _mm256_set1_ps(ll));
    const __m128 lo = lighthalf(_mm256_castps256_ps128(dp), _mm256_castps256_ps128(prod));
    const __m128 hi = lighthalf(_mm256_extractf128_ps(dp, 1), _mm256_extractf128_ps(prod, 1));
    const __m256 v = _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
    const __m256 dark = _mm256_set1_ps(DARKEST);
    // A quotient of 1 gives 230 + 25 = 255, one of 0.5 gives 140, and a negative one is raised to
    // zero and gives 25.
    const __m256 lit = _mm256_add_ps(_mm256_max_ps(v, _mm256_setzero_ps()), dark);
    // A value compares unordered with itself only when it is NaN, as from the 0 / 0 of a zero
    // normal; those lanes take DARKEST.
    return _mm256_blendv_ps(lit, dark, _mm256_cmp_ps(v, v, _CMP_UNORD_Q));
}

// Lights all eight normals even when some are cached, then picks per lane. The cache is only read
// here; results go to out.
int32_t vertexlightswide(const float* normals, const float* cache, float* out, int32_t n)
{
    const __m256 nl0 = _mm256_set1_ps(-light[0]), l1 = _mm256_set1_ps(light[1]), l2 = _mm256_set1_ps(light[2]);
    const __m256 unlit = _mm256_set1_ps(-1.0f);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256 x, y, z;
        loadpoints(normals + 3 * k, x, y, z);
        const __m256 dp = _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(nl0, x), _mm256_mul_ps(l1, y)), _mm256_mul_ps(l2, z));
        const __m256 v = lightvalue8(dp, x, y, z);
        const __m256 c = _mm256_loadu_ps(cache + k);
        // The test is for exactly -1.0, the mark of an unlit point; every other cache entry passes
        // through unchanged.
        _mm256_storeu_ps(out + k, _mm256_blendv_ps(c, v, _mm256_cmp_ps(c, unlit, _CMP_EQ_OQ)));
    }
    return k;
}

// Reads eight entries from each coordinate array whatever n is, so the arrays must be that long
// even for a single triangle.
void facelightswide(const float* const (*v)[3], int n, float* out)
{
    __m256 a[3], b[3];
    for (int i = 0; i < 3; i++) {
        const __m256 pb = _mm256_loadu_ps(v[1][i]);
        a[i] = _mm256_sub_ps(_mm256_loadu_ps(v[0][i]), pb);
        b[i] = _mm256_sub_ps(_mm256_loadu_ps(v[2][i]), pb);
    }
    // The cross product b x a, with both edges taken from the middle point. For P0 = (1, 0, 0), P1
    // = (0, 0, 0), P2 = (0, 1, 0) it is (0, 0, -1); swapping the operands would turn every face
    // round.
    const __m256 m0 = _mm256_sub_ps(_mm256_mul_ps(a[2], b[1]), _mm256_mul_ps(a[1], b[2]));
    const __m256 m1 = _mm256_sub_ps(_mm256_mul_ps(a[0], b[2]), _mm256_mul_ps(a[2], b[0]));
    const __m256 m2 = _mm256_sub_ps(_mm256_mul_ps(a[1], b[0]), _mm256_mul_ps(a[0], b[1]));
    const __m256 dp = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m0, _mm256_set1_ps(light[0])),
                                                  _mm256_mul_ps(m1, _mm256_set1_ps(light[1]))),
                                    _mm256_mul_ps(m2, _mm256_set1_ps(light[2])));
    if (n >= 8) {
        _mm256_storeu_ps(out, lightvalue8(dp, m0, m1, m2));
        return;
    }
    // With fewer than eight triangles the result goes through a local array, so that out is
    // written only up to n and the spare lanes are dropped.
    alignas(32) float lv[8];
    _mm256_store_ps(lv, lightvalue8(dp, m0, m1, m2));
    for (int l = 0; l < n; l++)
        out[l] = lv[l];
}

}  // namespace

AVX2_END

int32_t projectpoints_avx2(const float* in, float* out, int32_t n, const rotation& r, const projection& pr)
{
    // The entry points stand after AVX2_END and are compiled plain; the caller checks
    // platform_vectors() before coming here.
    return projectwide(in, out, n, r, pr);
}

int32_t rotatepoints_avx2(const float* in, float* out, int32_t n, const rotation& r)
{
    return rotatewide(in, out, n, r);
}

int32_t vertexlights_avx2(const float* normals, const float* cache, float* out, int32_t n)
{
    return vertexlightswide(normals, cache, out, n);
}

void facelights_avx2(const float* const (*v)[3], int n, float* out)
{
    facelightswide(v, n, out);
}
