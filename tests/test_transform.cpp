// test_transform.cpp - rotation order, the object and light angles, projection, quantising, light values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/commands.h"
#include "core/mainloop.h"
#include "core/settings.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "tests/support/geometry.h"
#include "tests/support/support.h"

namespace {

// One model-space point in lwopoints2, projected with the current mouse sums and rotangle.
struct Projected {
    float sx, sy, d;
};
// Writes over the first point of the loaded object, so onepoint must have run. The mouse sums,
// rotangle, width and height count as they stand at the call, so set them first.
Projected project(float x, float y, float z)
{
    lwopoints2[0] = x;
    lwopoints2[1] = y;
    lwopoints2[2] = z;
    transformpoints();
    return {lwopoints3[0], lwopoints3[1], lwopoints3[2]};
}

void onepoint()
{
    resetprogram();
    setobject({0, 0, 0}, {});
}

}  // namespace

// Each of the first three rows fails if the two turns it uses swap places. With X before Z, row
// one would leave (1, 0, 0) alone in X and end at (0, 1, 0), not (0, 0, -1).
TEST(Transform, RotationTurnsAboutZThenXThenY)
{
    const struct {
        double ax, ay, az;
        float in[3], out[3];
    } cases[] = {
        {M_PI / 2, 0, M_PI / 2, {1, 0, 0}, {0, 0, -1}},   // Z: (0, 1, 0); X: (0, 0, -1)
        {0, M_PI / 2, M_PI / 2, {1, 0, 0}, {0, 1, 0}},    // Z: (0, 1, 0); Y leaves it
        {M_PI / 2, M_PI / 2, 0, {0, 1, 0}, {1, 0, 0}},    // X: (0, 0, -1); Y: (1, 0, 0)
        {M_PI, M_PI, 0, {10, 20, 30}, {-10, -20, 30}},
    };
    for (const auto& c : cases) {
        setrotation(c.ax, c.ay, c.az);
        float out[3];
        rotatepoint(c.in, out);
        double ind[3] = {c.in[0], c.in[1], c.in[2]}, outd[3];
        rotatepoint_d(ind, outd);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(out[i], c.out[i], 1e-5f) << c.ax << " " << c.ay << " " << c.az << " [" << i << "]";
            EXPECT_NEAR(outd[i], out[i], 1e-5) << i;
        }
    }
}

// At rest the point is turned to (-10, -20, 30) before it is projected. On 320x256 that gives sx =
// 160 - 8.929 = 151.071, sy = 128 - 17.857 = 110.143 and d = 128 - 0.9 * 30 = 101; the depth is
// the same for both sizes.
TEST(Transform, ProjectsTheExamplePointAndStretchesWithTheScreen)
{
    const struct {
        int32_t w, h;
        float sx, sy;
    } cases[] = {
        {320, 256, 151.071f, 110.143f},
        {640, 512, 302.143f, 220.286f},   // twice as far from the centre (320, 256)
    };
    for (const auto& c : cases) {
        onepoint();
        width = c.w;
        height = c.h;
        Projected p = project(10, 20, 30);
        EXPECT_FLOAT_EQ(p.sx, c.sx) << c.w;
        EXPECT_FLOAT_EQ(p.sy, c.sy) << c.w;
        EXPECT_FLOAT_EQ(p.d, 101.0f) << c.w;
    }
}

TEST(Transform, MouseAndRotangleTurnTheObject)
{
    onepoint();
    Projected rest = project(100, 0, 0);
    mousex = 80;                      // one radian about Y
    Projected bymouse = project(100, 0, 0);
    mousex = 0;
    rotangle = -250.0;                // one radian the opposite way, undone by the sign
    Projected byrotangle = project(100, 0, 0);
    // Both results are cut to thousandths, so two nearly equal values may land one step apart;
    // 0.0011 allows for that single step.
    EXPECT_NEAR(bymouse.sx, byrotangle.sx, 0.0011f);
    EXPECT_NEAR(bymouse.d, byrotangle.d, 0.0011f);
    // (100, 0, 0) turned by pi + 1 about Y: x = 100 cos(pi + 1), z = 100 sin(pi + 1).
    const double x = 100 * std::cos(M_PI + 1), z = 100 * std::sin(M_PI + 1);
    EXPECT_NEAR(bymouse.sx, x * EYE / (z + EYE) + 160, 0.002);
    EXPECT_NEAR(bymouse.d, 128 - 0.9 * z, 0.002);
    // The half turn at rest puts x at -100 with z at 0, where the perspective factor is 1: 160 -
    // 100 = 60.
    EXPECT_NEAR(rest.sx, 60.0f, 0.0011f);
    // 80 counts of mousey: one radian about X, seen in y and depth.
    rotangle = 0.0;
    mousey = 80;
    Projected tilted = project(0, 100, 0);
    const double y = -100 * std::cos(1.0), zz = -100 * std::sin(1.0);
    EXPECT_NEAR(tilted.sy, y * EYE / (zz + EYE) + 128, 0.002);
    EXPECT_NEAR(tilted.d, 128 - 0.9 * zz, 0.002);
}

