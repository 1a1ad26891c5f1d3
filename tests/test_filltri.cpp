// test_filltri.cpp - the triangle fillers: spans, edge rules, depth test, row limits, colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "raster/reffill.h"
#include "tests/support/support.h"

namespace {

using filler = void (*)(trirec&);

trirec tri(float x0, float y0, float d0, float x1, float y1, float d1, float x2, float y2, float d2)
{
    trirec t{};
    t.x0 = x0, t.y0 = y0, t.d0 = d0;
    t.x1 = x1, t.y1 = y1, t.d1 = d1;
    t.x2 = x2, t.y2 = y2, t.d2 = d2;
    return t;
}

// The triangle of the worked example: rows 11 to 18, depths 80 to 120.
trirec example()
{
    return tri(10.5f, 10.25f, 100.0f, 20.0f, 14.0f, 120.0f, 12.0f, 18.5f, 80.0f);
}

uint8_t pixel(int x, int y)
{
    return chunkybuf1[y * width + x];
}
bool drawn(int x, int y)
{
    return zbuf[y * width + x] != 0;
}

// Columns drawn on a row, as [first, last]; {-1, -1} if none.
std::pair<int, int> span(int y)
{
    int first = -1, last = -1;
    for (int x = 0; x < width; x++)
        if (drawn(x, y)) {
            if (first < 0)
                first = x;
            last = x;
        }
    return {first, last};
}

std::vector<uint8_t> picture()
{
    return std::vector<uint8_t>(chunkybuf1, chunkybuf1 + width * height);
}
std::vector<uint16_t> depths()
{
    return std::vector<uint16_t>(zbuf, zbuf + width * height);
}

// A texture whose texels name their column, so a pixel tells which u it read.
void columntexture()
{
    FreeVec(envmapbuf);
    envmapbuf = static_cast<uint8_t*>(AllocVec(ENVMAPSIZE));
    for (int i = 0; i < ENVMAPSIZE; i++)
        envmapbuf[i] = static_cast<uint8_t>(i);
}

class FillTri : public testing::Test {
protected:
    void SetUp() override
    {
        resetprogram();
        makebuffers(40, 30);
    }
};

TEST_F(FillTri, WorkedExampleSpansAndColours)
{
    trirec t = example();
    filltri_depth(t);

    struct { int row, first, last; } rows[] = {
        {10, -1, -1}, {11, 10, 11}, {12, 10, 13}, {13, 10, 16}, {14, 11, 18},
        {15, 11, 17}, {16, 11, 15}, {17, 11, 13}, {18, 11, 11}, {19, -1, -1},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(span(r.row), std::make_pair(r.first, r.last));
    }
    const uint8_t row13[] = {93, 96, 99, 103, 106, 109, 113};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(pixel(10 + i, 13), row13[i]) << "column " << 10 + i;
    EXPECT_EQ(pixel(10, 11), 99);
    // The depth buffer holds the same depth in 8.8.
    EXPECT_EQ(zbuf[11 * width + 10] >> 8, 99);
}

TEST_F(FillTri, RecordComesBackSortedWithTheFieldsEachFillerReads)
{
    struct Case {
        filler f;
        bool lightsmove, uvmove;
    } cases[] = {
        {filltri_depth, false, false},
        {filltri_flat, false, false},
        {filltri_gouraud, true, false},
        {filltri_texture, false, true},
    };
    columntexture();
    for (const Case& c : cases) {
        // Vertices given bottom, top, middle.
        trirec t = tri(12.0f, 18.5f, 80.0f, 10.5f, 10.25f, 100.0f, 20.0f, 14.0f, 120.0f);
        t.light0 = 1, t.light1 = 2, t.light2 = 3;
        t.u0 = 10, t.v0 = 11, t.u1 = 20, t.v1 = 21, t.u2 = 30, t.v2 = 31;
        c.f(t);
        EXPECT_EQ(t.y0, 10.25f);
        EXPECT_EQ(t.x0, 10.5f);
        EXPECT_EQ(t.d0, 100.0f);
        EXPECT_EQ(t.y1, 14.0f);
        EXPECT_EQ(t.d1, 120.0f);
        EXPECT_EQ(t.y2, 18.5f);
        EXPECT_EQ(t.x2, 12.0f);
        const float l[3] = {t.light0, t.light1, t.light2};
        const float uv[6] = {t.u0, t.v0, t.u1, t.v1, t.u2, t.v2};
        if (c.lightsmove)
            EXPECT_EQ(std::vector<float>(l, l + 3), (std::vector<float>{2, 3, 1}));
        else
            EXPECT_EQ(std::vector<float>(l, l + 3), (std::vector<float>{1, 2, 3}));
        if (c.uvmove)
            EXPECT_EQ(std::vector<float>(uv, uv + 6), (std::vector<float>{20, 21, 30, 31, 10, 11}));
        else
            EXPECT_EQ(std::vector<float>(uv, uv + 6), (std::vector<float>{10, 11, 20, 21, 30, 31}));
    }
}

TEST_F(FillTri, ZeroHeightDrawsNothing)
{
    trirec t = tri(5.0f, 12.5f, 100.0f, 30.0f, 12.5f, 100.0f, 15.0f, 12.5f, 100.0f);
    filltri_depth(t);
    t = tri(5.0f, 12.0f, 100.0f, 30.0f, 12.0f, 100.0f, 15.0f, 12.0f, 100.0f);
    filltri_depth(t);
    EXPECT_EQ(depths(), std::vector<uint16_t>(width * height, 0));
}

TEST_F(FillTri, FlatTopAndFlatBottomIgnoreVertexOrder)
{
    struct { float x, y, d; } shapes[2][3] = {
        {{6.25f, 9.5f, 90.0f}, {31.5f, 9.5f, 140.0f}, {17.0f, 23.75f, 60.0f}},   // flat top
        {{20.5f, 8.25f, 90.0f}, {4.75f, 22.5f, 140.0f}, {33.0f, 22.5f, 60.0f}},  // flat bottom
    };
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (auto& s : shapes) {
        std::vector<uint8_t> first;
        for (auto& o : orders) {
            makebuffers(40, 30);
            trirec t = tri(s[o[0]].x, s[o[0]].y, s[o[0]].d, s[o[1]].x, s[o[1]].y, s[o[1]].d,
                           s[o[2]].x, s[o[2]].y, s[o[2]].d);
            filltri_depth(t);
            if (first.empty()) {
                first = picture();
                EXPECT_GT(std::count_if(first.begin(), first.end(), [](uint8_t v) { return v; }), 100);
            } else {
                EXPECT_EQ(picture(), first) << "order " << o[0] << o[1] << o[2];
            }
        }
    }
}

TEST_F(FillTri, SpanEdgesAtExactColumns)
{
    // Left edge straight down x = 10, right edge x = 10 + 3 (y - 10): exact on every row; the
    // depth rises by one per column from 100 on the left edge.
    makebuffers(120, 50);
    trirec t = tri(10.0f, 10.0f, 100.0f, 10.0f, 40.0f, 100.0f, 100.0f, 40.0f, 190.0f);
    filltri_depth(t);
    struct { int row, first, last; } rows[] = {{10, -1, -1}, {11, 10, 12}, {20, 10, 39}, {40, 10, 99}, {41, -1, -1}};
    for (auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(span(r.row), std::make_pair(r.first, r.last));
    }
    // Column 10 takes the depth of column 11, and so on to the right.
    for (int x : {10, 11, 50, 99})
        EXPECT_EQ(pixel(x, 40), 91 + x) << "column " << x;
}

TEST_F(FillTri, TopVertexRowStaysEmpty)
{
    trirec t = tri(20.0f, 10.0f, 100.0f, 30.0f, 20.0f, 100.0f, 10.0f, 20.0f, 100.0f);
    filltri_depth(t);
    EXPECT_EQ(span(10), std::make_pair(-1, -1));   // xL = xR = 20 on the vertex's own row
    EXPECT_EQ(span(11), std::make_pair(19, 20));

    makebuffers(40, 30);
    t = tri(20.0f, 10.5f, 100.0f, 30.0f, 20.0f, 100.0f, 10.0f, 20.0f, 100.0f);
    filltri_depth(t);
    EXPECT_EQ(span(10), std::make_pair(-1, -1));
    EXPECT_NE(span(11).first, -1);
}

TEST_F(FillTri, DepthTestIsStrict)
{
    // A level triangle at depth d over a depth buffer holding `stored`.
    struct Case {
        float d;
        uint16_t stored;
        bool drawn;
        uint16_t after;
        uint8_t colour;
    } cases[] = {
        {100.0f, 25599, true, 25600, 100},
        {100.0f, 25600, false, 25600, 0},
        {100.0f, 25601, false, 25601, 0},
        {1.0f / 256, 0, true, 1, 0},           // the smallest depth beats a cleared entry
        {0.0f, 0, false, 0, 0},
        {-5.0f, 0, false, 0, 0},               // behind the viewer: never drawn
        {256.0f, 65535, true, 0, 0},           // too near for 16 bits: always passes
        {300.5f, 65535, true, 11392, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        makebuffers(40, 30);
        std::fill(zbuf, zbuf + width * height, c.stored);
        trirec t = tri(5.0f, 8.0f, c.d, 35.0f, 8.0f, c.d, 20.0f, 24.0f, c.d);
        filltri_depth(t);
        EXPECT_EQ(pixel(20, 12) != 0 || zbuf[12 * width + 20] != c.stored, c.drawn);
        EXPECT_EQ(zbuf[12 * width + 20], c.after);
        EXPECT_EQ(pixel(20, 12), c.colour);
    }
}

TEST_F(FillTri, FirstOfTwoEqualDepthsStays)
{
    trirec t = tri(5.0f, 8.0f, 100.0f, 35.0f, 8.0f, 100.0f, 20.0f, 24.0f, 100.0f);
    t.light0 = 50.0f;
    trirec u = t;
    filltri_flat(t);
    u.light0 = 60.0f;
    filltri_flat(u);
    EXPECT_EQ(pixel(20, 12), 50);
}

TEST_F(FillTri, RowsFiveAndHeightMinusFiveAreTheLimits)
{
    makebuffers(64, 256);
    for (filler f : {filltri_depth, filltri_flat, filltri_gouraud, filltri_texture}) {
        columntexture();
        std::fill(zbuf, zbuf + width * height, 0);
        trirec t = tri(-10.0f, -10.0f, 100.0f, 200.0f, -10.0f, 100.0f, -10.0f, 600.0f, 100.0f);
        t.light0 = t.light1 = t.light2 = 100.0f;
        f(t);
        for (int y = 0; y < height; y++) {
            const bool inside = y >= 6 && y <= 250;
            EXPECT_EQ(span(y), inside ? std::make_pair(0, 63) : std::make_pair(-1, -1)) << "row " << y;
        }
    }
}

TEST_F(FillTri, FlatColourIsTheTruncatedLowByteOfLight0)
{
    struct { float light; uint8_t colour; } cases[] = {
        {200.9f, 200}, {25.0f, 25}, {300.0f, 44}, {-1.5f, 255},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (auto& c : cases) {
        makebuffers(40, 30);
        trirec t = tri(5.0f, 8.0f, 100.0f, 35.0f, 8.0f, 100.0f, 20.0f, 24.0f, 100.0f);
        t.light0 = c.light;
        filltri_flat(t);
        EXPECT_EQ(pixel(20, 12), c.colour) << c.light;
        EXPECT_TRUE(drawn(20, 12));
    }
}

TEST_F(FillTri, LightAndTextureInterpolateLikeDepth)
{
    // With light = depth, and with u = depth over a texture of column numbers, the other
    // fillers repeat the depth filler's arithmetic pixel for pixel.
    columntexture();
    trirec t = example();
    filltri_depth(t);
    const std::vector<uint8_t> want = picture();
    const std::vector<uint16_t> wantz = depths();

    makebuffers(40, 30);
    t = example();
    t.light0 = t.d0, t.light1 = t.d1, t.light2 = t.d2;
    filltri_gouraud(t);
    EXPECT_EQ(picture(), want);
    EXPECT_EQ(depths(), wantz);

    makebuffers(40, 30);
    t = example();
    t.u0 = t.d0, t.u1 = t.d1, t.u2 = t.d2;
    filltri_texture(t);
    std::vector<uint8_t> shifted = want;
    for (size_t i = 0; i < shifted.size(); i++)
        if (wantz[i])
            shifted[i] = static_cast<uint8_t>(want[i] + 128);
    EXPECT_EQ(picture(), shifted);
    EXPECT_EQ(depths(), wantz);
}

TEST_F(FillTri, TexelAddressAndWrap)
{
    envmapbuf = static_cast<uint8_t*>(AllocVec(ENVMAPSIZE));
    for (int i = 0; i < ENVMAPSIZE; i++)
        envmapbuf[i] = static_cast<uint8_t>(i % 251);
    struct { float u, v; int offset; } cases[] = {
        {0.0f, 0.0f, 32896},
        {-128.0f, -128.0f, 0},
        {127.0f, 127.0f, 65535},
        {-0.5f, 0.0f, 32895},               // the integer part is the floor
        {128.0f, 0.0f, 32768},              // wraps to -128
        {0.0f, -129.0f, 255 * 256 + 128},
        {1000.0f, -1000.0f, 152 * 256 + 104},
    };
    for (auto& c : cases) {
        makebuffers(40, 30);
        trirec t = tri(5.0f, 8.0f, 100.0f, 35.0f, 8.0f, 100.0f, 20.0f, 24.0f, 100.0f);
        t.u0 = t.u1 = t.u2 = c.u;
        t.v0 = t.v1 = t.v2 = c.v;
        filltri_texture(t);
        EXPECT_EQ(pixel(20, 12), envmapbuf[c.offset]) << c.u << ", " << c.v;
        EXPECT_TRUE(drawn(20, 12));
    }
}

TEST_F(FillTri, ClippingKeepsTheValuesOfTheDrawnPixels)
{
    // The same triangle on a 40-column screen that cuts it at both sides and the top, and 40
    // columns and 100 rows further on a screen wide and tall enough to hold all of it. Its
    // edges are exact in binary, so the move changes no rounding.
    columntexture();
    auto make = [](float dx, float dy) {
        trirec t = tri(-15.25f + dx, 2.25f + dy, 60.0f, 55.5f + dx, 10.25f + dy, 180.0f, 7.0f + dx,
                       18.25f + dy, 120.0f);
        t.light0 = 30.0f, t.light1 = 240.0f, t.light2 = 90.0f;
        t.u0 = -100.0f, t.v0 = 40.0f, t.u1 = 110.0f, t.v1 = -90.0f, t.u2 = 5.0f, t.v2 = 100.0f;
        return t;
    };
    for (filler f : {filltri_depth, filltri_flat, filltri_gouraud, filltri_texture}) {
        makebuffers(120, 140);
        trirec t = make(40.0f, 100.0f);
        f(t);
        const std::vector<uint8_t> wide = picture();
        const std::vector<uint16_t> widez = depths();

        makebuffers(40, 40);
        t = make(0.0f, 0.0f);
        f(t);
        int compared = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                const size_t w = (y + 100) * 120 + x + 40;
                const bool inside = y >= 6 && y < height - 5;
                ASSERT_EQ(zbuf[y * width + x], inside ? widez[w] : 0) << x << ", " << y;
                ASSERT_EQ(pixel(x, y), inside ? wide[w] : 0) << x << ", " << y;
                compared += zbuf[y * width + x] != 0;
            }
        EXPECT_GT(compared, 300);
    }
}

TEST_F(FillTri, WildCoordinatesStayInsideTheBuffers)
{
    // Cut off at the edges or wholly outside; nothing may land on the rows that are never
    // drawn, and the call must finish (the rows outside the screen are not walked).
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = 3.0e9f;
    trirec cases[] = {
        tri(-big, -big, 100, big, -big, 100, 0, big, 100),
        tri(20, -big, 100, 21, big, 100, 19, 15, 100),
        tri(-inf, 10, 100, inf, 12, 100, 20, 20, 100),
        tri(nan, 10, 100, 30, nan, 100, 20, 20, 100),
        tri(10, 10, nan, 30, 12, inf, 20, 20, -inf),
        tri(10, 8, 100, 30, 8.0000005f, 100, 10.000001f, 28, 100),   // nearly degenerate
        tri(10, 8, 1e30f, 30, 9, -1e30f, 20, 28, 100),
    };
    for (filler f : {filltri_depth, filltri_flat, filltri_gouraud, filltri_texture}) {
        columntexture();
        for (trirec c : cases) {
            c.u0 = c.x0, c.v0 = c.y0, c.u1 = c.x1, c.v1 = c.y1, c.u2 = c.x2, c.v2 = c.y2;
            c.light0 = c.x0, c.light1 = c.x1, c.light2 = c.x2;
            f(c);
        }
        for (int x = 0; x < width; x++)
            for (int y : {0, 5, height - 5, height - 1})
                ASSERT_EQ(zbuf[y * width + x], 0) << x << ", " << y;
    }
}

}  // namespace
