// transform.cpp - rotation, projection, normal rotation and the light functions.
#include "geometry/transform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/commands.h"
#include "core/mainloop.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "geometry/object.h"
#include "platform/platform.h"
#include "raster/fixed.h"

float cosx = 1.0f, sinx = 0.0f, cosy = 1.0f, siny = 0.0f, cosz = 1.0f, sinz = 0.0f;
float lightdir[3] = {-1.0f, -1.0f, 3.0f};
float light[3] = {-1.0f, -1.0f, 3.0f};

static constexpr double PI = 3.141592653589793;
static constexpr float EYE = 250.0f;            // viewing distance and focal length
static constexpr float DARKEST = 25.0f;         // light value of a face turned away

void setrotation(double ax, double ay, double az)
{
    cosx = static_cast<float>(std::cos(ax));
    sinx = static_cast<float>(std::sin(ax));
    cosy = static_cast<float>(std::cos(ay));
    siny = static_cast<float>(std::sin(ay));
    cosz = static_cast<float>(std::cos(az));
    sinz = static_cast<float>(std::sin(az));
}

// About Z, then X, then Y; in and out may be the same array.
void rotatepoint(const float* in, float* out)
{
    float x = in[0], y = in[1], z = in[2];
    float x1 = x * cosz - y * sinz;
    float y1 = x * sinz + y * cosz;
    float y2 = y1 * cosx + z * sinx;
    float z2 = z * cosx - y1 * sinx;
    out[0] = x1 * cosy - z2 * siny;
    out[1] = y2;
    out[2] = x1 * siny + z2 * cosy;
}

void rotatepoint_d(const double* in, double* out)
{
    const double cx = cosx, sx = sinx, cy = cosy, sy = siny, cz = cosz, sz = sinz;
    double x = in[0], y = in[1], z = in[2];
    double x1 = x * cz - y * sz;
    double y1 = x * sz + y * cz;
    double y2 = y1 * cx + z * sx;
    double z2 = z * cx - y1 * sx;
    out[0] = x1 * cy - z2 * sy;
    out[1] = y2;
    out[2] = x1 * sy + z2 * cy;
}

// Eighty counts of mouse movement are one radian; the quotient is kept in single precision.
static double mouseangle(int32_t counts)
{
    return static_cast<double>(static_cast<float>(static_cast<double>(counts) / 80.0));
}

static void setobjectrotation()
{
    double ax = mouseangle(mousey) + PI;
    double ay = mouseangle(mousex) + PI - 0.004 * rotangle;
    setrotation(ax, ay, 0.0);
}

// Rounds to a thousandth, halves upward; below -0.0005 the truncation toward zero gives one
// thousandth more than rounding would.
float quantise(float v)
{
    int32_t t = ftoi_sat(v * 1000.0f + 0.5f);
    return static_cast<float>(t) * (1.0f / 1000.0f);
}

// ---------------------------------------------------------------- points, eight at a time
//
// Each lane takes the same single-precision steps as one point does above, the multiply-add
// of the projection fused as std::fma fuses it, the depth in double precision, so the
// vectors give the very same numbers. The work is split over the worker threads by ranges
// of points.

struct rotation {
    float cx, sx, cy, sy, cz, sz;
};
struct projection {
    float kx, cx, ky, cy;
};

static rotation currentrotation()
{
    return {cosx, sinx, cosy, siny, cosz, sinz};
}

static void projectpoint(const float* in, float* out, const projection& pr)
{
    float p[3];
    rotatepoint(in, p);
    float sx = std::fma((p[0] * EYE) / (p[2] + EYE), pr.kx, pr.cx);
    float sy = std::fma((p[1] * EYE) / (p[2] + EYE), pr.ky, pr.cy);
    float d = static_cast<float>(static_cast<double>(p[2]) * -0.9 + 128.0);
    out[0] = quantise(sx);
    out[1] = quantise(sy);
    out[2] = quantise(d);
}

#if defined(__x86_64__) || defined(__i386__)
#define KELMO_WIDE_TRANSFORM 1

#define WIDE __attribute__((target("avx2,fma")))

