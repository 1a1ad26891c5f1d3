// test_surfacestyle.cpp - style 7, the surfaces: each polygon in its surface's ramp, smoothing by surface and angle, both sides of a double-sided surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "display/colormap.h"
#include "display/display.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "geometry/smoothing.h"
#include "tests/support/iffbytes.h"
#include "tests/support/support.h"

namespace {

using namespace iff;
using Picture = std::vector<uint8_t>;

// An LWO2 object of one layer: its points, its faces, each face's tag, and the surfaces.
Bytes lwo2(const std::vector<float>& xyz, const std::vector<std::vector<uint32_t>>& all,
           const std::vector<uint32_t>& tags, const std::vector<std::string>& names, const Bytes& surfs)
{
    Bytes tagnames, ptag = id("SURF");
    for (const std::string& n : names)
        tagnames += s0(n);
    for (size_t f = 0; f < tags.size(); f++)
        ptag += u2(uint32_t(f)) + u2(tags[f]);
    return objectfile("LWO2", chunk("TAGS", tagnames) + chunk("LAYR", u2(0) + u2(0) + points({0, 0, 0}) + s0("")) +
                                  chunk("PNTS", points(xyz)) + faces(all) + chunk("PTAG", ptag) + surfs);
}

Bytes surf(const std::string& name, const Bytes& subs)
{
    return chunk("SURF", s0(name) + s0("") + subs);
}

Bytes colr(float r, float g, float b)
{
    return sub("COLR", f4(r) + f4(g) + f4(b) + u2(0));
}

void show(const Bytes& file, int32_t w = 200, int32_t h = 160)
{
    resetprogram();
    makebuffers(w, h);
    ASSERT_TRUE(loadobject(file));
    objstyle = SURFACESTYLE;
    clearstyle = 0;
    dots = 0;
}

Picture render()
{
    renderframe();
    return Picture(chunkybuf1, chunkybuf1 + size_t(width) * height);
}

std::set<int32_t> rampsin(const Picture& p)
{
    std::set<int32_t> ramps;
    for (uint8_t v : p)
        if (v != 0)
            ramps.insert(v >> colormap.shift);
    return ramps;
}

const std::vector<float> CUBE = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
// Each face wound so that it shows from outside.
const std::vector<std::vector<uint32_t>> CUBEFACES = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                      {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

// Six faces of six colours: every drawn pixel lies in the ramp of a face's surface, the
// three faces that face the eye each fill a part of the picture in their own ramp, and the
// ramps are the surfaces' colours.
TEST(SurfaceStyle, EachFaceOfACubeInItsSurfacesColour)
{
    const float rgb[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    const std::vector<std::string> names = {"r", "g", "b", "y", "c", "m"};
    Bytes surfs;
    for (int f = 0; f < 6; f++)
        surfs += surf(names[f], colr(rgb[f][0], rgb[f][1], rgb[f][2]));
    show(lwo2(CUBE, CUBEFACES, {0, 1, 2, 3, 4, 5}, names, surfs));
    for (int32_t s = 1; s <= 6; s++)
        for (int c = 0; c < 3; c++)
            EXPECT_FLOAT_EQ(colormap.rgb[colormap.surfaceramp[s]][c], rgb[s - 1][c]) << "surface " << s;
    for (auto [mx, my] : {std::pair{0, 0}, {150, 90}, {-300, 40}}) {
        SCOPED_TRACE("mouse " + std::to_string(mx) + "," + std::to_string(my));
        mousex = mx;
        mousey = my;
        const Picture p = render();
        const std::set<int32_t> ramps = rampsin(p);
        EXPECT_GE(ramps.size(), 1u);
        EXPECT_LE(ramps.size(), 3u);                    // a cube shows three faces at most
        for (int32_t r : ramps) {
            EXPECT_GE(r, 1) << "a pixel outside the surfaces' ramps";
            EXPECT_LE(r, 6);
        }
    }
    // Turned a quarter at a time about the vertical, every side face comes to the front.
    std::set<int32_t> seen;
    for (int32_t mx = 0; mx < 4 * 160; mx += 40) {
        mousex = mx;
        mousey = 0;
        for (int32_t r : rampsin(render()))
            seen.insert(r);
    }
    EXPECT_GE(seen.size(), 4u);
}

// A cylinder whose sides are smoothed and whose caps stay flat: the two sides that meet at
// a point of the rim share its vertex there, the cap has one vertex of its own, and every
// cap pixel has the one level of a flat polygon while the side shades across.
TEST(SurfaceStyle, SmoothedSidesAndFlatCaps)
{
    constexpr int N = 24;
    std::vector<float> xyz;
    for (int k = 0; k < N; k++) {
        const float a = 2.0f * std::numbers::pi_v<float> * float(k) / N;
        xyz.insert(xyz.end(), {std::cos(a), std::sin(a), -1.0f});
        xyz.insert(xyz.end(), {std::cos(a), std::sin(a), 1.0f});
    }
    std::vector<std::vector<uint32_t>> all;
    std::vector<uint32_t> tags;
    for (uint32_t k = 0; k < N; k++) {
        const uint32_t a = 2 * k, b = 2 * ((k + 1) % N);
        all.push_back({a, b, b + 1, a + 1});
        tags.push_back(0);
    }
    std::vector<uint32_t> top, bottom;
    for (uint32_t k = 0; k < N; k++) {
        bottom.push_back(2 * (N - 1 - k));
        top.push_back(2 * k + 1);
    }
    all.push_back(bottom);
    all.push_back(top);
    tags.push_back(1);
    tags.push_back(1);
    const Bytes surfs = surf("side", colr(1, 1, 1) + sub("SMAN", f4(1.0f))) + surf("cap", colr(1, 1, 1));
    show(lwo2(xyz, all, tags, {"side", "cap"}, surfs));
    mousex = 60;
    mousey = 50;
    doubleside = 1;
    const Picture p = render();
    ASSERT_TRUE(shading.corner);
    // Sides: one vertex a point; caps: one vertex a cap.
    EXPECT_EQ(shading.vertices, 2 * N + 2);
    // The corners of two neighbouring sides at one point share their vertex; the cap's
    // corner at that point has its own.
    const int64_t side0 = 0, side1 = 6;                 // records of 4 points take 6 words
    EXPECT_EQ(pols[side0 + 2], pols[side1 + 1]);        // point b of side 0 is point a of side 1
    EXPECT_EQ(shading.corner[side0 + 2], shading.corner[side1 + 1]);
    int64_t cap = 6 * N;
    for (uint32_t k = 0; k < uint32_t(N); k++)
        if (pols[cap + 1 + k] == pols[side0 + 1]) {
            EXPECT_NE(shading.corner[cap + 1 + k], shading.corner[side0 + 1]);
        }
    std::set<uint8_t> levels;
    for (uint8_t v : p)
        if (v)
            levels.insert(v);
    EXPECT_GT(levels.size(), 8u) << "the smoothed side shades across its width";
}

// A plane of a double-sided surface shows from behind, lit from the side that faces the eye;
// the same plane of a one-sided surface does not.
TEST(SurfaceStyle, ADoubleSidedPlaneSeenFromBehind)
{
    const std::vector<float> quad = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    auto lit = [](const Picture& p) {
        int n = 0;
        int top = 0;
        for (uint8_t v : p) {
            n += v != 0;
            top = std::max(top, v & (colormap.levels - 1));
        }
        return std::pair{n, top};
    };
    for (const bool both : {false, true}) {
        SCOPED_TRACE(both ? "double-sided" : "one-sided");
        const Bytes side = both ? sub("SIDE", u2(3)) : Bytes{};
        // Wound one way, then the other: one of the two faces the eye.
        int drawn[2];
        int level[2];
        for (int w = 0; w < 2; w++) {
            const std::vector<uint32_t> face = w == 0 ? std::vector<uint32_t>{0, 1, 2, 3} : std::vector<uint32_t>{3, 2, 1, 0};
            show(lwo2(quad, {face}, {0}, {"p"}, surf("p", colr(1, 0, 0) + side)));
            mousex = 20;
            mousey = 10;
            std::tie(drawn[w], level[w]) = lit(render());
        }
        const int front = drawn[0] > drawn[1] ? 0 : 1;
        EXPECT_GT(drawn[front], 1000);
        if (both) {
            EXPECT_EQ(drawn[1 - front], drawn[front]) << "both sides show";
            EXPECT_EQ(level[1 - front], level[front]) << "each lit from the side the eye sees";
        } else {
            EXPECT_EQ(drawn[1 - front], 0) << "the back is culled";
        }
    }
}

// The style draws the same picture on one thread and on three.
TEST(SurfaceStyle, TheSamePictureOnAnyNumberOfThreads)
{
    std::vector<float> xyz;
    std::vector<std::vector<uint32_t>> all;
    std::vector<uint32_t> tags;
    constexpr int N = 40;
    for (int j = 0; j < N; j++)
        for (int i = 0; i < N; i++) {
            const float u = float(i) / (N - 1) * 2 - 1, v = float(j) / (N - 1) * 2 - 1;
            xyz.insert(xyz.end(), {u, v, 0.4f * std::sin(4 * u) * std::cos(3 * v)});
        }
    for (uint32_t j = 0; j + 1 < N; j++)
        for (uint32_t i = 0; i + 1 < N; i++) {
            const uint32_t a = j * N + i;
            all.push_back({a, a + 1, a + N + 1, a + N});
            tags.push_back((i / 8 + j / 8) % 3);
        }
    const Bytes surfs = surf("a", colr(1, 0.5f, 0) + sub("SMAN", f4(0.8f)) + sub("SPEC", f4(0.6f) + u2(0))) +
                        surf("b", colr(0, 0.3f, 1) + sub("SIDE", u2(3))) + surf("c", colr(0.2f, 1, 0.2f) + sub("SMAN", f4(3.0f)));
    show(lwo2(xyz, all, tags, {"a", "b", "c"}, surfs), 320, 256);
    mousex = 70;
    mousey = -40;
    platform_setthreads(1);
    const Picture one = render();
    platform_setthreads(3);
    const Picture three = render();
    platform_setthreads(0);
    EXPECT_EQ(one, three);
    EXPECT_EQ(rampsin(one).size(), 3u);
}

}  // namespace
