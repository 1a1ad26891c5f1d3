// test_prepare.cpp - centring, scaling, mirroring, point normals, the sine table and the dot sprite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/objreader.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "platform/platform.h"
#include "tests/support/drawing.h"
#include "tests/support/geometry.h"
#include "tests/support/support.h"

namespace {

const float* point2(int k) { return lwopoints2 + k * 3; }
const float* normal2(int k) { return lwonormals2 + k * 3; }

float length(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The normal of a point that no usable record lists: (1, 1, 1) scaled to 123.
const float UNLISTED = static_cast<float>(123.0 / std::sqrt(3.0));

void expectunlisted(int k)
{
    for (int c = 0; c < 3; c++)
        EXPECT_FLOAT_EQ(normal2(k)[c], UNLISTED) << "point " << k << " component " << c;
}

// The eight corners (+-1, 0 or 4, 1 or 5) and then (1, 2, 3).
std::vector<float> cornersandpoint()
{
    std::vector<float> xyz;
    for (int k = 0; k < 8; k++) {
        xyz.push_back(k & 1 ? 1.0f : -1.0f);
        xyz.push_back(k & 2 ? 4.0f : 0.0f);
        xyz.push_back(k & 4 ? 5.0f : 1.0f);
    }
    xyz.insert(xyz.end(), {1.0f, 2.0f, 3.0f});
    return xyz;
}

}  // namespace

TEST(Prepare, CentresScalesAndMirrorsTheCornersExample)
{
    resetprogram();
    prepareobjectfrom(cornersandpoint(), {3, 0, 1, 2, 0});
    const float s = static_cast<float>(110.0 / 3.0);
    // (1, 2, 3) becomes (1, 0, 0), then (-36.67, 0, 0).
    EXPECT_FLOAT_EQ(point2(8)[0], -s);
    EXPECT_FLOAT_EQ(point2(8)[1], 0.0f);
    EXPECT_FLOAT_EQ(point2(8)[2], 0.0f);
    // The corner (1, 4, 5) is number 7: (1, 2, 2), then (-36.67, 73.33, 73.33).
    EXPECT_FLOAT_EQ(point2(7)[0], -s);
    EXPECT_FLOAT_EQ(point2(7)[1], 2.0f * s);
    EXPECT_FLOAT_EQ(point2(7)[2], 2.0f * s);
    for (int k = 0; k < 8; k++)
        EXPECT_NEAR(length(point2(k)), 110.0f, 1e-4f) << "corner " << k;
    // pnts is prepared in place, and lwopoints2 is its copy.
    for (int i = 0; i < 27; i++)
        EXPECT_EQ(pnts[i], lwopoints2[i]);
    // Preparation projects once: the mirrored point turned by (pi, pi, 0) lies right of centre.
    EXPECT_NEAR(lwopoints3[8 * 3 + 0], 160.0f + s, 0.0011f);
    EXPECT_NEAR(lwopoints3[8 * 3 + 1], 128.0f, 0.0011f);
    EXPECT_NEAR(lwopoints3[8 * 3 + 2], 128.0f, 0.0011f);
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(light[c], lightdir[c]);
}

TEST(Prepare, QuadSpreadsItsFaceNormalAndUnlistedPointKeepsOneOneOne)
{
    resetprogram();
    // A unit square in z = 0 and its centre, which no polygon lists.
    prepareobjectfrom({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 0.5f, 0}, {4, 0, 1, 2, 3, 0});
    for (int k = 0; k < 4; k++) {
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(normal2(k)[c], normal2(0)[c]) << "point " << k;
        EXPECT_NEAR(length(normal2(k)), 123.0f, 1e-3f);
    }
    // The face normal of the mirrored square points along -z; (1, 1, 1) tips it a little.
    EXPECT_LT(normal2(0)[2], -122.99f);
    EXPECT_GT(normal2(0)[0], 0.0f);
    expectunlisted(4);
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(lwofis[k], -1.0f);
}

TEST(Prepare, SharedPointWeighsFacesByArea)
{
    resetprogram();
    // The point 0 is shared by a triangle of area 8 in z = 0 and one of area 0.5 in y = 0.
    prepareobjectfrom({0, 0, 0, 4, 0, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1}, {3, 0, 1, 2, 0, 3, 0, 3, 4, 0});
    const float* n = normal2(0);
    EXPECT_NEAR(std::fabs(n[2] / n[1]), 16.0f, 0.05f);
    EXPECT_NEAR(length(n), 123.0f, 1e-3f);
}

TEST(Prepare, RecordListingAPointTwiceAddsItsNormalTwice)
{
    resetprogram();
    const std::vector<float> xyz = {0, 0, 0, 4, 0, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1};
    // Same as above, but the small triangle's record lists point 0 twice.
    prepareobjectfrom(xyz, {3, 0, 1, 2, 0, 4, 0, 3, 4, 0, 0});
    const float* n = normal2(0);
    EXPECT_NEAR(std::fabs(n[2] / n[1]), 8.0f, 0.05f);
}

TEST(Prepare, NormalThatCancelsOutKeepsOneOneOne)
{
    resetprogram();
    // s is exactly 1 here, and the triangle's face normal is exactly (-1, -1, -1) after the
    // mirror: the sums of its three points are the zero vector.
    prepareobjectfrom({-1, -1, 0, 0, 0, 0, 0, 1, -1, 110, 0, 0, -110, 0, 0, 0, 0, 1},
                      {3, 0, 1, 2, 0});
    ASSERT_EQ(point2(0)[0], 1.0f);
    for (int k = 0; k < 6; k++)
        expectunlisted(k);
}

TEST(Prepare, CoincidingPointsStayUnscaledWithoutNaN)
{
    resetprogram();
    prepareobjectfrom({5, -3, 2, 5, -3, 2, 5, -3, 2}, {3, 0, 1, 2, 0});
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(lwopoints2[i], 0.0f) << i;
        EXPECT_FALSE(std::isnan(lwonormals2[i])) << i;
    }
    EXPECT_FLOAT_EQ(lwopoints3[0], 160.0f);
    EXPECT_FLOAT_EQ(lwopoints3[1], 128.0f);
    EXPECT_FLOAT_EQ(lwopoints3[2], 128.0f);
}

