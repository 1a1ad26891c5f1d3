// test_polys.cpp - the polygon drawers: culling, fans, per-polygon and per-point light, uv sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/commands.h"
#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "platform/platform.h"
#include "raster/reffill.h"
#include "raster/trisetup.h"
#include "raster/framedraw.h"
#include "raster/polys.h"
#include "tests/support/drawing.h"
#include "tests/support/support.h"

namespace {

using P3 = std::array<float, 3>;

float* floats(size_t n)
{
    return static_cast<float*>(AllocVec(n * sizeof(float)));
}

// An object as the drawers find it in a frame: projected points, the polygon list, and the
// other per-point arrays (model points and normals copied from the screen points unless set).
void setobject(const std::vector<P3>& screen, const std::vector<uint16_t>& words)
{
    const size_t n = screen.size();
    LwObject obj;
    obj.pntssize = static_cast<int32_t>(n * 12);
    obj.lwopoints3 = floats(3 * n);
    obj.lwopoints2 = floats(3 * n);
    obj.lwonormals3 = floats(3 * n);
    obj.lwofis = floats(n);
    for (size_t k = 0; k < n; k++) {
        for (int c = 0; c < 3; c++)
            obj.lwopoints3[3 * k + c] = obj.lwopoints2[3 * k + c] = obj.lwonormals3[3 * k + c] = screen[k][c];
        obj.lwofis[k] = -1.0f;
    }
    obj.polssize = static_cast<int32_t>(words.size() * 4);
    obj.pols = static_cast<uint32_t*>(AllocVec(words.size() * 4));
    std::copy(words.begin(), words.end(), obj.pols);
    installobject(obj);
}

std::vector<uint8_t> picture()
{
    return std::vector<uint8_t>(chunkybuf1, chunkybuf1 + width * height);
}
std::vector<uint16_t> depths()
{
    return std::vector<uint16_t>(zbuf, zbuf + width * height);
}
int drawncount()
{
    return static_cast<int>(std::count_if(zbuf, zbuf + width * height, [](uint16_t z) { return z != 0; }));
}
std::vector<uint8_t> colours()
{
    std::vector<uint8_t> c;
    for (int p = 0; p < width * height; p++)
        if (zbuf[p])
            c.push_back(chunkybuf1[p]);
    std::sort(c.begin(), c.end());
    c.erase(std::unique(c.begin(), c.end()), c.end());
    return c;
}

trirec record(const P3& a, const P3& b, const P3& c)
{
    trirec t{};
    t.x0 = a[0], t.y0 = a[1], t.d0 = a[2];
    t.x1 = b[0], t.y1 = b[1], t.d1 = b[2];
    t.x2 = c[0], t.y2 = c[1], t.d2 = c[2];
    return t;
}

class Polys : public testing::Test {
protected:
    void SetUp() override
    {
        resetprogram();
        makebuffers(64, 48);
    }
};

TEST_F(Polys, CullingFollowsFlippedAndDoubleside)
{
    // Clockwise on the screen (rows grow downward), anticlockwise, and a quad whose first
    // three points lie on one line (its second triangle has an area).
    const std::vector<P3> pts = {{10, 10, 100}, {40, 10, 100}, {10, 35, 100},
                                 {20, 10, 100}, {30, 10, 100}, {20, 35, 100}};
    const std::vector<uint16_t> cw = {3, 0, 1, 2, 0};
    const std::vector<uint16_t> acw = {3, 0, 2, 1, 0};
    const std::vector<uint16_t> collinear = {4, 0, 3, 4, 5, 0};
    struct Case {
        const std::vector<uint16_t>* polygon;
        int32_t flipped, doubleside;
        bool drawn;
    } cases[] = {
        {&cw, 0, 0, true},         {&cw, 1, 0, false},        {&acw, 0, 0, false},
        {&acw, 1, 0, true},        {&collinear, 0, 0, false}, {&collinear, 1, 0, true},
        {&cw, 0, 1, true},         {&cw, 1, 1, true},         {&acw, 0, 1, true},
        {&acw, 1, 1, true},        {&collinear, 0, 1, true},  {&collinear, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "polygon " << c.polygon->size() << " words, flipped "
                                        << c.flipped << ", doubleside " << c.doubleside);
        makebuffers(64, 48);
        setobject(pts, *c.polygon);
        flipped = c.flipped;
        doubleside = c.doubleside;
        drawpolys_zlight();
        EXPECT_EQ(drawncount() > 0, c.drawn);
    }
}

TEST_F(Polys, PolygonsBecomeFansFromTheirFirstPoint)
{
    // A concave quad and pentagon: other ways of cutting them would cover other pixels.
    const std::vector<P3> pts = {{8, 8, 100}, {50, 12, 120}, {20, 20, 90}, {12, 40, 140}, {6, 30, 60}};
    struct Case {
        std::vector<uint16_t> polygon;
        std::vector<std::array<int, 3>> fan;
    } cases[] = {
        {{3, 0, 1, 2, 0}, {{0, 1, 2}}},
        {{4, 0, 1, 2, 3, 0}, {{0, 1, 2}, {0, 2, 3}}},
        {{5, 0, 1, 2, 3, 4, 0}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
    };
    doubleside = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fan.size());
        makebuffers(64, 48);
        for (auto& f : c.fan) {
            trirec t = record(pts[f[0]], pts[f[1]], pts[f[2]]);
            filltri_depth(t);
        }
        const std::vector<uint8_t> want = picture();
        const std::vector<uint16_t> wantz = depths();

        makebuffers(64, 48);
        setobject(pts, c.polygon);
        drawpolys_zlight();
        EXPECT_EQ(picture(), want);
        EXPECT_EQ(depths(), wantz);
    }
}

