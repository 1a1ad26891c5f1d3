// transform.cpp - rotation, projection, normal rotation and the light functions.
#include "geometry/transform.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/commands.h"
#include "core/mainloop.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "geometry/object.h"
#include "geometry/pointparts.h"
#include "geometry/transform_avx2.h"
#include "platform/platform.h"
#include "raster/fixed.h"

float cosx = 1.0f, sinx = 0.0f, cosy = 1.0f, siny = 0.0f, cosz = 1.0f, sinz = 0.0f;
float lightdir[3] = {-1.0f, -1.0f, 3.0f};
float light[3] = {-1.0f, -1.0f, 3.0f};

static constexpr double PI = 3.141592653589793;

void setrotation(double ax, double ay, double az)
{
    cosx = static_cast<float>(std::cos(ax));
    sinx = static_cast<float>(std::sin(ax));
    cosy = static_cast<float>(std::cos(ay));
    siny = static_cast<float>(std::sin(ay));
    cosz = static_cast<float>(std::cos(az));
    sinz = static_cast<float>(std::sin(az));
}

// About Z, then X, then Y, in the precision of T (the coefficients widened to it); in and out
// may be the same array.
template <class T> static void rotateby(const T* in, T* out)
{
    const T cx = cosx, sx = sinx, cy = cosy, sy = siny, cz = cosz, sz = sinz;
    const T x = in[0], y = in[1], z = in[2];
    const T x1 = x * cz - y * sz;
    const T y1 = x * sz + y * cz;
    const T y2 = y1 * cx + z * sx;
    const T z2 = z * cx - y1 * sx;
    out[0] = x1 * cy - z2 * sy;
    out[1] = y2;
    out[2] = x1 * sy + z2 * cy;
}

void rotatepoint(const float* in, float* out)
{
    rotateby(in, out);
}

void rotatepoint_d(const double* in, double* out)
{
    rotateby(in, out);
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

// ---------------------------------------------------------------- every point of a job
//
// The points are split over the worker threads by ranges of whole groups of eight; each
// range is worked eight points at a time where platform_vectors() allows it, the rest one by
// one, and every point comes out as one point alone does.

static rotation currentrotation()
{
    return {cosx, sinx, cosy, siny, cosz, sinz};
}

static bool avx2()
{
    return platform_vectors() >= VECTORS_AVX2;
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

void transformpoints()
{
    if (!lwopoints2 || !lwopoints3)
        return;
    setobjectrotation();
    const rotation r = currentrotation();
    // The zoom scales the picture about its centre; at 1 the factors are what they were.
    const float z = static_cast<float>(zoom);
    const projection pr{static_cast<float>(width) * (1.0f / VIEWCOLUMNS) * z, static_cast<float>(width) * 0.5f,
                        static_cast<float>(height) * (1.0f / VIEWROWS) * z, static_cast<float>(height) * 0.5f};
    const bool wide = avx2();
    overpoints(pointcount(), [&](int32_t from, int32_t to) {
        const float* in = lwopoints2 + 3 * static_cast<size_t>(from);
        float* out = lwopoints3 + 3 * static_cast<size_t>(from);
        int32_t k = wide ? projectpoints_avx2(in, out, to - from, r, pr) : 0;
        for (; k < to - from; k++)
            projectpoint(in + 3 * k, out + 3 * k, pr);
    });
}

void rotatenormals()
{
    if (!lwonormals2 || !lwonormals3)
        return;
    rotatevectors(lwonormals2, lwonormals3, pointcount());
}

void rotatevectors(const float* in, float* out, int32_t n)
{
    if (!in || !out || n <= 0)
        return;
    setobjectrotation();
    const rotation r = currentrotation();
    const bool wide = avx2();
    overpoints(n, [&](int32_t from, int32_t to) {
        const float* a = in + 3 * static_cast<size_t>(from);
        float* b = out + 3 * static_cast<size_t>(from);
        int32_t k = wide ? rotatepoints_avx2(a, b, to - from, r) : 0;
        for (; k < to - from; k++)
            rotatepoint(a + 3 * k, b + 3 * k);
    });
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
    overpoints(pointcount(), [](int32_t from, int32_t to) {
        for (int32_t k = from; k < to; k++)
            lwofis[k] = -1.0f;
    });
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

void facelights(const float* const (*v)[3], int n, float* out)
{
    if (avx2()) {
        facelights_avx2(v, n, out);
        return;
    }
    for (int l = 0; l < n; l++) {
        float p[3][3];
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++)
                p[j][i] = v[j][i][l];
        out[l] = facelight(p[0], p[1], p[2]);
    }
}

void vertexlights(const float* normals, const float* cache, float* out, int32_t n)
{
    const bool wide = avx2();
    overpoints(n, [&](int32_t from, int32_t to) {
        int32_t k = wide ? vertexlights_avx2(normals + 3 * static_cast<size_t>(from), cache + from, out + from, to - from) : 0;
        for (k += from; k < to; k++)
            out[k] = cache[k] == -1.0f ? vertexlight(normals + 3 * static_cast<size_t>(k)) : cache[k];
    });
}
