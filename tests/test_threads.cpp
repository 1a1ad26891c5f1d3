// test_threads.cpp - the worker pool, and frames drawn by many threads against one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "core/commands.h"
#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "platform/platform.h"
#include "raster/triblock.h"
#include "raster/tridraw.h"
#include "raster/trisetup.h"
#include "tests/support/geometry.h"
#include "tests/support/support.h"

namespace {

// Restores the thread setting a test changed.
struct ThreadSetting {
    int saved = platform_threads();
    ~ThreadSetting() { platform_setthreads(saved); }
};

struct Tally {
    std::vector<std::atomic<int>> runs;
    std::atomic<int> badparts{0};
    explicit Tally(int parts) : runs(parts) {}
};

void count(int part, int parts, void* arg)
{
    Tally& t = *static_cast<Tally*>(arg);
    if (parts != static_cast<int>(t.runs.size()) || part < 0 || part >= parts)
        t.badparts++;
    else
        t.runs[part]++;
}

}  // namespace

TEST(Workers, EveryPartRunsExactlyOnce)
{
    ThreadSetting keep;
    struct { int threads, parts; } cases[] = {
        {1, 1}, {1, 7}, {2, 1}, {2, 2}, {2, 9}, {3, 3}, {3, 64}, {8, 5}, {0, 1}, {0, 200},
    };
    for (auto c : cases) {
        platform_setthreads(c.threads);
        // Many rounds in a row, so a worker late for one round would show in the next.
        for (int round = 0; round < 50; round++) {
            Tally t(c.parts);
            platform_parallel(c.parts, count, &t);
            ASSERT_EQ(t.badparts.load(), 0) << c.threads << " threads, " << c.parts << " parts";
            for (int p = 0; p < c.parts; p++)
                ASSERT_EQ(t.runs[p].load(), 1) << c.threads << " threads, part " << p << " of " << c.parts;
        }
    }
}

namespace {

// A part that runs outside the call that handed it out, or twice, shows here.
struct Stray {
    std::atomic<bool> open{false};
    std::atomic<int> outside{0};
    std::vector<std::atomic<int>> runs = std::vector<std::atomic<int>>(64);
};

void strayjob(int part, int, void* arg)
{
    Stray& s = *static_cast<Stray*>(arg);
    if (!s.open.load())
        s.outside++;
    s.runs[part]++;
}

}  // namespace

// Rounds one after the other with ever other counts of parts, while workers come and go to
// sleep: a worker late for one round must never take a part of the next.
TEST(Workers, ALateWorkerTakesNothingOfTheNextRound)
{
    ThreadSetting keep;
    Stray s;
    for (int round = 0; round < 4000; round++) {
        platform_setthreads(2 + round % 23);
        const int parts = 2 + (round * 7919) % 60;
        for (auto& r : s.runs)
            r = 0;
        s.open = true;
        platform_parallel(parts, strayjob, &s);
        s.open = false;
        for (int p = 0; p < 64; p++)
            ASSERT_EQ(s.runs[p].load(), p < parts ? 1 : 0) << "round " << round << " part " << p;
        if (round % 500 == 0)
            std::this_thread::yield();
    }
    EXPECT_EQ(s.outside.load(), 0);
}

TEST(Workers, NoPartsOrNoJobDoNothing)
{
    ThreadSetting keep;
    platform_setthreads(4);
    Tally t(1);
    platform_parallel(0, count, &t);
    platform_parallel(-3, count, &t);
    platform_parallel(5, nullptr, &t);
    EXPECT_EQ(t.runs[0].load(), 0);
    EXPECT_EQ(t.badparts.load(), 0);
}

TEST(Workers, SettingTheCount)
{
    ThreadSetting keep;
    platform_setthreads(1);
    EXPECT_EQ(platform_threads(), 1);
    platform_setthreads(5);
    EXPECT_EQ(platform_threads(), 5);
    platform_setthreads(0);
    EXPECT_GE(platform_threads(), 1);
    const int percore = platform_threads();
    platform_setthreads(-2);
    EXPECT_EQ(platform_threads(), percore);
}