// The table fits one rule: multiply by 1000, add a half, cut toward zero. So -0.0014 gives -1.4 +
// 0.5 = -0.9 and then 0, while -0.0016 gives -1.1 and then -1.
TEST(Transform, QuantisesToThousandthsWithTruncation)
{
    const struct {
        float in;
        int32_t thousandths;
    } cases[] = {
        {151.07143f, 151071},
        {0.0625f, 63},               // a half goes up
        {-0.0625f, -62},             // also below zero
        {-0.0004f, 0},
        {-0.0014f, 0},               // truncation toward zero: one thousandth above rounding
        {-0.0016f, -1},
        {-2.5004f, -2499},
        {1e10f, INT32_MAX},          // saturates instead of overflowing
        {-1e10f, INT32_MIN},
    };
    // The comparison is exact, so the expected value is built as a float count times a float
    // thousandth; a division by 1000 could differ in the last bit.
    for (const auto& c : cases)
        EXPECT_EQ(quantise(c.in), static_cast<float>(c.thousandths) * (1.0f / 1000.0f)) << c.in;
}

TEST(Transform, LightTurnsWithTheMouseAndStaysAtRest)
{
    resetprogram();
    rotatelight();
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(light[c], lightdir[c]);
    mousex = 126;                     // about -1.575 radians about Y
    rotatelight();
    // The expected light is about (3.004, -1, 0.987): the rest direction (-1, -1, 3) turned about
    // Y, which leaves y alone.
    const double ay = -static_cast<float>(126 / 80.0);
    EXPECT_NEAR(light[0], -std::cos(ay) - 3 * std::sin(ay), 1e-5);
    EXPECT_NEAR(light[1], -1.0f, 1e-6f);
    EXPECT_NEAR(light[2], -std::sin(ay) + 3 * std::cos(ay), 1e-5);
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(lightdir[c], c == 2 ? 3.0f : -1.0f);
}

// The values fit 25 + 230 * cosine, with 25 as the floor for what is turned away or has no length.
// For vertices the cosine is taken against (1, 1, 3), the light with x and y negated: (-1, -1, 3)
// gives 7 / 11, so 25 + 146.364 = 171.364.
TEST(Transform, FaceAndVertexLightValues)
{
    struct Case {
        const char* what;
        float lightsign;                 // +1: (-1, -1, 3); -1: after the flip command
        bool face;
        float a[3], b[3], c[3];          // the face's points, or the normal in a
        float value;
    };
    const Case cases[] = {
        {"face whose m is a multiple of the light", 1, true, {1, -1, 0}, {0, 0, 0}, {-3, 0, -1}, 255.0f},
        {"the same, farther out", 1, true, {12, 8, 5}, {10, 10, 5}, {4, 10, 3}, 255.0f},
        {"the same face wound the other way", 1, true, {-3, 0, -1}, {0, 0, 0}, {1, -1, 0}, 25.0f},
        {"face lit before, after the flip", -1, true, {1, -1, 0}, {0, 0, 0}, {-3, 0, -1}, 25.0f},
        {"two points coincide", 1, true, {1, 1, 1}, {1, 1, 1}, {4, 0, 2}, 25.0f},
        {"vertex (1, 1, 3)", 1, false, {1, 1, 3}, {}, {}, 255.0f},
        {"vertex (-1, -1, 3)", 1, false, {-1, -1, 3}, {}, {}, 171.36363f},
        {"vertex facing away", 1, false, {-1, -1, -3}, {}, {}, 25.0f},
        {"zero vertex normal", 1, false, {0, 0, 0}, {}, {}, 25.0f},
    };
    for (const Case& c : cases) {
        // The sign is multiplied into the global light, so without a reset for each row a flip
        // would carry over into the rows after it.
        resetprogram();
        for (int i = 0; i < 3; i++)
            light[i] *= c.lightsign;
        float v = c.face ? facelight(c.a, c.b, c.c) : vertexlight(c.a);
        EXPECT_NEAR(v, c.value, 1e-4f) << c.what;
    }
}

TEST(Transform, NormalsTurnWithTheObjectAndKeepTheirLength)
{
    resetprogram();
    Shape cube = cubeshape();
    prepareobjectfrom(cube.xyz, cube.words);
    mousex = 57;
    mousey = -33;
    rotangle = 12.5;
    // The check below is for exact equality, so rotatenormals must arrive at the very coefficients
    // that transformpoints works out from the same mouse sums and rotangle.
    rotatenormals();
    transformpoints();
    for (int k = 0; k < pointsofobject(); k++) {
        const float* n = lwonormals3 + k * 3;
        float rotated[3];
        rotatepoint(lwonormals2 + k * 3, rotated);   // the coefficients transformpoints left
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(n[c], rotated[c]) << k;
        EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 123.0f, 1e-3f);
    }
}

TEST(Transform, ResetMarksEveryPointNotYetLit)
{
    resetprogram();
    setobject({0, 0, 0, 1, 1, 1, 2, 2, 2}, {});
    lwofis[0] = lwofis[1] = lwofis[2] = 200.0f;
    resetlwofis();
    // -1 lies below 25, the lowest value the light tests expect, so it cannot be taken for a
    // computed light.
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(lwofis[k], -1.0f);
}
