// transform.cpp - rotation, projection, normal rotation and the light functions.
#include "geometry/transform.h"

#include <cmath>

#include "core/commands.h"
#include "core/mainloop.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "geometry/object.h"
#include "raster/fixed.h"

float cosx = 1.0f, sinx = 0.0f, cosy = 1.0f, siny = 0.0f, cosz = 1.0f, sinz = 0.0f;
float lightdir[3] = {-1.0f, -1.0f, 3.0f};
float light[3] = {-1.0f, -1.0f, 3.0f};

static constexpr double PI = 3.141592653589793;
static constexpr float EYE = 250.0f;            // viewing distance and focal length
static constexpr float DARKEST = 25.0f;         // light value of a face turned away

static int32_t pointcount()
{
    return pntssize > 0 ? pntssize / 12 : 0;
}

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

void transformpoints()
{
    if (!lwopoints2 || !lwopoints3)
        return;
    setobjectrotation();
    const float kx = static_cast<float>(width) * 0.003125f;
    const float cx = static_cast<float>(width) * 0.5f;
    const float ky = static_cast<float>(height) * 0.00390625f;
    const float cy = static_cast<float>(height) * 0.5f;
    const int32_t n = pointcount();
    for (int32_t k = 0; k < n; k++) {
        float p[3];
        rotatepoint(lwopoints2 + k * 3, p);
        float sx = std::fma((p[0] * EYE) / (p[2] + EYE), kx, cx);
        float sy = std::fma((p[1] * EYE) / (p[2] + EYE), ky, cy);
        float d = static_cast<float>(static_cast<double>(p[2]) * -0.9 + 128.0);
        float* out = lwopoints3 + k * 3;
        out[0] = quantise(sx);
        out[1] = quantise(sy);
        out[2] = quantise(d);
    }
}

void rotatenormals()
{
    if (!lwonormals2 || !lwonormals3)
        return;
    setobjectrotation();
    const int32_t n = pointcount();
    for (int32_t k = 0; k < n; k++)
        rotatepoint(lwonormals2 + k * 3, lwonormals3 + k * 3);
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
    float a[3] = {a3[0] - b3[0], a3[1] - b3[1], a3[2] - b3[2]};
    float c[3] = {c3[0] - b3[0], c3[1] - b3[1], c3[2] - b3[2]};
    float m[3] = {a[2] * c[1] - a[1] * c[2], a[0] * c[2] - a[2] * c[0], a[1] * c[0] - a[0] * c[1]};
    float dp = m[0] * light[0] + m[1] * light[1] + m[2] * light[2];
    return lightvalue(dp, m);
}

// The x and y of the light enter with their sign changed.
float vertexlight(const float* n)
{
    float dp = -light[0] * n[0] - light[1] * n[1] + light[2] * n[2];
    return lightvalue(dp, n);
}
