// test_cutpolys.cpp - concave polygons cut into triangles as the object is read: the cut's triangles, holes, tangles, the drawing, memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/settings.h"
#include "display/display.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "platform/headless/headless.h"
#include "tests/support/drawing.h"
#include "tests/support/geometry.h"
#include "tests/support/support.h"

namespace {

using Words = std::vector<uint32_t>;
using Ring = std::vector<uint16_t>;

struct P {
    float x, y, z;
};

std::vector<float> xyzof(const std::vector<P>& points)
{
    std::vector<float> xyz;
    for (const P& p : points)
        xyz.insert(xyz.end(), {p.x, p.y, p.z});
    return xyz;
}

// An LWOB record of each ring, surface 1 + its place.
std::vector<uint16_t> recordsof(const std::vector<Ring>& rings)
{
    std::vector<uint16_t> words;
    for (size_t r = 0; r < rings.size(); r++) {
        words.push_back(uint16_t(rings[r].size()));
        words.insert(words.end(), rings[r].begin(), rings[r].end());
        words.push_back(uint16_t(r + 1));
    }
    return words;
}

std::vector<uint8_t> lwob(const std::vector<P>& points, const std::vector<Ring>& rings)
{
    return Lwob().header().pntschunk(xyzof(points)).polschunk(recordsof(rings)).done();
}

// The list's grid is the one found by walking it.
void expectgrid()
{
    ASSERT_TRUE(polsgridcurrent());
    auto walked = std::make_unique<polsgridtable>();
    findpolsgrid(*walked, pols, polswords());
    ASSERT_EQ(polsgrid->cells, walked->cells);
    for (int32_t c = 0; c <= walked->cells; c++) {
        ASSERT_EQ(polsgrid->at[c], walked->at[c]) << "point " << c;
        ASSERT_EQ(polsgrid->tris[c], walked->tris[c]) << "point " << c;
    }
}

// Words of records of 3 points with this surface word.
Words triangles(const std::vector<std::vector<uint32_t>>& tris, uint32_t surface)
{
    Words w;
    for (const auto& t : tris)
        w.insert(w.end(), {3, t[0], t[1], t[2], surface});
    return w;
}

Words joined(std::initializer_list<Words> parts)
{
    Words all;
    for (const Words& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The record of a ring as the reader keeps it.
Words kept(const Ring& ring, uint32_t surface)
{
    Words w = {uint32_t(ring.size())};
    w.insert(w.end(), ring.begin(), ring.end());
    w.push_back(surface);
    return w;
}

// A "C" of 3 x 3 in the xy plane, turning counter-clockwise from its lower left corner; its
// mouth is the square from (1, 1) to (3, 2).
const std::vector<P> CPOINTS = {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}, {1, 1, 0}, {1, 2, 0}, {3, 2, 0}, {3, 3, 0}, {0, 3, 0}};
const Ring CRING = {0, 1, 2, 3, 4, 5, 6, 7};
// The rule's cut: from point 1 on, the first ear after the last cut each time.
const std::vector<std::vector<uint32_t>> CCUT = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {4, 5, 6}, {4, 6, 7}, {4, 7, 0}};

std::vector<P> mapped(const std::vector<P>& points, P (*f)(P))
{
    std::vector<P> out;
    for (const P& p : points)
        out.push_back(f(p));
    return out;
}

// The cut is found in the polygon's own plane and turns as the polygon does, whichever plane
// that is and whichever way it faces: the same triangles everywhere.
TEST(CutPolys, TheConcaveCIsCutByTheRule)
{
    struct Case {
        const char* name;
        P (*place)(P);
    };
    const Case cases[] = {
        {"in the xy plane", [](P p) { return p; }},
        {"in the yz plane", [](P p) { return P{p.z, p.x, p.y}; }},
        {"in the zx plane", [](P p) { return P{p.y, p.z, p.x}; }},
        {"mirrored, so turning the other way", [](P p) { return P{-p.x, p.y, p.z}; }},
        {"tilted out of every plane of the axes", [](P p) { return P{p.x, p.y, 0.25f * p.x + 0.5f * p.y}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetprogram();
        RunResult r = readobjectbytes(lwob(mapped(CPOINTS, c.place), {CRING}));
        ASSERT_EQ(r.code, -1) << r.out;
        EXPECT_EQ(polwords(), triangles(CCUT, 1));
        expectgrid();
    }
}

// Polygons whose fan from the first point is already a cut keep their records word for word,
// and a concave polygon's triangles stand where it stood, between the records around it,
// whether near the start of a long list or deep in it.
TEST(CutPolys, FansThatHoldAreKeptAndTheOrderStays)
{
    std::vector<P> points = CPOINTS;
    // A hexagon (convex), and an arrow whose notch its first point sees, with a fan triangle
    // of no area (14, 16 and 17 lie on one line).
    for (int k = 0; k < 6; k++)
        points.push_back({10 + 2 * std::cos(float(k)), 2 * std::sin(float(k)), 1});
    points.insert(points.end(), {{0, 0, 5}, {4, 0, 5}, {2, 1, 5}, {4, 2, 5}, {0, 2, 5}});
    const Ring hexagon = {8, 9, 10, 11, 12, 13};
    const Ring arrow = {14, 15, 16, 17, 18};
    const Ring tri = {1, 2, 3};

    resetprogram();
    RunResult r = readobjectbytes(lwob(points, {hexagon, arrow}));
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(polwords(), joined({kept(hexagon, 1), kept(arrow, 2)}));

    // Many triangles before, between and after two C's: more than one cell of the grid.
    std::vector<Ring> rings;
    Words want;
    for (int k = 0; k < 600; k++) {
        const bool c = k == 3 || k == 400;
        rings.push_back(c ? CRING : k % 5 == 0 ? arrow : tri);
        want = joined({want, c ? triangles(CCUT, uint32_t(k + 1)) : kept(rings.back(), uint32_t(k + 1))});
    }
    resetprogram();
    r = readobjectbytes(lwob(points, rings));
    ASSERT_EQ(r.code, -1) << r.out;
    ASSERT_GT(polsgrid->cells, 4);
    EXPECT_EQ(polwords(), want);
    expectgrid();
}

// A long list is looked over side by side, in parts of its grid's cells: on any number of
// threads the same records are cut, into the same triangles, the first C near the start of
// a part or right at it.
TEST(CutPolys, TheSameCutOnAnyNumberOfThreads)
{
    const Ring tri = {1, 2, 3}, quad = {0, 1, 2, 7};
    std::vector<Ring> rings;
    Words want;
    for (int k = 0; k < 50000; k++) {
        const bool c = k % 997 == 0 || k == 49999;
        rings.push_back(c ? CRING : k % 3 == 0 ? quad : tri);
        const Words w = c ? triangles(CCUT, uint32_t(k % 7 + 1)) : kept(rings.back(), uint32_t(k % 7 + 1));
        want.insert(want.end(), w.begin(), w.end());
    }
    // Surface words that stay below the detail polygons' bit.
    std::vector<uint16_t> words = recordsof(rings);
    for (size_t i = 0, k = 0; i < words.size(); i += words[i] + 2, k++)
        words[i + words[i] + 1] = uint16_t(k % 7 + 1);
    const std::vector<uint8_t> file = Lwob().header().pntschunk(xyzof(CPOINTS)).polschunk(words).done();
    KeepPlatform keep;
    for (int threads : {1, 3, 16}) {
        SCOPED_TRACE(threads);
        platform_setthreads(threads);
        resetprogram();
        RunResult r = readobjectbytes(file);
        ASSERT_EQ(r.code, -1) << r.out;
        ASSERT_GT(polsgrid->cells, 3 * 256);
        EXPECT_EQ(polwords(), want);
        expectgrid();
    }
}

// The twice-signed area of a record's triangle in the xy plane.
double area2(const uint32_t* t)
{
    const float* a = pnts + 3 * t[0];
    const float* b = pnts + 3 * t[1];
    const float* c = pnts + 3 * t[2];
    return double(b[0] - a[0]) * (c[1] - a[1]) - double(b[1] - a[1]) * (c[0] - a[0]);
}

// Whether (x, y) lies inside or on the triangle.
bool covers(const uint32_t* t, double x, double y)
{
    double s[3];
    for (int e = 0; e < 3; e++) {
        const float* a = pnts + 3 * t[e];
        const float* b = pnts + 3 * t[(e + 1) % 3];
        s[e] = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    }
    return (s[0] >= 0 && s[1] >= 0 && s[2] >= 0) || (s[0] <= 0 && s[1] <= 0 && s[2] <= 0);
}

// A disc with a hole, one polygon: the rim counter-clockwise, a bridge edge in to the hole,
// the hole clockwise, and back out along the bridge. The probe points no polygon uses mark
// the hole's centre and a place on the ring.
struct Disc {
    std::vector<P> points;
    Ring ring;
    uint32_t centre, onring;
    double area;                     // the ring's: the rim's polygon less the hole's
};

Disc bridgeddisc()
{
    Disc d;
    const int rim = 16, hole = 8;
    const double pi = std::acos(-1.0);
    for (int k = 0; k < rim; k++)
        d.points.push_back({float(2 * std::cos(2 * pi * k / rim)), float(2 * std::sin(2 * pi * k / rim)), 0});
    for (int k = 0; k < hole; k++)
        d.points.push_back({float(std::cos(2 * pi * k / hole)), float(std::sin(2 * pi * k / hole)), 0});
    for (int k = 0; k <= rim; k++)
        d.ring.push_back(uint16_t(k % rim));
    for (int k = 0; k <= hole; k++)
        d.ring.push_back(uint16_t(rim + (hole - k) % hole));
    d.centre = uint32_t(d.points.size());
    d.points.push_back({0, 0, 0});
    d.onring = uint32_t(d.points.size());
    d.points.push_back({float(1.5 * std::cos(1.9)), float(1.5 * std::sin(1.9)), 0});
    d.area = rim * std::sin(2 * pi / rim) * 4 / 2 - hole * std::sin(2 * pi / hole) / 2;
    return d;
}

// The hole comes out as a hole: the triangles turn as the polygon does, cover the ring's
// area once (their areas add up to it) and none covers the hole's centre.
TEST(CutPolys, ABridgedHoleStaysAHole)
{
    const Disc d = bridgeddisc();
    resetprogram();
    RunResult r = readobjectbytes(lwob(d.points, {d.ring}));
    ASSERT_EQ(r.code, -1) << r.out;
    const Words w = polwords();
    ASSERT_EQ(w.size(), 5 * (d.ring.size() - 2));
    double sum = 0;
    for (size_t i = 0; i < w.size(); i += 5) {
        SCOPED_TRACE("triangle " + std::to_string(i / 5));
        ASSERT_EQ(w[i], 3u);
        EXPECT_EQ(w[i + 4], 1u);
        EXPECT_GE(area2(&w[i + 1]), 0.0);
        EXPECT_FALSE(covers(&w[i + 1], 0, 0));
        sum += area2(&w[i + 1]) / 2;
    }
    EXPECT_NEAR(sum, d.area, 1e-5);
}

// Self-intersecting and degenerate polygons, whose fans do not hold, are cut all the same:
// into n - 2 triangles of their own points, with their surface word, which every style draws.
TEST(CutPolys, TanglesGiveTrianglesOfTheirOwnPoints)
{
    const double pi = std::acos(-1.0);
    std::vector<P> points = {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}};   // a bow tie
    const Ring bowtie = {0, 1, 2, 3};
    Ring pentagram, tangle, repeats;
    for (int k = 0; k < 5; k++) {
        pentagram.push_back(uint16_t(points.size()));
        const double a = 2 * pi * (2 * k % 5) / 5;
        points.push_back({float(std::cos(a)), float(std::sin(a)), 3});
    }
    for (int k = 0; k < 40; k++) {
        tangle.push_back(uint16_t(points.size()));
        const double a = 2 * pi * ((k * 17) % 40) / 40;
        points.push_back({float((1 + k % 3) * std::cos(a)), float((1 + k % 3) * std::sin(a)), float(k % 2)});
    }
    for (int k = 0; k < 12; k++)                                   // points again and again
        repeats.push_back(uint16_t((k * 5) % 7));
    struct Case {
        const char* name;
        Ring ring;
    };
    const Case cases[] = {{"a bow tie", bowtie}, {"a pentagram", pentagram}, {"a tangle", tangle}, {"repeats", repeats}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetprogram();
        makebuffers(160, 128);
        std::string message;
        ASSERT_TRUE(loadobject(lwob(points, {c.ring}), &message)) << message;
        const Words w = polwords();
        size_t tris = 0;
        for (size_t i = 0; i < w.size(); i += w[i] + 2) {
            ASSERT_LT(i + w[i] + 1, w.size());
            for (uint32_t k = 1; k <= w[i]; k++)
                EXPECT_NE(std::find(c.ring.begin(), c.ring.end(), w[i + k]), c.ring.end()) << w[i + k];
            EXPECT_EQ(w[i + w[i] + 1], 1u);
            tris += w[i] - 2;
        }
        EXPECT_EQ(tris, c.ring.size() - 2);
        EXPECT_GT(w.size(), c.ring.size() + 2) << "cut";
        doubleside = 1;
        maketexture();
        for (int style = 0; style < FRAMEFUNCS; style++) {
            objstyle = style;
            renderframe();
        }
    }
}

// The pixel of a point in the frame just drawn.
uint8_t pixelat(uint32_t point)
{
    const int x = int(lwopoints3[3 * point]), y = int(lwopoints3[3 * point + 1]);
    EXPECT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << x << ", " << y;
    return x >= 0 && x < width && y >= 0 && y < height ? chunkybuf1[y * width + x] : 0;
}

// Drawn in the Z-light style, both sides shown: the C's mouth and the disc's hole are the
// background, their bodies are drawn.
TEST(CutPolys, MouthsAndHolesAreNotDrawn)
{
    std::vector<P> cpoints = CPOINTS;
    cpoints.push_back({2, 1.5f, 0});           // in the mouth
    cpoints.push_back({0.5f, 1.5f, 0});        // in the C's back
    const Disc d = bridgeddisc();
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t empty, drawn;
    };
    const Case cases[] = {
        {"the C", lwob(cpoints, {CRING}), 8, 9},
        {"the disc", lwob(d.points, {d.ring}), d.centre, d.onring},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetprogram();
        makebuffers(320, 256);
        std::string message;
        ASSERT_TRUE(loadobject(c.file, &message)) << message;
        objstyle = 5;
        dots = 0;
        doubleside = 1;
        renderframe();
        EXPECT_EQ(pixelat(c.empty), 0);
        EXPECT_NE(pixelat(c.drawn), 0);
    }
}

// The cut list is a block of its own, had only where a polygon is cut; without it the read
// fails as a POLS chunk without memory does.
TEST(CutPolys, TheCutListsBlock)
{
    resetprogram();
    ASSERT_EQ(readobjectbytes(lwob(CPOINTS, {{0, 1, 2, 7}})).code, -1);
    EXPECT_EQ(headless_alloc_count(), 7);                       // pnts, pols, the working arrays

    resetprogram();
    ASSERT_EQ(readobjectbytes(lwob(CPOINTS, {CRING})).code, -1);
    EXPECT_EQ(headless_alloc_count(), 8);
    EXPECT_EQ(headless_live_blocks(), 7);                       // the file's list given back

    resetprogram();
    headless_fail_alloc_at(3);
    RunResult r = readobjectbytes(lwob(CPOINTS, {CRING}));
    EXPECT_EQ(r.code, 20);
    EXPECT_EQ(r.out, "Couldn't allocate POLS chunk memory\n");
    EXPECT_EQ(headless_live_blocks(), 2);
}

}  // namespace