// More triangles than a pool holds, one polygon's fan cut between batches among them: on one
// thread and on three, in a frame and outside one, the same pixels and depths as the
// triangles filled one after the other (a frame draws such batches against zbuf too).
TEST_F(Polys, MoreTrianglesThanAPoolHoldsAreDrawnInBatches)
{
    // Points on two spirals; two polygons of 30000 points and the small triangles between
    // neighbours, about 80000 triangles in all.
    const int32_t n = 60000;
    std::vector<P3> pts(n);
    for (int32_t k = 0; k < n; k++) {
        const float t = k * 0.002f, r = 20.0f + (k % 30000) * 0.0035f;
        pts[k] = {160.0f + r * std::cos(t), 128.0f + r * 0.8f * std::sin(t), 40.0f + (k % 997) * 0.15f};
    }
    std::vector<uint16_t> words;
    for (int32_t first : {0, 30000}) {
        words.push_back(30000);
        for (int32_t k = first; k < first + 30000; k++)
            words.push_back(static_cast<uint16_t>(k));
        words.push_back(1);
    }
    for (int32_t k = 0; k + 2 < n; k += 3)
        words.insert(words.end(), {3, uint16_t(k), uint16_t(k + 1), uint16_t(k + 2), 1});
    doubleside = 1;
    makebuffers(320, 256);
    for (size_t i = 0; i < words.size(); i += words[i] + 2)
        for (int32_t k = 1; k + 1 < words[i]; k++) {
            trirec t = record(pts[words[i + 1]], pts[words[i + 1 + k]], pts[words[i + 2 + k]]);
            filltri_depth(t);
        }
    const std::vector<uint8_t> want = picture();
    const std::vector<uint16_t> wantz = depths();
    ASSERT_GT(drawncount(), 20000);

    KeepPlatform keep;
    for (int t : {1, 3})
        for (bool inframe : {false, true}) {
            platform_setthreads(t);
            makebuffers(320, 256);
            setobject(pts, words);
            if (inframe)
                openframe(false);
            drawpolys_zlight();
            if (inframe)
                closeframe();
            EXPECT_EQ(picture(), want) << t << " threads" << (inframe ? ", in a frame" : "");
            EXPECT_EQ(depths(), wantz) << t << " threads" << (inframe ? ", in a frame" : "");
        }
}

TEST_F(Polys, DamagedRecordsAreSkipped)
{
    // A record of two points, one with an index beyond the points, then a good triangle, then
    // one that claims more indices than the list holds; the list ends on an odd byte.
    envmapbuf = static_cast<uint8_t*>(AllocVec(ENVMAPSIZE));
    const std::vector<P3> pts = {{10, 10, 100}, {40, 10, 100}, {10, 35, 100}};
    trirec t = record(pts[0], pts[1], pts[2]);
    filltri_depth(t);
    const std::vector<uint16_t> want = depths();

    for (void (*draw)() : {drawpolys_zlight, drawpolys_lightsourced, drawpolys_gouraud,
                           drawpolys_envmap, drawpolys_texturemap}) {
        makebuffers(64, 48);
        setobject(pts, {2, 0, 1, 0, 3, 0, 1, 3, 0, 3, 0, 1, 2, 0, 300, 0, 1, 2});
        polssize += 1;
        draw();
        EXPECT_EQ(depths(), want);
    }
}

TEST_F(Polys, LightsourcedGivesAPolygonOneColour)
{
    // Not planar: its second triangle alone would be lit differently.
    const std::vector<P3> pts = {{8, 8, 100}, {50, 10, 140}, {44, 40, 60}, {10, 38, 200}};
    const float first = facelight(pts[0].data(), pts[1].data(), pts[2].data());
    const float second = facelight(pts[0].data(), pts[2].data(), pts[3].data());
    ASSERT_NE(static_cast<int>(first), static_cast<int>(second));

    doubleside = 1;
    setobject(pts, {4, 0, 1, 2, 3, 0});
    drawpolys_lightsourced();
    EXPECT_GT(drawncount(), 500);
    EXPECT_EQ(colours(), std::vector<uint8_t>{static_cast<uint8_t>(first)});
}

