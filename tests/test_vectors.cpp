// test_vectors.cpp - the AVX2 and SSE2 code against the plain code: the same bytes, from one
// span to whole frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "core/commands.h"
#include "core/lwobject.h"
#include "core/mainloop.h"
#include "core/settings.h"
#include "display/colormap.h"
#include "display/display.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "platform/platform.h"
#include "raster/fade.h"
#include "raster/triblock.h"
#include "raster/tridraw.h"
#include "raster/trisetup.h"
#include "tests/support/drawing.h"
#include "tests/support/geometry.h"
#include "tests/support/support.h"

namespace {

bool hasavx2()
{
    KeepPlatform keep;
    platform_setvectors(VECTORS_AVX2);
    return platform_vectors() == VECTORS_AVX2;
}

// The drawer and the set-up that the program chooses with that code.
tridrawfn drawerwith(int level, trikind kind)
{
    KeepPlatform keep;
    platform_setvectors(level);
    return tridrawer(kind);
}

template <int NA> setup8fn<NA> setupwith(int level)
{
    KeepPlatform keep;
    platform_setvectors(level);
    return setup8<NA>();
}

}  // namespace

// ---------------------------------------------------------------- the span drawers

namespace {

// Triangles as the drawers take them: records, with the list of their numbers.
template <int NA> struct Blocks {
    std::vector<trirecord<NA>> records;
    std::vector<recno> index;
    explicit Blocks(const std::vector<tri<NA>>& tris)
    {
        for (size_t r = 0; r < tris.size(); r++) {
            records.push_back(trirecord<NA>{tris[r]});
            index.push_back(static_cast<recno>(r));
        }
    }
    recordlist list() const { return {records.data(), index.data(), static_cast<int32_t>(index.size())}; }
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
std::vector<tri<NA>> randomtris(std::mt19937& rng, int32_t w, int32_t h, int count, float depthlo, float depthhi,
                                float attrlo = -300.0f, float attrhi = 300.0f)
{
    std::uniform_real_distribution<float> xs(-0.3f * w, 1.3f * w), ys(-0.3f * h, 1.3f * h);
    std::uniform_real_distribution<float> ds(depthlo, depthhi), as(attrlo, attrhi);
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
    const tridrawfn plain = drawerwith(VECTORS_PLAIN, kind);
    const tridrawfn wide = drawerwith(VECTORS_AVX2, kind);
    std::mt19937 rng(seed);
    std::vector<tri<NA>> tris = randomtris<NA>(rng, w, h, 300, depthlo, depthhi);
    std::vector<uint8_t> texture(65536);
    for (auto& t : texture)
        t = static_cast<uint8_t>(rng());
    Canvas a(w, h, seed), b(w, h, seed);
    const Blocks<NA> blocks(tris);
    const recordlist list = blocks.list();
    const drawtarget ta{a.pix.data(), a.z.data(), w, 0}, tb{b.pix.data(), b.z.data(), w, 0};
    plain(&list, 1, TOPROWS, h - BOTTOMROWS - 1, ta, texture.data());
    wide(&list, 1, TOPROWS, h - BOTTOMROWS - 1, tb, texture.data());
    EXPECT_EQ(a.pix, b.pix);
    EXPECT_EQ(a.z, b.z);
}

}  // namespace

TEST(Avx2Drawers, DrawWhatThePlainOnesDraw)
{
    if (!hasavx2())
        GTEST_SKIP() << "no AVX2 on this processor";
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

// Both drawers of a kind, given a run of rows, draw only those and what the whole draws there.
TEST(Avx2Drawers, ABandDrawsOnlyItsRowsAndTheSameAsTheWhole)
{
    std::mt19937 rng(7);
    const int32_t w = 300, h = 200;
    std::vector<tri<1>> tris = randomtris<1>(rng, w, h, 200, 29.0f, 227.0f);
    const Blocks<1> blocks(tris);
    const recordlist list = blocks.list();
    for (int level : {VECTORS_PLAIN, VECTORS_AVX2}) {
        const bool wide = level == VECTORS_AVX2;
        const tridrawfn draw = drawerwith(level, KIND_DEPTH);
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

// ---------------------------------------------------------------- the set-up of eight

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
    const setup8fn<NA> plain = setupwith<NA>(VECTORS_PLAIN);
    const setup8fn<NA> wide = setupwith<NA>(VECTORS_AVX2);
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
        const unsigned ma = plain(in, n, w, h, ra8, ra);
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

TEST(Avx2Setup, GivesEveryLaneWhatTheSetupOfOneGives)
{
    if (!hasavx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    comparesetups<1>(11, 320, 256);
    comparesetups<2>(12, 1920, 1080);
    comparesetups<3>(13, 97, 61);
    comparesetups<1>(14, 16384, 30);
}

// ---------------------------------------------------------------- points in lanes

// transformpoints and rotatenormals work eight points at a time where they may and split
// the points over the threads: with either code every point must come out as one point
// alone comes out, the leftovers past the last group of eight included.
TEST(Avx2Points, EveryPointAsOnePointAlone)
{
    KeepPlatform keep;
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
        for (int threads : {1, 3})
            for (int level : {VECTORS_PLAIN, VECTORS_AVX2}) {
                platform_setthreads(threads);
                platform_setvectors(level);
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
                    ASSERT_EQ(std::memcmp(want, lwopoints3 + 3 * k, sizeof want), 0)
                        << "point " << k << " vectors " << level << " threads " << threads;
                    ASSERT_EQ(std::memcmp(n, lwonormals3 + 3 * k, sizeof n), 0) << "normal " << k;
                }
            }
    }
}

// The lights found eight at a time are the lights found one by one, degenerate surfaces
// (no direction at all) and tiny or huge ones included.
TEST(Avx2Points, LightsAsOneByOne)
{
    if (!hasavx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    KeepPlatform keep;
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

// ---------------------------------------------------------------- fade and blur

namespace {

constexpr uint8_t MARK = 77;

uint8_t clamp0(int32_t w) { return static_cast<uint8_t>(w < 0 ? 0 : w); }

// The passes as plain loops over the definitions, written here apart from the program's.
std::vector<uint8_t> plainfade(const std::vector<uint8_t>& src, std::vector<uint8_t> dst, int w, int h)
{
    for (int64_t p = 0; p < static_cast<int64_t>(h - 1) * w; p++)
        dst[p] = clamp0(src[p] - (src[p] >> 4) - 1);
    return dst;
}

std::vector<uint8_t> plainblur(const std::vector<uint8_t>& src, std::vector<uint8_t> dst, int w, int h, int shift)
{
    if (h - 2 <= 2)
        return dst;
    const int64_t move = shift ? w : 0;
    for (int64_t p = 2 * w; p < static_cast<int64_t>(h - 2) * w; p++) {
        const int64_t c = p + move;
        const int32_t s = src[c - 1] + src[c + 1] + src[c - w] + src[c + w];
        dst[p - move] = clamp0((s >> 2) - (s >> 6) - 1);
    }
    return dst;
}

// The previous picture: noise, with stretches of the extremes, where the carries and the
// clamp at 0 matter most.
void fillprevious(int w, int h, uint32_t seed)
{
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint8_t> v = noise(n, seed);
    for (size_t i = 0; i < n; i++) {
        const size_t run = (i / 97) % 7;
        if (run == 1)
            v[i] = 255;
        else if (run == 2)
            v[i] = 0;
        else if (run == 3)
            v[i] = static_cast<uint8_t>(v[i] & 1);
        else if (run == 4)
            v[i] = static_cast<uint8_t>(254 + (v[i] & 1));
    }
    std::memcpy(chunkybuf2, v.data(), n);
    std::memset(chunkybuf1, MARK, n);
}

std::vector<uint8_t> bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

}  // namespace

// Every vector code and every thread count writes exactly the bytes of the plain loops, rows
// it must not touch included, for widths that leave every kind of tail.
TEST(VectorFade, FadeAndBlurMatchThePlainLoops)
{
    KeepPlatform keep;
    const struct {
        int w, h;
    } sizes[] = {{1, 9}, {3, 5}, {16, 6}, {17, 7}, {31, 8}, {33, 40}, {63, 11}, {97, 61},
                 {320, 256}, {641, 203}, {1500, 90}};
    for (int level : {VECTORS_PLAIN, VECTORS_SSE2, VECTORS_AVX2})
        for (int threads : {1, 3, 8})
            for (const auto& s : sizes) {
                platform_setvectors(level);
                platform_setthreads(threads);
                resetprogram();
                makebuffers(s.w, s.h);
                const size_t n = static_cast<size_t>(s.w) * s.h;
                fillprevious(s.w, s.h, static_cast<uint32_t>(n + level));
                const std::vector<uint8_t> src = bytes(chunkybuf2, n), mark(n, MARK);
                const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " vectors " +
                                         std::to_string(level) + " threads " + std::to_string(threads);

                fadebuf(chunkybuf2, chunkybuf1);
                ASSERT_EQ(bytes(chunkybuf1, n), plainfade(src, mark, s.w, s.h)) << "fade " << what;
                for (int shift : {0, 1}) {
                    std::memset(chunkybuf1, MARK, n);
                    blurbuf(chunkybuf2, chunkybuf1, shift);
                    ASSERT_EQ(bytes(chunkybuf1, n), plainblur(src, mark, s.w, s.h, shift))
                        << "blur shift " << shift << " " << what;
                }
                ASSERT_EQ(bytes(chunkybuf2, n), src) << "the source stays as it was " << what;
            }
}

// The blur's byte arithmetic over every value a pixel's four neighbours can sum to, each sum
// reached from many different neighbour values.
TEST(VectorFade, BlurOfEverySumOfFourNeighbours)
{
    KeepPlatform keep;
    const int w = 256, h = 5;
    std::mt19937 rng(5);
    for (int level : {VECTORS_PLAIN, VECTORS_SSE2, VECTORS_AVX2}) {
        platform_setvectors(level);
        for (int sum = 0; sum <= 1020; sum++) {
            resetprogram();
            makebuffers(w, h);
            // Row 2 is the one written. Every fourth pixel of it gets neighbours of its own
            // that add up to sum, split differently for every pixel.
            for (int x = 1; x < w - 1; x += 4) {
                int left = sum, v[4];
                for (int k = 0; k < 3; k++) {
                    const int lo = std::max(0, left - 255 * (3 - k)), hi = std::min(255, left);
                    v[k] = lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
                    left -= v[k];
                }
                v[3] = left;
                chunkybuf2[2 * w + x - 1] = static_cast<uint8_t>(v[0]);
                chunkybuf2[2 * w + x + 1] = static_cast<uint8_t>(v[1]);
                chunkybuf2[1 * w + x] = static_cast<uint8_t>(v[2]);
                chunkybuf2[3 * w + x] = static_cast<uint8_t>(v[3]);
            }
            blurbuf(chunkybuf2, chunkybuf1, 0);
            const uint8_t want = clamp0((sum >> 2) - (sum >> 6) - 1);
            for (int x = 1; x < w - 1; x += 4)
                ASSERT_EQ(chunkybuf1[2 * w + x], want) << "sum " << sum << " column " << x << " vectors " << level;
        }
    }
}

// The surfaces style's fade and blur, which step levels within ramps of 128 down to 16
// levels: every vector code and thread count writes the bytes of the plain code, untouched
// rows included, on noise (every ramp and level) and on the fillprevious stretches.
TEST(VectorFade, RampFadeAndBlurMatchThePlainCode)
{
    KeepPlatform keep;
    const struct {
        int w, h;
    } sizes[] = {{3, 5}, {17, 7}, {33, 40}, {97, 61}, {641, 203}};
    for (int ramps : {2, 4, 8, 16})
        for (const auto& s : sizes) {
            const size_t n = static_cast<size_t>(s.w) * s.h;
            std::vector<uint8_t> plain;
            for (int level : {VECTORS_PLAIN, VECTORS_SSE2, VECTORS_AVX2})
                for (int threads : {1, 3}) {
                    platform_setvectors(level);
                    platform_setthreads(threads);
                    resetprogram();
                    objstyle = SURFACESTYLE;
                    colormap.ramps = ramps;
                    colormap.levels = 256 / ramps;
                    colormap.shift = 8;
                    while ((1 << colormap.shift) > colormap.levels)
                        colormap.shift--;
                    makebuffers(s.w, s.h);
                    fillprevious(s.w, s.h, static_cast<uint32_t>(n + ramps));
                    const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " ramps " +
                                             std::to_string(ramps) + " vectors " + std::to_string(level) +
                                             " threads " + std::to_string(threads);
                    fadebuf(chunkybuf2, chunkybuf1);
                    std::vector<uint8_t> got = bytes(chunkybuf1, n);
                    for (int shift : {0, 1}) {
                        std::memset(chunkybuf1, MARK, n);
                        blurbuf(chunkybuf2, chunkybuf1, shift);
                        const std::vector<uint8_t> b = bytes(chunkybuf1, n);
                        got.insert(got.end(), b.begin(), b.end());
                    }
                    if (level == VECTORS_PLAIN && threads == 1)
                        plain = got;
                    else
                        ASSERT_EQ(got, plain) << what;
                }
        }
}

// ---------------------------------------------------------------- whole frames

// Every style and clear style, the overlay on and off, on one thread and on three: the plain
// code draws every frame exactly as the vector code does.
TEST(PlainAndVectorFrames, SamePixels)
{
    KeepPlatform keep;
    const Shape sheet = wavysheet(70);
    for (int threads : {1, 3})
        for (int style = 0; style < FRAMEFUNCS; style++)
            for (int clear = 0; clear <= 3; clear++) {
                const bool overlay = (style + clear) % 2 == 1;
                SCOPED_TRACE("threads " + std::to_string(threads) + " style " + std::to_string(style) +
                             " clear " + std::to_string(clear));
                platform_setthreads(threads);
                platform_setvectors(VECTORS_PLAIN);
                const std::vector<uint8_t> plain = drawframes(sheet, 333, 207, style, clear, overlay);
                EXPECT_GT(std::count_if(plain.begin(), plain.end(), [](uint8_t p) { return p != 0; }), 1000);
                platform_setvectors(VECTORS_AVX2);
                ASSERT_EQ(drawframes(sheet, 333, 207, style, clear, overlay), plain);
            }
}

// ---------------------------------------------------------------- the pictures' spans

namespace {

// A picture of 32 x 16 random texels (every ramp and brightness) with its chain of coarser
// levels down to 1 x 1 (random too: the spans do not care how a level was made), in a colour
// map of sixteen ramps, and spans of one to four rows straight down, each of columns c0..c1-1
// as the table gives them: u, v and the eye's inverse stepped so that the picture lies in
// perspective and runs past its edges on both sides.
struct PictureSpans {
    static constexpr int32_t MIPS = 6;  // 32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1
    std::vector<uint8_t> texels;
    rampimage img[MIPS];
    int32_t shift = colormap.shift, levels = colormap.levels;
    explicit PictureSpans(uint8_t wrap) : texels(32 * 16 * 2)
    {
        std::mt19937 rng(wrap + 11u);
        for (auto& t : texels)
            t = static_cast<uint8_t>(rng());
        uint8_t* at = texels.data();
        for (int32_t l = 0; l < MIPS; l++) {
            rampimage& r = img[l];
            r.texels = at;
            r.wshift = std::max(5 - l, 0);
            r.hshift = std::max(4 - l, 0);
            r.wrapu = r.wrapv = wrap;
            r.baseramp = 3;
            r.mips = uint8_t(MIPS - l);
            at += size_t(1) << (r.wshift + r.hshift);
        }
        colormap.shift = 4;
        colormap.levels = 16;
    }
    ~PictureSpans()
    {
        colormap.shift = shift;
        colormap.levels = levels;
    }
};

tri<5> spantri(int32_t row, int32_t rows, int32_t c0, int32_t c1, int32_t k)
{
    tri<5> t{};
    t.part[0] = {row, row + rows - 1, c0 * FRACUNIT, 0, c1 * FRACUNIT, 0, {}, {}};
    t.part[1].first = 1;
    // Depth well inside 16 bits; the light climbs through the levels and past both ends of the
    // ramp; u and v over the distance and the distance's inverse start below 0.
    const float a[5] = {100.0f, -2.0f + 0.37f * float(k), -20.0f - 3.0f * float(k), -9.0f + float(k), 0.8f + 0.01f * float(k)};
    const float g[5] = {0.25f, 0.61f, 2.9f, -1.3f, 0.013f};
    const float d[5] = {0.5f, 0.83f, -0.7f, 2.1f, 0.004f};
    for (int i = 0; i < 5; i++) {
        t.part[0].al[i] = tofixed(a[i]);
        t.part[0].dal[i] = tofixed(d[i]);
        t.g[i] = g[i];
        t.G[i] = tofixed(g[i]);
    }
    return t;
}

}  // namespace

// Spans of every length from one to seventeen, starting left of a buffer of width w, inside,
// and ending at or past its right edge, on rows of each phase of the dither; span k takes
// colour(k).
template <class Colour> std::vector<tri<5>> spantable(int32_t w, Colour colour)
{
    std::vector<tri<5>> tris;
    int32_t k = 0;
    for (int32_t n = 1; n <= 17; n++)
        for (int32_t c0 : {-3, 0, 5, 19, w - n, w - n + 2}) {
            const int32_t row = TOPROWS + (k % 4) * 7;
            tris.push_back(spantri(row, 1 + k % 4, c0, c0 + n, k));
            tris.back().colour = colour(k);
            k++;
        }
    return tris;
}

// The plain and the AVX2 pictures' drawers over the same records, on w x h buffers first
// filled with `fill`, give the same pixels and depths.
void expectsamepictures(const std::vector<tri<5>>& tris, int32_t w, int32_t h, uint8_t fill, const rampimage* img)
{
    const tridrawfn plain = drawerwith(VECTORS_PLAIN, KIND_IMAGE);
    const tridrawfn wide = drawerwith(VECTORS_AVX2, KIND_IMAGE);
    const Blocks<5> blocks(tris);
    const recordlist list = blocks.list();
    Canvas a(w, h, fill), b(w, h, fill);
    const drawtarget ta{a.pix.data(), a.z.data(), w, 0}, tb{b.pix.data(), b.z.data(), w, 0};
    plain(&list, 1, TOPROWS, h - BOTTOMROWS - 1, ta, reinterpret_cast<const uint8_t*>(img));
    wide(&list, 1, TOPROWS, h - BOTTOMROWS - 1, tb, reinterpret_cast<const uint8_t*>(img));
    EXPECT_EQ(a.pix, b.pix);
    EXPECT_EQ(a.z, b.z);
}

// The table of spans over each wrap, each reading a level of the picture's chain in turn, in
// perspective and placed straight: the AVX2 drawer gives the plain drawer's bytes.
TEST(Avx2Drawers, PictureSpansAsThePlainOnes)
{
    if (!hasavx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    constexpr int32_t W = 53, H = 40;
    for (uint8_t wrap : {uint8_t(WRAP_RESET), uint8_t(WRAP_REPEAT), uint8_t(WRAP_MIRROR), uint8_t(WRAP_EDGE)}) {
        SCOPED_TRACE("wrap " + std::to_string(wrap));
        const PictureSpans pic(wrap);
        expectsamepictures(spantable(W, [](int32_t k) { return uint32_t(k % PictureSpans::MIPS); }), W, H, 7, pic.img);
        // The same spans with their pictures placed straight.
        expectsamepictures(spantable(W, [](int32_t k) { return uint32_t(k % PictureSpans::MIPS) | IMAGEAFFINE; }), W, H, 7,
                           pic.img);
        // And whole triangles, long spans and the rows eight at a time among them.
        std::mt19937 rng(wrap + 5u);
        std::vector<tri<5>> random = randomtris<5>(rng, 320, 256, 200, 29.0f, 227.0f);
        // The picture's levels in turn; every third a Gouraud record among them (a surface's
        // colour), its light spread over the palette.
        for (size_t i = 0; i < random.size(); i++) {
            const uint32_t straight = i % 4 == 1 ? IMAGEAFFINE : 0;
            random[i].colour = i % 3 == 2 ? IMAGESHADED : uint32_t(i % PictureSpans::MIPS) | straight;
        }
        expectsamepictures(random, 320, 256, 9, pic.img);
    }
}

// The tiny triangles of a picture (IMAGETINY), among pictures and surfaces' colours: the
// table of spans, their levels climbing through the ramp and past both its ends, and whole
// triangles whose corners' levels lie a little beyond the ramp's: the AVX2 drawer gives the
// plain drawer's bytes.
TEST(Avx2Drawers, TinyTrianglesAsThePlainOnes)
{
    if (!hasavx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    const PictureSpans pic(WRAP_REPEAT);
    constexpr int32_t W = 53, H = 40;
    expectsamepictures(spantable(W, [](int32_t k) { return IMAGESHADED | IMAGETINY | uint32_t(k % 16); }), W, H, 7,
                       pic.img);

    std::mt19937 rng(23u);
    std::vector<tri<5>> random = randomtris<5>(rng, 320, 256, 200, 29.0f, 227.0f, -2.0f, 18.0f);
    for (size_t i = 0; i < random.size(); i++) {
        const uint32_t kinds[3] = {IMAGESHADED | IMAGETINY | uint32_t(i % 16), IMAGESHADED, 0};
        random[i].colour = kinds[i % 3];
    }
    expectsamepictures(random, 320, 256, 9, pic.img);
}