TEST(Prepare, RotatedNormalsAreFilledAtThePreparationPose)
{
    resetprogram();
    Shape cube = cubeshape();
    prepareobjectfrom(cube.xyz, cube.words);
    // The pose (pi, pi, 0) takes (x, y, z) to (-x, -y, z).
    for (int k = 0; k < 8; k++) {
        EXPECT_NEAR(lwonormals3[k * 3 + 0], -normal2(k)[0], 1e-4f) << k;
        EXPECT_NEAR(lwonormals3[k * 3 + 1], -normal2(k)[1], 1e-4f) << k;
        EXPECT_NEAR(lwonormals3[k * 3 + 2], normal2(k)[2], 1e-4f) << k;
    }
}

// Lists that the walk must stop in or pass over without reading outside pols or the points.
// The triangle 0 1 2 is never a usable record here, so every point keeps (1, 1, 1).
TEST(Prepare, UnusableRecordsAddNothing)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> words;
    };
    const Case cases[] = {
        {"two points", {2, 0, 1, 0}},
        {"index past the points", {3, 0, 1, 7, 0}},
        {"record runs past the list", {3, 0, 1}},
        {"count far past the list", {60000, 0, 1, 2}},
        {"count of zero, then a short record", {0, 0, 2, 1, 2}},
        {"lone count word", {3}},
        {"empty list", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetprogram();
        prepareobjectfrom({0, 0, 0, 1, 0, 0, 0, 1, 0}, c.words);
        for (int k = 0; k < 3; k++)
            expectunlisted(k);
    }
}

TEST(Prepare, WalkSkipsSurfaceWordsAndStopsAtTheEnd)
{
    resetprogram();
    // A surface word of -1 is an ordinary word; the second record (triangle 1 2 3) is used.
    prepareobjectfrom({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 5, 5, 5},
                      {3, 0, 1, 2, 0xFFFF, 3, 1, 3, 2, 1});
    EXPECT_NE(normal2(3)[0], UNLISTED);
    EXPECT_NE(normal2(0)[0], UNLISTED);
    expectunlisted(4);
}