namespace {

struct Seen {
    std::thread::id ids[16];
};

void whoruns(int part, int, void* arg)
{
    static_cast<Seen*>(arg)->ids[part] = std::this_thread::get_id();
}

}  // namespace

TEST(Workers, OneThreadMeansTheCallerAlone)
{
    ThreadSetting keep;
    platform_setthreads(1);
    Seen s;
    platform_parallel(16, whoruns, &s);
    for (const std::thread::id& id : s.ids)
        EXPECT_EQ(id, std::this_thread::get_id());
}

namespace {

struct Nest {
    std::atomic<int> inner{0};
    Tally* tallies[4];
};

void outer(int part, int, void* arg)
{
    Nest& n = *static_cast<Nest*>(arg);
    platform_parallel(6, count, n.tallies[part]);
    n.inner++;
}

}  // namespace

TEST(Workers, AJobMayHandOutPartsItself)
{
    ThreadSetting keep;
    platform_setthreads(3);
    Tally a(6), b(6), c(6), d(6);
    Nest n;
    n.tallies[0] = &a, n.tallies[1] = &b, n.tallies[2] = &c, n.tallies[3] = &d;
    platform_parallel(4, outer, &n);
    EXPECT_EQ(n.inner.load(), 4);
    for (Tally* t : n.tallies)
        for (auto& r : t->runs)
            EXPECT_EQ(r.load(), 1);
}

// ---------------------------------------------------------------- the wide span kernels

namespace {

// Triangles as the drawers take them: records, with the list of their numbers.
template <int NA> struct Blocks {
    std::vector<trirecord<NA>> records;
    std::vector<uint16_t> index;
    explicit Blocks(const std::vector<tri<NA>>& tris)
    {
        for (size_t r = 0; r < tris.size(); r++) {
            records.push_back(trirecord<NA>{tris[r]});
            index.push_back(static_cast<uint16_t>(r));
        }
    }
    trilist list() const { return {records.data(), index.data(), static_cast<int32_t>(index.size())}; }
};

struct Canvas {
    int32_t w, h;
    std::vector<uint8_t> pix;
    std::vector<uint16_t> z;
    Canvas(int32_t w_, int32_t h_, uint32_t seed) : w(w_), h(h_), pix(size_t(w_) * h_), z(size_t(w_) * h_)
    {
        std::mt19937 rng(seed);
        for (auto& p : pix)
            p = static_cast<uint8_t>(rng());
        // Some of the depth buffer already holds near pixels, so that tests go both ways.
        for (auto& d : z)
            d = rng() % 3 == 0 ? static_cast<uint16_t>(rng()) : 0;
    }
};

template <int NA>
std::vector<tri<NA>> randomtris(std::mt19937& rng, int32_t w, int32_t h, int count, float depthlo, float depthhi)
{
    std::uniform_real_distribution<float> xs(-0.3f * w, 1.3f * w), ys(-0.3f * h, 1.3f * h);
    std::uniform_real_distribution<float> ds(depthlo, depthhi), as(-300.0f, 300.0f);
    std::vector<tri<NA>> out;
    while (static_cast<int>(out.size()) < count) {
        vert<NA> v[3];
        for (auto& p : v) {
            p.x = xs(rng);
            p.y = ys(rng);
            // Some vertices on whole rows and columns, where the edges' rules matter.
            if (rng() % 4 == 0)
                p.y = static_cast<float>(static_cast<int>(p.y));
            if (rng() % 4 == 0)
                p.x = static_cast<float>(static_cast<int>(p.x));
            p.a[0] = ds(rng);
            for (int i = 1; i < NA; i++)
                p.a[i] = as(rng);
        }
        if (rng() % 8 == 0)
            v[1].y = v[0].y;           // flat tops and bottoms
        sortrows(v);
        tri<NA> t;
        if (setuptri(v, h, t)) {
            t.colour = static_cast<uint32_t>(rng());
            out.push_back(t);
        }
    }
    return out;
}

template <int NA> void comparekernels(trikind kind, int32_t w, int32_t h, float depthlo, float depthhi, uint32_t seed)
{
    tridrawfn wide = tridrawer_wide(kind);
    if (!wide)
        GTEST_SKIP() << "no wide vectors on this processor";
    std::mt19937 rng(seed);
    std::vector<tri<NA>> tris = randomtris<NA>(rng, w, h, 300, depthlo, depthhi);
    std::vector<uint8_t> texture(65536);
    for (auto& t : texture)
        t = static_cast<uint8_t>(rng());
    Canvas a(w, h, seed), b(w, h, seed);
    const Blocks<NA> blocks(tris);
    const trilist list = blocks.list();
    const drawtarget ta{a.pix.data(), a.z.data(), w, 0}, tb{b.pix.data(), b.z.data(), w, 0};
    tridrawer_plain(kind)(&list, 1, TOPROWS, h - BOTTOMROWS - 1, ta, texture.data());
    wide(&list, 1, TOPROWS, h - BOTTOMROWS - 1, tb, texture.data());
    EXPECT_EQ(a.pix, b.pix);
    EXPECT_EQ(a.z, b.z);
}

}  // namespace