// Eight points of x, y, z triples into three vectors of x, of y and of z, and back.
WIDE static inline void loadpoints(const float* p, __m256& x, __m256& y, __m256& z)
{
    const __m256 v0 = _mm256_loadu_ps(p), v1 = _mm256_loadu_ps(p + 8), v2 = _mm256_loadu_ps(p + 16);
    const __m256 tx = _mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x92), v2, 0x24);
    const __m256 ty = _mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x24), v2, 0x49);
    const __m256 tz = _mm256_blend_ps(_mm256_blend_ps(v0, v1, 0x49), v2, 0x92);
    x = _mm256_permutevar8x32_ps(tx, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    y = _mm256_permutevar8x32_ps(ty, _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
    z = _mm256_permutevar8x32_ps(tz, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
}

WIDE static inline void storepoints(float* p, __m256 x, __m256 y, __m256 z)
{
    const __m256 tx = _mm256_permutevar8x32_ps(x, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));
    const __m256 ty = _mm256_permutevar8x32_ps(y, _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2));
    const __m256 tz = _mm256_permutevar8x32_ps(z, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
    _mm256_storeu_ps(p, _mm256_blend_ps(_mm256_blend_ps(tx, ty, 0x92), tz, 0x24));
    _mm256_storeu_ps(p + 8, _mm256_blend_ps(_mm256_blend_ps(tx, ty, 0x24), tz, 0x49));
    _mm256_storeu_ps(p + 16, _mm256_blend_ps(_mm256_blend_ps(tx, ty, 0x49), tz, 0x92));
}

// rotatepoint in each lane.
WIDE static inline void rotate8(const rotation& r, __m256& x, __m256& y, __m256& z)
{
    const __m256 cx = _mm256_set1_ps(r.cx), sx = _mm256_set1_ps(r.sx);
    const __m256 cy = _mm256_set1_ps(r.cy), sy = _mm256_set1_ps(r.sy);
    const __m256 cz = _mm256_set1_ps(r.cz), sz = _mm256_set1_ps(r.sz);
    const __m256 x1 = _mm256_sub_ps(_mm256_mul_ps(x, cz), _mm256_mul_ps(y, sz));
    const __m256 y1 = _mm256_add_ps(_mm256_mul_ps(x, sz), _mm256_mul_ps(y, cz));
    const __m256 y2 = _mm256_add_ps(_mm256_mul_ps(y1, cx), _mm256_mul_ps(z, sx));
    const __m256 z2 = _mm256_sub_ps(_mm256_mul_ps(z, cx), _mm256_mul_ps(y1, sx));
    x = _mm256_sub_ps(_mm256_mul_ps(x1, cy), _mm256_mul_ps(z2, sy));
    y = y2;
    z = _mm256_add_ps(_mm256_mul_ps(x1, sy), _mm256_mul_ps(z2, cy));
}

// quantise in each lane; ftoi_sat's saturation included.
WIDE static inline __m256 quantise8(__m256 v)
{
    const __m256 w = _mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(1000.0f)), _mm256_set1_ps(0.5f));
    __m256i t = _mm256_cvttps_epi32(w);
    const __m256 big = _mm256_cmp_ps(w, _mm256_set1_ps(2147483648.0f), _CMP_GE_OQ);
    t = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(t), _mm256_castsi256_ps(_mm256_set1_epi32(INT32_MAX)), big));
    return _mm256_mul_ps(_mm256_cvtepi32_ps(t), _mm256_set1_ps(1.0f / 1000.0f));
}

// 128 - 0.9 z in double precision, rounded to single.
WIDE static inline __m256 depth8(__m256 z)
{
    const __m256d k = _mm256_set1_pd(-0.9), c = _mm256_set1_pd(128.0);
    const __m128 lo = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(z)), k), c));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(z, 1)), k), c));
    return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}

WIDE static void projectwide(const float* in, float* out, int32_t n, const rotation& r, const projection& pr)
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
        const __m256 sx = _mm256_fmadd_ps(_mm256_div_ps(_mm256_mul_ps(x, eye), den), kx, cx);
        const __m256 sy = _mm256_fmadd_ps(_mm256_div_ps(_mm256_mul_ps(y, eye), den), ky, cy);
        storepoints(out + 3 * k, quantise8(sx), quantise8(sy), quantise8(depth8(z)));
    }
    for (; k < n; k++)
        projectpoint(in + 3 * k, out + 3 * k, pr);
}