TEST(Prepare, SineTableCoversOneAndAHalfTurns)
{
    makesintab();
    const struct {
        int index;
        float value;
    } samples[] = {
        {0, 0.0f}, {512, 0.70710677f}, {1024, 1.0f}, {3072, -1.0f}, {4096, 0.0f}, {5120, 1.0f},
    };
    for (const auto& s : samples)
        EXPECT_NEAR(sintab[s.index], s.value, 2e-6f) << s.index;
    for (int i : {0, 100, 777, 3000, 5000})
        EXPECT_NEAR(sintab[(i + 1024) % SINTABSIZE], std::cos(2.0 * M_PI * i / 4096.0), 1e-6) << i;
}

TEST(Prepare, DotSpriteIsACone)
{
    resetprogram();
    std::vector<uint8_t> sprite(DOTBYTES, 0xAA);
    dot = sprite.data();
    makedot();
    const struct {
        int x, y, value;
    } samples[] = {
        {31, 31, 255}, {32, 31, 246}, {30, 31, 246}, {1, 31, 8}, {61, 31, 8}, {31, 1, 8},
        {0, 31, 0}, {62, 31, 0}, {63, 63, 0}, {0, 0, 0}, {53, 53, 0},
    };
    for (const auto& s : samples)
        EXPECT_EQ(sprite[s.y * DOTSIDE + s.x], s.value) << s.x << "," << s.y;
    for (int i = 0; i < DOTSIDE; i++) {
        EXPECT_EQ(sprite[i], 0) << "row 0";
        EXPECT_EQ(sprite[i * DOTSIDE], 0) << "column 0";
        EXPECT_EQ(sprite[62 * DOTSIDE + i], 0) << "row 62";
        EXPECT_EQ(sprite[i * DOTSIDE + 63], 0) << "column 63";
    }
    dot = nullptr;
}

namespace {

// What preparation leaves in the point arrays, bit for bit.
std::vector<uint8_t> prepared(const Shape& shape, int threads)
{
    platform_setthreads(threads);
    resetprogram();
    prepareobjectfrom(shape.xyz, shape.words);
    std::vector<uint8_t> bits;
    for (const float* a : {pnts, lwopoints2, lwopoints3, lwonormals2, lwonormals3}) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(a);
        bits.insert(bits.end(), b, b + pntssize);
    }
    return bits;
}

// A sheet of triangles and quads whose points keep their order along the list and lie ever
// farther along x; with `odd`, NaNs where the first point's y and where every later range of
// points begins, an infinity and a negative zero; with `shared` every triangle names point
// 1, with `scattered` every record names points anywhere.
struct Sheet {
    bool odd, shared, scattered;
};
Shape sheet(int side, Sheet how)
{
    Shape s;
    std::mt19937 rng(7);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const float z = std::sin(0.1f * float(x)) * std::cos(0.07f * float(y));
            s.xyz.insert(s.xyz.end(), {float(x) + 0.001f * float(y), float(y) * 0.5f, z});
        }
    const int n = side * side;
    if (how.odd) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        s.xyz[1] = nan;
        for (int k = 8; k < n; k += 8)
            s.xyz[size_t(k) * 3] = nan;
        s.xyz[size_t(n / 4) * 3 + 2] = std::numeric_limits<float>::infinity();
        s.xyz[size_t(n / 5) * 3 + 2] = -0.0f;
    }
    for (int y = 0; y + 1 < side; y++)
        for (int x = 0; x + 1 < side; x++) {
            const int p = y * side + x;
            auto at = [&](int q) { return uint16_t(how.scattered ? int(rng() % uint32_t(n)) : q); };
            s.words.insert(s.words.end(), {3, how.shared ? uint16_t(1) : at(p), at(p + 1), at(p + side), 1,
                                           4, at(p + 1), at(p + side + 1), at(p + side), at(p + 1), 1});
        }
    return s;
}

}  // namespace

// The preparation cut into pieces on many threads gives every float one walk over the points
// and the list gives, whether the points' sums can be made piece by piece or must be made again
// in one walk (a point shared all over the list), whatever odd values the points hold.
TEST(Prepare, ThePiecesGiveWhatOneWalkGives)
{
    KeepPlatform keep;
    struct Case {
        const char* what;
        Shape shape;
    } cases[] = {
        {"points in list order, odd values among them", sheet(250, {true, false, false})},
        {"every triangle shares a point", sheet(250, {false, true, false})},
        {"records name points anywhere", sheet(250, {false, false, true})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> one = prepared(c.shape, 1);
        for (int threads : {3, 16})
            EXPECT_TRUE(prepared(c.shape, threads) == one) << threads << " threads";
    }
}