TEST(WideKernels, DrawWhatThePlainOnesDraw)
{
    struct { int32_t w, h; float lo, hi; } sizes[] = {
        {320, 256, 29.0f, 227.0f},      // a prepared object's depths
        {97, 61, 29.0f, 227.0f},
        {15, 40, 29.0f, 227.0f},        // narrower than a block
        {16, 40, 29.0f, 227.0f},
        {640, 100, -40.0f, 300.0f},     // depths out of the 16-bit range: the plain loop's case
        {200, 120, 254.0f, 258.0f},
    };
    for (auto s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        comparekernels<1>(KIND_DEPTH, s.w, s.h, s.lo, s.hi, 1);
        comparekernels<1>(KIND_FLAT, s.w, s.h, s.lo, s.hi, 2);
        comparekernels<2>(KIND_GOURAUD, s.w, s.h, s.lo, s.hi, 3);
        comparekernels<3>(KIND_TEXTURE, s.w, s.h, s.lo, s.hi, 4);
    }
}

TEST(WideKernels, ABandDrawsOnlyItsRowsAndTheSameAsTheWhole)
{
    std::mt19937 rng(7);
    const int32_t w = 300, h = 200;
    std::vector<tri<1>> tris = randomtris<1>(rng, w, h, 200, 29.0f, 227.0f);
    const Blocks<1> blocks(tris);
    const trilist list = blocks.list();
    for (bool wide : {false, true}) {
        tridrawfn draw = wide ? tridrawer(KIND_DEPTH) : tridrawer_plain(KIND_DEPTH);
        Canvas whole(w, h, 9), banded(w, h, 9);
        draw(&list, 1, TOPROWS, h - BOTTOMROWS - 1, {whole.pix.data(), whole.z.data(), w, 0}, nullptr);
        for (int32_t top = TOPROWS; top <= h - BOTTOMROWS - 1; top += 13) {
            const int32_t bottom = std::min(top + 12, h - BOTTOMROWS - 1);
            Canvas before = banded;
            draw(&list, 1, top, bottom, {banded.pix.data(), banded.z.data(), w, 0}, nullptr);
            for (int32_t y = 0; y < h; y++) {
                if (y < top || y > bottom) {
                    ASSERT_EQ(std::memcmp(&before.pix[size_t(y) * w], &banded.pix[size_t(y) * w], w), 0)
                        << "row " << y << " drawn by band " << top;
                }
            }
        }
        EXPECT_EQ(whole.pix, banded.pix) << (wide ? "wide" : "plain");
        EXPECT_EQ(whole.z, banded.z) << (wide ? "wide" : "plain");
    }
}

// ---------------------------------------------------------------- the wide set-up