WIDE static void rotatewide(const float* in, float* out, int32_t n, const rotation& r)
{
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256 x, y, z;
        loadpoints(in + 3 * k, x, y, z);
        rotate8(r, x, y, z);
        storepoints(out + 3 * k, x, y, z);
    }
    for (; k < n; k++)
        rotatepoint(in + 3 * k, out + 3 * k);
}

static bool widetransform()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}
#endif

// Below this many points a job is not worth handing to another thread.
static constexpr int32_t POINTSPERPART = 4096;

// How many threads share a job over n points.
static int pointparts(int32_t n)
{
    return std::max<int32_t>(1, std::min<int32_t>(platform_threads(), n / POINTSPERPART));
}

// Points [from, to) of part `part` of n points, in whole groups of eight; empty when
// from >= to.
static void partrange(int32_t n, int part, int parts, int32_t& from, int32_t& to)
{
    const int32_t groups = (n + 7) / 8;
    from = static_cast<int32_t>(int64_t(groups) * part / parts) * 8;
    to = std::min(n, static_cast<int32_t>(int64_t(groups) * (part + 1) / parts) * 8);
}

struct pointjob {
    const float* in;
    float* out;
    int32_t n;
    bool project;
    rotation r;
    projection pr;
};

static void pointpart(int part, int parts, void* arg)
{
    const pointjob& job = *static_cast<const pointjob*>(arg);
    int32_t from, to;
    partrange(job.n, part, parts, from, to);
    if (from >= to)
        return;
    const float* in = job.in + 3 * static_cast<size_t>(from);
    float* out = job.out + 3 * static_cast<size_t>(from);
#ifdef KELMO_WIDE_TRANSFORM
    if (widetransform()) {
        if (job.project)
            projectwide(in, out, to - from, job.r, job.pr);
        else
            rotatewide(in, out, to - from, job.r);
        return;
    }
#endif
    for (int32_t k = 0; k < to - from; k++) {
        if (job.project)
            projectpoint(in + 3 * k, out + 3 * k, job.pr);
        else
            rotatepoint(in + 3 * k, out + 3 * k);
    }
}

static void runpoints(pointjob& job)
{
    platform_parallel(pointparts(job.n), pointpart, &job);
}

void transformpoints()
{
    if (!lwopoints2 || !lwopoints3)
        return;
    setobjectrotation();
    pointjob job{lwopoints2, lwopoints3, pointcount(), true, currentrotation(), {}};
    // The zoom scales the picture about its centre; at 1 the factors are what they were.
    job.pr.kx = static_cast<float>(width) * 0.003125f * static_cast<float>(zoom);
    job.pr.cx = static_cast<float>(width) * 0.5f;
    job.pr.ky = static_cast<float>(height) * 0.00390625f * static_cast<float>(zoom);
    job.pr.cy = static_cast<float>(height) * 0.5f;
    runpoints(job);
}

void rotatenormals()
{
    if (!lwonormals2 || !lwonormals3)
        return;
    setobjectrotation();
    pointjob job{lwonormals2, lwonormals3, pointcount(), false, currentrotation(), {}};
    runpoints(job);
}

void rotatelight()
{
    setrotation(mouseangle(mousey), -mouseangle(mousex), 0.0);
    rotatepoint(lightdir, light);
}

void resetlwofis()
{
    if (!lwofis)
        return;
    const int32_t n = pointcount();
    for (int32_t k = 0; k < n; k++)
        lwofis[k] = -1.0f;
}

// 25 for a surface turned away or edge-on, 255 for one facing the light squarely. A
// degenerate surface (zero normal, 0 / 0) has no direction and gets the darkest value
// rather than a NaN that no palette index could be made of.
static float lightvalue(float dotproduct, const float* m)
{
    float mm = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    float ll = light[0] * light[0] + light[1] * light[1] + light[2] * light[2];
    double q = static_cast<double>(dotproduct) / std::sqrt(static_cast<double>(mm * ll));
    float v = static_cast<float>(q * 230.0);
    if (std::isnan(v))
        return DARKEST;
    if (v < 0.0f)
        v = 0.0f;
    return v + DARKEST;
}

float facelight(const float* a3, const float* b3, const float* c3)
{
    float m[3];
    facenormal(a3, b3, c3, m);
    float dp = m[0] * light[0] + m[1] * light[1] + m[2] * light[2];
    return lightvalue(dp, m);
}

// The x and y of the light enter with their sign changed.
float vertexlight(const float* n)
{
    float dp = -light[0] * n[0] - light[1] * n[1] + light[2] * n[2];
    return lightvalue(dp, n);
}

