// test_dots.cpp - the dot sprite: sampling, brightness, saturation, limits; the overlay and the figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/commands.h"
#include "core/mainloop.h"
#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "display/display.h"
#include "geometry/object.h"
#include "platform/platform.h"
#include "raster/chunks.h"
#include "raster/dots.h"
#include "raster/framedraw.h"
#include "tests/support/drawing.h"
#include "tests/support/support.h"

namespace {

// The cone sprite and the sine table, built here so these tests stand on their own.
void makesprite()
{
    dot = static_cast<uint8_t*>(AllocVec(DOTBYTES));
    for (int y = 0; y < DOTSIDE; y++)
        for (int x = 0; x < DOTSIDE; x++) {
            const double d = std::sqrt(double((x - 31) * (x - 31) + (y - 31) * (y - 31)));
            const double v = 255.0 - d * 255.0 / 31;
            dot[y * DOTSIDE + x] = v > 0.0 ? static_cast<uint8_t>(v) : 0;
        }
}
void makesines()
{
    for (int i = 0; i < SINTABSIZE; i++)
        sintab[i] = static_cast<float>(std::sin(6.283185307179586 * double(float(i) * (1.0f / 4096))));
}

uint8_t& pixel(int x, int y)
{
    return chunkybuf1[y * width + x];
}
std::vector<uint8_t> picture()
{
    return std::vector<uint8_t>(chunkybuf1, chunkybuf1 + width * height);
}

class Dots : public testing::Test {
protected:
    void SetUp() override
    {
        resetprogram();
        makebuffers(200, 160);
        makesprite();
    }
};

TEST_F(Dots, SpriteIsSampledUnderEachPixelsFarEdge)
{
    // Rows and columns 98 to 101 take sprite rows and columns 8, 24, 40 and 56.
    drawdot(100.5, 100.5, 2.0);
    const uint8_t want[4][4] = {{0, 22, 19, 0}, {22, 67, 62, 16}, {19, 62, 58, 14}, {0, 16, 14, 0}};
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(pixel(98 + x, 98 + y), want[y][x]) << 98 + x << ", " << 98 + y;
    int lit = 0;
    for (uint8_t v : picture())
        lit += v != 0;
    EXPECT_EQ(lit, 12);
}

TEST_F(Dots, BrightnessFollowsTheClearStyle)
{
    struct { int32_t style; uint8_t centre; } cases[] = {{0, 67}, {1, 6}, {2, 6}, {3, 6}};
    for (auto& c : cases) {
        makebuffers(200, 160);
        clearstyle = c.style;
        drawdot(100.5, 100.5, 2.0);
        EXPECT_EQ(pixel(99, 99), c.centre) << "clear style " << c.style;
    }
}

TEST_F(Dots, SumsSaturate)
{
    // At s = 32 each pixel takes one texel: the dot at (132, 132) puts the sprite's centre,
    // 255, on pixel (130, 130).
    struct { uint8_t under; int32_t lum; uint8_t after; } cases[] = {
        {0, 25600, 99},    {200, 25600, 255}, {150, 25600, 249}, {155, 25600, 254},
        {156, 25600, 255}, {150, -25600, 50}, {50, -25600, 0},   {10, 2147483647, 255},
    };
    for (auto& c : cases) {
        makebuffers(200, 160);
        dotlum = c.lum;
        pixel(130, 130) = c.under;
        drawdot(132.0, 132.0, 32.0);
        EXPECT_EQ(pixel(130, 130), c.after) << int(c.under) << " + " << c.lum;
    }
}

TEST_F(Dots, ZeroBrightnessChangesNothing)
{
    for (int p = 0; p < width * height; p++)
        chunkybuf1[p] = static_cast<uint8_t>(p * 37);
    const std::vector<uint8_t> before = picture();
    dotlum = 0;
    drawdot(100.5, 100.5, 3.0);
    drawdot(150.25, 60.75, 4.0);
    EXPECT_EQ(picture(), before);
}

TEST_F(Dots, ClippedDotsKeepTheirPixels)
{
    // Dots over the top, bottom, left and right edges of a 40 x 40 screen, and the same dots
    // 50 pixels further on a 140 x 140 one that holds them whole. The edges are binary-exact
    // so the move changes no rounding.
    struct { double x, y, s; } cases[] = {
        {20.25, 3.5, 6.0}, {20.25, 36.75, 6.0}, {2.25, 20.5, 6.0}, {38.75, 20.5, 6.0},
        {1.5, 8.5, 4.0},   {39.0, 32.0, 4.0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        makebuffers(140, 140);
        drawdot(c.x + 50, c.y + 50, c.s);
        const std::vector<uint8_t> whole = picture();
        makebuffers(40, 40);
        drawdot(c.x, c.y, c.s);
        int lit = 0;
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 40; x++) {
                const bool inside = y >= 6 && y < 35;
                ASSERT_EQ(pixel(x, y), inside ? whole[(y + 50) * 140 + x + 50] : 0) << x << ", " << y;
                lit += pixel(x, y) != 0;
            }
        EXPECT_GT(lit, 0);
    }
}

TEST_F(Dots, RowsFiveAndHeightMinusFiveAreTheLimits)
{
    makebuffers(100, 60);
    drawdot(50.0, 5.5, 8.0);
    drawdot(50.0, 54.5, 8.0);
    for (int y = 0; y < height; y++) {
        int lit = 0;
        for (int x = 0; x < width; x++)
            lit += pixel(x, y) != 0;
        if (y <= 5 || y >= 55) {
            EXPECT_EQ(lit, 0) << "row " << y;
        } else if (y == 6 || y == 54) {
            EXPECT_GT(lit, 0) << "row " << y;
        }
    }
}

TEST_F(Dots, OverlayPutsADotOnEveryPoint)
{
    // Point k gets the dot at (sx, sy + 1) of size d / 100 + 1.
    LwObject obj;
    obj.pntssize = 24;
    obj.lwopoints3 = static_cast<float*>(AllocVec(obj.pntssize));
    const float pts[6] = {50.5f, 30.25f, 100.0f, 52.0f, 33.0f, 150.0f};
    for (int i = 0; i < 6; i++)
        obj.lwopoints3[i] = pts[i];
    installobject(obj);
    drawdots();
    const std::vector<uint8_t> got = picture();

    makebuffers(200, 160);
    drawdot(50.5, 31.25, 2.0);
    drawdot(52.0, 34.0, 2.5);
    EXPECT_EQ(got, picture());
}

// More dots than a chunk numbers, on one thread and on three, in a frame and outside one:
// drawn in batches, every pixel gets the sums of the dots drawn one after the other.
TEST_F(Dots, MoreDotsThanAChunkHoldsAddUpAsOneByOne)
{
    const int32_t n = MAXCHUNKRECORDS + 4321;
    std::vector<float> pts(3 * size_t(n));
    for (int32_t k = 0; k < n; k++) {
        pts[3 * k] = 100.0f + 90.0f * std::sin(k * 0.0123f);
        pts[3 * k + 1] = 80.0f + 70.0f * std::cos(k * 0.0071f);
        pts[3 * k + 2] = static_cast<float>(k % 300);
    }
    dotlum = 300;                    // small additions, so that the sums take many dots to saturate
    for (int32_t k = 0; k < n; k++)
        drawdot(pts[3 * k], pts[3 * k + 1] + 1.0f, pts[3 * k + 2] / 100.0f + 1.0f);
    const std::vector<uint8_t> want = picture();
    ASSERT_GT(std::count_if(want.begin(), want.end(), [](uint8_t p) { return p != 0 && p != 255; }), 1000);

    KeepPlatform keep;
    LwObject obj;
    obj.pntssize = 12 * n;
    obj.lwopoints3 = static_cast<float*>(AllocVec(obj.pntssize));
    std::copy(pts.begin(), pts.end(), obj.lwopoints3);
    installobject(obj);
    for (int t : {1, 3})
        for (bool inframe : {false, true}) {
            platform_setthreads(t);
            makebuffers(200, 160);
            if (inframe)
                openframe(false);
            drawdots();
            if (inframe)
                closeframe();
            EXPECT_EQ(picture(), want) << t << " threads" << (inframe ? ", in a frame" : "");
        }
}

class Knot : public Dots {
protected:
    void SetUp() override
    {
        Dots::SetUp();
        makebuffers(320, 256);
        makesines();
    }
    // The farthest lit pixel from the screen's centre, and the largest row distance.
    void extent(double& radius, int& rows)
    {
        radius = 0.0;
        rows = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                if (pixel(x, y)) {
                    radius = std::max(radius, std::hypot(x + 0.5 - 160, y + 0.5 - 128));
                    rows = std::max(rows, std::abs(y - 128));
                }
    }
};

TEST_F(Knot, FlatSpiralStaysInADisc)
{
    // rotangle 0: every point lies at z = 0 within 90 of the centre, each dot 2 pixels round.
    drawknot();
    double radius;
    int rows;
    extent(radius, rows);
    EXPECT_LE(radius, 90.0 + 2.0 * std::sqrt(2.0) + 1.0);
    EXPECT_GE(radius, 85.0);
}

TEST_F(Knot, MouseTurnsTheDiscEdgeOn)
{
    // A quarter turn about the X axis shows the flat spiral from its side: a thin band of rows.
    mousey = 126;                   // 1.575 radians
    drawknot();
    double radius;
    int rows;
    extent(radius, rows);
    EXPECT_LE(rows, 6);
    EXPECT_GE(radius, 85.0);
}

}  // namespace