namespace {

template <int NA> bool samepart(const tripart<NA>& a, const tripart<NA>& b)
{
    if (a.first != b.first || a.last != b.last)
        return false;
    if (a.first > a.last)
        return true;                 // an empty part's other fields mean nothing
    bool same = a.xl == b.xl && a.dxl == b.dxl && a.xr == b.xr && a.dxr == b.dxr;
    for (int i = 0; i < NA; i++)
        same = same && a.al[i] == b.al[i] && a.dal[i] == b.dal[i];
    return same;
}

template <int NA> void comparesetups(uint32_t seed, int32_t w, int32_t h)
{
    setup8fn<NA> wide = setup8_wide<NA>();
    if (!wide)
        GTEST_SKIP() << "no wide vectors on this processor";
    std::mt19937 rng(seed);
    // Ordinary screen positions most of the time, and now and then whole rows, ties, far-off,
    // huge and non-numbers, where the conversions saturate.
    const float odd[] = {0.0f, 6.0f, -0.5f, 1e9f, -1e9f, 3e38f, -3e38f, std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                         2147483520.0f, -2147483648.0f, 1e-30f, static_cast<float>(h - 6)};
    std::uniform_real_distribution<float> xs(-0.2f * w, 1.2f * w), ys(-0.2f * h, 1.2f * h), as(-300.0f, 300.0f);
    for (int round = 0; round < 3000; round++) {
        triverts<NA> in;
        for (int l = 0; l < LANES; l++) {
            for (int k = 0; k < 3; k++) {
                auto pick = [&](float usual) { return rng() % 23 == 0 ? odd[rng() % std::size(odd)] : usual; };
                in.x[k][l] = pick(xs(rng));
                in.y[k][l] = pick(rng() % 3 == 0 ? std::floor(ys(rng)) : ys(rng));
                for (int i = 0; i < NA; i++)
                    in.a[k][i][l] = pick(as(rng));
            }
            if (rng() % 5 == 0)
                in.y[1][l] = in.y[rng() % 2 ? 0 : 2][l];
            in.colour[l] = static_cast<uint32_t>(rng());
        }
        const int n = rng() % 4 == 0 ? static_cast<int>(rng() % LANES) : LANES;
        trirecord<NA> ra8[LANES], rb8[LANES];
        trireach ra, rb;
        const unsigned ma = setup8_plain<NA>()(in, n, w, h, ra8, ra);
        const unsigned mb = wide(in, n, w, h, rb8, rb);
        ASSERT_EQ(ma, mb) << "round " << round;
        for (unsigned m = ma; m; m &= m - 1) {
            const int l = __builtin_ctz(m);
            const tri<NA>& a = ra8[l].t;
            const tri<NA>& b = rb8[l].t;
            ASSERT_TRUE(samepart(a.part[0], b.part[0]) && samepart(a.part[1], b.part[1]))
                << "round " << round << " lane " << l;
            for (int i = 0; i < NA; i++) {
                ASSERT_EQ(a.G[i], b.G[i]) << "round " << round << " lane " << l;
                ASSERT_EQ(std::memcmp(&a.g[i], &b.g[i], sizeof(float)), 0) << "round " << round;
            }
            ASSERT_EQ(a.colour, b.colour);
            ASSERT_EQ(ra.rows[l], rb.rows[l]) << "round " << round << " lane " << l;
            ASSERT_EQ(ra.cols[l], rb.cols[l]) << "round " << round << " lane " << l;
        }
    }
}

}  // namespace

TEST(WideSetup, GivesEveryLaneWhatTheSetupOfOneGives)
{
    comparesetups<1>(11, 320, 256);
    comparesetups<2>(12, 1920, 1080);
    comparesetups<3>(13, 97, 61);
    comparesetups<1>(14, 16384, 30);
}

// ---------------------------------------------------------------- points in lanes