// vertexlights over n points, one at a time.
static void vertexlightsscalar(const float* normals, const float* cache, float* out, int32_t n)
{
    for (int32_t k = 0; k < n; k++)
        out[k] = cache[k] == -1.0f ? vertexlight(normals + 3 * k) : cache[k];
}

// ---------------------------------------------------------------- lights, eight at a time

#ifdef KELMO_WIDE_TRANSFORM
// q x 230 for four lanes, q = d / sqrt(p) in double precision, rounded to single.
WIDE static inline __m128 lighthalf(__m128 d, __m128 p)
{
    const __m256d q = _mm256_div_pd(_mm256_cvtps_pd(d), _mm256_sqrt_pd(_mm256_cvtps_pd(p)));
    return _mm256_cvtpd_ps(_mm256_mul_pd(q, _mm256_set1_pd(230.0)));
}

// lightvalue in each lane: the lengths in single precision, root and quotient in double.
WIDE static inline __m256 lightvalue8(__m256 dp, __m256 m0, __m256 m1, __m256 m2)
{
    const __m256 mm = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m0, m0), _mm256_mul_ps(m1, m1)), _mm256_mul_ps(m2, m2));
    const float ll = light[0] * light[0] + light[1] * light[1] + light[2] * light[2];
    const __m256 prod = _mm256_mul_ps(mm, _mm256_set1_ps(ll));
    const __m128 lo = lighthalf(_mm256_castps256_ps128(dp), _mm256_castps256_ps128(prod));
    const __m128 hi = lighthalf(_mm256_extractf128_ps(dp, 1), _mm256_extractf128_ps(prod, 1));
    const __m256 v = _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
    const __m256 dark = _mm256_set1_ps(DARKEST);
    const __m256 lit = _mm256_add_ps(_mm256_max_ps(v, _mm256_setzero_ps()), dark);
    return _mm256_blendv_ps(lit, dark, _mm256_cmp_ps(v, v, _CMP_UNORD_Q));
}

WIDE static void vertexlightswide(const float* normals, const float* cache, float* out, int32_t n)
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
        _mm256_storeu_ps(out + k, _mm256_blendv_ps(c, v, _mm256_cmp_ps(c, unlit, _CMP_EQ_OQ)));
    }
    vertexlightsscalar(normals + 3 * k, cache + k, out + k, n - k);
}

WIDE static void facelightswide(const float* const (*v)[3], int n, float* out)
{
    __m256 a[3], b[3];
    for (int i = 0; i < 3; i++) {
        const __m256 pb = _mm256_loadu_ps(v[1][i]);
        a[i] = _mm256_sub_ps(_mm256_loadu_ps(v[0][i]), pb);
        b[i] = _mm256_sub_ps(_mm256_loadu_ps(v[2][i]), pb);
    }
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
    alignas(32) float lv[8];
    _mm256_store_ps(lv, lightvalue8(dp, m0, m1, m2));
    for (int l = 0; l < n; l++)
        out[l] = lv[l];
}
#endif

void facelights(const float* const (*v)[3], int n, float* out)
{
#ifdef KELMO_WIDE_TRANSFORM
    if (widetransform()) {
        facelightswide(v, n, out);
        return;
    }
#endif
    for (int l = 0; l < n; l++) {
        float p[3][3];
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++)
                p[j][i] = v[j][i][l];
        out[l] = facelight(p[0], p[1], p[2]);
    }
}

struct lightjob {
    const float* normals;
    const float* cache;
    float* out;
    int32_t n;
};

static void lightpart(int part, int parts, void* arg)
{
    const lightjob& job = *static_cast<const lightjob*>(arg);
    int32_t from, to;
    partrange(job.n, part, parts, from, to);
    if (from >= to)
        return;
    const float* normals = job.normals + 3 * static_cast<size_t>(from);
#ifdef KELMO_WIDE_TRANSFORM
    if (widetransform()) {
        vertexlightswide(normals, job.cache + from, job.out + from, to - from);
        return;
    }
#endif
    vertexlightsscalar(normals, job.cache + from, job.out + from, to - from);
}

void vertexlights(const float* normals, const float* cache, float* out, int32_t n)
{
    lightjob job{normals, cache, out, n};
    platform_parallel(pointparts(n), lightpart, &job);
}
