// object.cpp - the object arrays and their one-time preparation.
#include "geometry/object.h"

#include <cmath>

#include "core/objreader.h"
#include "geometry/transform.h"

float* lwopoints2 = nullptr;
float* lwopoints3 = nullptr;
float* lwonormals2 = nullptr;
float* lwonormals3 = nullptr;
float* lwofis = nullptr;
uint8_t* dot = nullptr;
float sintab[SINTABSIZE];

static constexpr float RADIUS = 110.0f;         // the farthest point after preparation
static constexpr float NORMALLENGTH = 123.0f;

void makesintab()
{
    for (int i = 0; i < SINTABSIZE; i++) {
        float t = static_cast<float>(i) * (1.0f / 4096.0f);
        sintab[i] = static_cast<float>(std::sin(6.283185307179586 * static_cast<double>(t)));
    }
}

// A cone of 255 at (R, R) falling to 0 at distance R.
void makedot()
{
    if (!dot)
        return;
    const int r = (1 << dotshift) - 1;
    for (int y = 0; y < DOTSIDE; y++) {
        for (int x = 0; x < DOTSIDE; x++) {
            double dx = x - r, dy = y - r;
            double d = std::sqrt(dx * dx + dy * dy);
            double v = 255.0 - d * 255.0 / r;
            dot[y * DOTSIDE + x] = v > 0.0 ? static_cast<uint8_t>(v) : 0;
        }
    }
}

void facenormal(const float* tri, float* out)
{
    facenormal(tri, tri + 3, tri + 6, out);
}

void facenormal(const float* p0, const float* p1, const float* p2, float* out)
{
    float a[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    float b[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    out[0] = a[2] * b[1] - a[1] * b[2];
    out[1] = a[0] * b[2] - a[2] * b[0];
    out[2] = a[1] * b[0] - a[0] * b[1];
}

// A zero vector has no direction to keep: it is left as it is rather than turned into NaNs.
void setlength(float* v, float length)
{
    float q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (q == 0.0f)
        return;
    float f = static_cast<float>(static_cast<double>(length) / std::sqrt(static_cast<double>(q)));
    v[0] *= f;
    v[1] *= f;
    v[2] *= f;
}

// Moves the bounding-box centre to the origin.
static void centrepoints(int32_t n)
{
    float lo[3] = {pnts[0], pnts[1], pnts[2]};
    float hi[3] = {pnts[0], pnts[1], pnts[2]};
    for (int32_t k = 1; k < n; k++) {
        for (int c = 0; c < 3; c++) {
            float v = pnts[k * 3 + c];
            if (v < lo[c])
                lo[c] = v;
            if (v > hi[c])
                hi[c] = v;
        }
    }
    float off[3];
    for (int c = 0; c < 3; c++)
        off[c] = (lo[c] + hi[c]) * -0.5f;
    for (int32_t k = 0; k < n; k++)
        for (int c = 0; c < 3; c++)
            pnts[k * 3 + c] += off[c];
}

// Scales the farthest point to RADIUS and mirrors x. When every point sits at the centre
// there is no scale to find: the object stays unscaled, mirrored all the same.
static void scalepoints(int32_t n)
{
    float r2 = 0.0f;
    for (int32_t k = 0; k < n; k++) {
        const float* p = pnts + k * 3;
        float q = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
        if (q > r2)
            r2 = q;
    }
    float s = 1.0f;
    if (r2 > 0.0f)
        s = static_cast<float>(static_cast<double>(RADIUS) / std::sqrt(static_cast<double>(r2)));
    for (int32_t k = 0; k < n; k++) {
        float* p = pnts + k * 3;
        p[0] = p[0] * -s;
        p[1] = p[1] * s;
        p[2] = p[2] * s;
    }
}

// A record is used only when it has three points, its indices lie inside the list and name
// points that exist; anything else adds nothing.
static bool recordusable(int32_t i, int32_t words, int32_t n)
{
    int32_t c = pols[i];
    if (c < 3 || i + c >= words)
        return false;
    for (int32_t j = 1; j <= c; j++)
        if (pols[i + j] >= uint32_t(n))
            return false;
    return true;
}

// Every point starts at (1, 1, 1) and collects the face normal of each record that lists it.
static void sumnormals(int32_t n)
{
    for (int32_t k = 0; k < n * 3; k++)
        lwonormals2[k] = 1.0f;
    if (!pols)
        return;
    const int32_t words = polssize > 0 ? polssize / 4 : 0;
    for (int32_t i = 0; i < words; i += pols[i] + 2) {
        if (!recordusable(i, words, n))
            continue;
        int32_t c = pols[i];
        float f[3];
        facenormal(lwopoints2 + pols[i + 1] * 3, lwopoints2 + pols[i + 2] * 3, lwopoints2 + pols[i + 3] * 3, f);
        for (int32_t j = 1; j <= c; j++) {
            float* nrm = lwonormals2 + pols[i + j] * 3;
            nrm[0] += f[0];
            nrm[1] += f[1];
            nrm[2] += f[2];
        }
    }
}

// A sum that cancelled out exactly keeps the start direction (1, 1, 1).
static void normalisenormals(int32_t n)
{
    for (int32_t k = 0; k < n; k++) {
        float* nrm = lwonormals2 + k * 3;
        if (nrm[0] == 0.0f && nrm[1] == 0.0f && nrm[2] == 0.0f)
            nrm[0] = nrm[1] = nrm[2] = 1.0f;
        setlength(nrm, NORMALLENGTH);
    }
}

void prepareobject()
{
    makesintab();
    makedot();
    const int32_t n = pointcount();
    if (n <= 0 || !pnts || !lwopoints2 || !lwopoints3 || !lwonormals2 || !lwonormals3 || !lwofis)
        return;
    centrepoints(n);
    scalepoints(n);
    for (int32_t k = 0; k < n * 3; k++)
        lwopoints2[k] = pnts[k];
    transformpoints();
    rotatelight();
    sumnormals(n);
    normalisenormals(n);
    // The Gouraud mode may turn the light from its first frame on, before any frame has
    // rotated the normals: give it those of the preparation pose.
    rotatenormals();
    resetlwofis();
}