// transformpoints and rotatenormals work eight points at a time where they can and split
// the points over the threads: every point must come out as one point alone comes out, the
// leftovers past the last group of eight included.
TEST(WidePoints, EveryPointAsOnePointAlone)
{
    ThreadSetting keep;
    for (int32_t points : {1, 7, 8, 9, 8203}) {
        SCOPED_TRACE(points);
        resetprogram();
        std::mt19937 rng(static_cast<uint32_t>(points));
        std::uniform_real_distribution<float> coord(-160.0f, 160.0f);
        std::vector<float> xyz(size_t(points) * 3);
        for (float& c : xyz)
            c = coord(rng);
        // Points on the eye and beyond it, where the division and the conversions misbehave.
        const float odd[] = {-EYE, -1e30f, 1e30f, std::numeric_limits<float>::quiet_NaN()};
        for (size_t k = 0; k < std::size(odd) && 3 * k + 2 < xyz.size(); k += 1)
            xyz[3 * (k * 5 % points) + 2] = odd[k];
        setobject(xyz, {3, 0, 0, 0, 1});
        for (int32_t k = 0; k < points * 3; k++) {
            lwopoints2[k] = xyz[size_t(k)];
            lwonormals2[k] = xyz[size_t(k)] * 0.7f;
        }
        width = 1920;
        height = 1080;
        mousex = 37;
        mousey = -52;
        rotangle = 123.0;
        for (int threads : {1, 3}) {
            platform_setthreads(threads);
            transformpoints();
            rotatenormals();
            for (int32_t k = 0; k < points; k++) {
                float p[3], n[3];
                rotatepoint(lwopoints2 + 3 * k, p);
                rotatepoint(lwonormals2 + 3 * k, n);
                const float sx = std::fma((p[0] * EYE) / (p[2] + EYE), 1920 * (1.0f / VIEWCOLUMNS), 960.0f);
                const float sy = std::fma((p[1] * EYE) / (p[2] + EYE), 1080 * (1.0f / VIEWROWS), 540.0f);
                const float d = static_cast<float>(static_cast<double>(p[2]) * -0.9 + 128.0);
                const float want[3] = {quantise(sx), quantise(sy), quantise(d)};
                ASSERT_EQ(std::memcmp(want, lwopoints3 + 3 * k, sizeof want), 0) << "point " << k;
                ASSERT_EQ(std::memcmp(n, lwonormals3 + 3 * k, sizeof n), 0) << "normal " << k;
            }
        }
    }
}

// The lights found eight at a time are the lights found one by one, degenerate surfaces
// (no direction at all) and tiny or huge ones included.
TEST(WidePoints, LightsAsOneByOne)
{
    resetprogram();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coord(-200.0f, 200.0f);
    const float odd[] = {0.0f, 1e-20f, -1e-20f, 1e20f, 3e38f, std::numeric_limits<float>::quiet_NaN()};
    for (int round = 0; round < 200; round++) {
        light[0] = coord(rng), light[1] = coord(rng), light[2] = coord(rng);
        if (round % 10 == 0)
            light[0] = light[1] = light[2] = 0.0f;
        std::vector<float> pts(24 * 3), normals(19 * 3), cache(19);
        for (float& c : pts)
            c = rng() % 9 == 0 ? odd[rng() % std::size(odd)] : coord(rng);
        for (float& c : normals)
            c = rng() % 9 == 0 ? odd[rng() % std::size(odd)] : coord(rng);
        for (float& c : cache)
            c = rng() % 3 == 0 ? coord(rng) : -1.0f;
        std::copy(pts.begin(), pts.begin() + 3, pts.begin() + 3);   // two points the same
        const int n = 1 + static_cast<int>(rng() % 8);
        float fields[3][3][8];          // vertex, coordinate, triangle
        for (int l = 0; l < 8; l++)
            for (int j = 0; j < 3; j++)
                for (int i = 0; i < 3; i++)
                    fields[j][i][l] = pts[size_t(3 * (3 * l + j) + i)];
        const float* const v[3][3] = {{fields[0][0], fields[0][1], fields[0][2]},
                                      {fields[1][0], fields[1][1], fields[1][2]},
                                      {fields[2][0], fields[2][1], fields[2][2]}};
        float got[8];
        facelights(v, n, got);
        for (int l = 0; l < n; l++) {
            const float want = facelight(&pts[size_t(9 * l)], &pts[size_t(9 * l + 3)], &pts[size_t(9 * l + 6)]);
            ASSERT_EQ(std::memcmp(&want, &got[l], sizeof want), 0) << "round " << round << " face " << l;
        }
        std::vector<float> lights(19);
        vertexlights(normals.data(), cache.data(), lights.data(), 19);
        for (size_t k = 0; k < 19; k++) {
            const float want = cache[k] == -1.0f ? vertexlight(&normals[3 * k]) : cache[k];
            ASSERT_EQ(std::memcmp(&want, &lights[k], sizeof want), 0) << "round " << round << " normal " << k;
        }
    }
}