TEST_F(Polys, GouraudLightsEachPointOncePerFrame)
{
    // Points 0 to 3 belong to two drawn triangles that share 1 and 2; point 4 only to a
    // culled one. Point 3's entry was already filled this frame and must be used as it is.
    const std::vector<P3> pts = {{8, 8, 100}, {40, 8, 100}, {8, 40, 100}, {40, 40, 100}, {60, 20, 100}};
    setobject(pts, {3, 0, 1, 2, 0, 3, 1, 3, 2, 0, 3, 1, 3, 4, 0});
    const float normals[5][3] = {{-1, -1, 3}, {1, 1, 3}, {1, -1, 3}, {0, 0, 1}, {2, 2, 2}};
    std::memcpy(lwonormals3, normals, sizeof normals);
    lwofis[3] = 200.0f;
    drawpolys_gouraud();
    const std::vector<uint8_t> got = picture();

    float lit[4];
    for (int p : {0, 1, 2}) {
        lit[p] = vertexlight(normals[p]);
        EXPECT_EQ(lwofis[p], lit[p]) << "point " << p;
    }
    lit[3] = 200.0f;
    EXPECT_EQ(lwofis[3], 200.0f);
    EXPECT_EQ(lwofis[4], -1.0f);

    makebuffers(64, 48);
    for (auto& f : {std::array<int, 3>{0, 1, 2}, std::array<int, 3>{1, 3, 2}}) {
        trirec t = record(pts[f[0]], pts[f[1]], pts[f[2]]);
        t.light0 = lit[f[0]], t.light1 = lit[f[1]], t.light2 = lit[f[2]];
        filltri_gouraud(t);
    }
    EXPECT_EQ(got, picture());
}

TEST_F(Polys, TextureCoordinatesComeFromNormalsOrModelPoints)
{
    envmapbuf = static_cast<uint8_t*>(AllocVec(ENVMAPSIZE));
    for (int i = 0; i < ENVMAPSIZE; i++)
        envmapbuf[i] = static_cast<uint8_t>(i % 251);
    const std::vector<P3> pts = {{10, 10, 100}, {40, 10, 100}, {10, 35, 100}};
    struct Case {
        void (*draw)();
        float** source;
    } cases[] = {{drawpolys_envmap, &lwonormals3}, {drawpolys_texturemap, &lwopoints2}};
    for (const Case& c : cases) {
        makebuffers(64, 48);
        setobject(pts, {3, 0, 1, 2, 0});
        for (int k = 0; k < 3; k++) {
            (*c.source)[3 * k] = 5.0f;        // u
            (*c.source)[3 * k + 1] = -7.0f;   // v
            (*c.source)[3 * k + 2] = 99.0f;   // unused
        }
        c.draw();
        EXPECT_GT(drawncount(), 100);
        EXPECT_EQ(colours(), std::vector<uint8_t>{envmapbuf[(128 - 7) * 256 + 128 + 5]});
    }
}

}  // namespace

// The largest pictures the display and kelmo-render open (16384 wide or tall): triangles at
// their far edges, and one across the whole side, land where the reference filler puts them,
// in the bands that hold their rows. Past the largest side the drawing takes, no triangle is
// drawn at all.
TEST_F(Polys, TrianglesAtTheFarEdgesOfTheLargestPictures)
{
    KeepPlatform keep;
    const float e = 16384.0f;
    struct Case {
        int32_t w, h;
        std::vector<P3> pts;
    } cases[] = {
        {16384, 24, {{e - 40.5f, 7, 100}, {e - 0.25f, 8.5f, 120}, {e - 20, 17.75f, 90}, {0.5f, 9, 80}, {e - 0.5f, 12, 80}, {3, 14, 80}}},
        {24, 16384, {{7, e - 40.5f, 100}, {8.5f, e - 6.25f, 120}, {17.75f, e - 20, 90}, {9, 6.5f, 80}, {12, e - 5.5f, 80}, {14, 30, 80}}},
    };
    for (const Case& c : cases)
        for (int threads : {1, 3}) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " on " + std::to_string(threads));
            platform_setthreads(threads);
            doubleside = 1;
            makebuffers(c.w, c.h);
            setobject(c.pts, {3, 0, 1, 2, 0, 3, 3, 4, 5, 0});
            drawpolys_zlight();
            const std::vector<uint8_t> got = picture();
            makebuffers(c.w, c.h);
            for (int f : {0, 3}) {
                trirec t = record(c.pts[f], c.pts[f + 1], c.pts[f + 2]);
                filltri_depth(t);
            }
            EXPECT_GT(drawncount(), 300);
            EXPECT_TRUE(got == picture());
        }
    makebuffers(MAXRASTERSIDE + 1, 12);
    setobject({{10, 6, 100}, {40, 6, 100}, {10, 11, 100}}, {3, 0, 1, 2, 0});
    drawpolys_zlight();
    EXPECT_EQ(drawncount(), 0);
}