// ---------------------------------------------------------------- frames on many threads

namespace {

// A wavy sheet of (n - 1)^2 quads, each as two triangles, folded so that it hides parts of
// itself: small triangles everywhere, long spans, and pixels drawn more than once.
Shape wavysheet(int n)
{
    Shape s;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const float u = static_cast<float>(i) / (n - 1) * 2.0f - 1.0f;
            const float v = static_cast<float>(j) / (n - 1) * 2.0f - 1.0f;
            s.xyz.insert(s.xyz.end(), {u * 100.0f, v * 100.0f, 60.0f * std::sin(5.0f * u) * std::cos(3.0f * v)});
        }
    for (int j = 0; j + 1 < n; j++)
        for (int i = 0; i + 1 < n; i++) {
            const uint16_t a = static_cast<uint16_t>(j * n + i), b = static_cast<uint16_t>(a + 1);
            const uint16_t c = static_cast<uint16_t>(a + n), d = static_cast<uint16_t>(c + 1);
            s.words.insert(s.words.end(), {3, a, d, b, 1, 3, a, c, d, 1});
        }
    return s;
}

std::vector<uint8_t> frames(int threads, int style, int clear, bool overlay, int32_t w, int32_t h, const Shape& shape)
{
    resetprogram();
    platform_setthreads(threads);
    makebuffers(w, h);
    maketexture();
    prepareobjectfrom(shape.xyz, shape.words);
    objstyle = style;
    clearstyle = clear;
    dots = overlay ? 1 : 0;
    doubleside = style == 2 ? 1 : 0;
    std::vector<uint8_t> out;
    for (int pass = 0; pass < 3; pass++) {
        mousex = 11 * pass - 7;
        mousey = 5 - 9 * pass;
        rotangle += 3.0;
        renderframe();
        out.insert(out.end(), chunkybuf1, chunkybuf1 + size_t(w) * h);
        std::swap(chunkybuf1, chunkybuf2);
    }
    return out;
}

}  // namespace

// Every frame the same, pixel for pixel, whatever the number of threads: each band of rows
// sees the same triangles and dots in the same order as one thread alone.
TEST(ThreadedFrames, SamePixelsOnOneThreadAndOnMany)
{
    ThreadSetting keep;
    const Shape sheet = wavysheet(90);
    struct { int32_t w, h; } sizes[] = {{640, 480}, {1920, 1080}, {203, 97}};
    for (auto size : sizes)
        for (int style = 0; style <= 6; style++)
            for (int clear : {0, 2}) {
                SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " style " +
                             std::to_string(style) + " clear " + std::to_string(clear));
                const bool overlay = style % 2 == 1;
                const std::vector<uint8_t> one = frames(1, style, clear, overlay, size.w, size.h, sheet);
                EXPECT_GT(std::count_if(one.begin(), one.end(), [](uint8_t p) { return p != 0; }), 1000);
                for (int threads : {2, 3, 8})
                    ASSERT_EQ(frames(threads, style, clear, overlay, size.w, size.h, sheet), one)
                        << threads << " threads";
            }
}
