// test_imagedraw.cpp - the surfaces style draws a surface's picture: where its texels land, in perspective, wrapped, lit within their ramps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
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
#include "geometry/transform.h"
#include "platform/platform.h"
#include "raster/imagespan.h"
#include "raster/polys.h"
#include "tests/support/drawing.h"
#include "tests/support/iffbytes.h"
#include "tests/support/imagemapbytes.h"
#include "tests/support/support.h"
#include "tools/pngout.h"

namespace {

using namespace iff;
using Picture = std::vector<uint8_t>;

// A picture of w x h texels whose left half is red and right half blue.
void halves(const std::string& path, int w, int h)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const bool left = x < w / 2;
            rgba.insert(rgba.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255), 255});
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(writepngrgba(f, rgba.data(), w, h));
    std::fclose(f);
}

// A square in the xy plane of the file, planar along z over its whole size, wearing the halves.
const std::vector<float> SQUARE = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
Bytes squarefile(const Bytes& wrap = sub("WRAP", u2(1) + u2(1)))
{
    return texobject(SQUARE, {{0, 1, 2, 3}},
                     imageblock(tmap(vec12(0, 0, 0), vec12(2, 2, 2)) + sub("PROJ", u2(0)) + sub("AXIS", u2(2)) +
                                sub("IMAG", u2(1)) + wrap),
                     {}, "halves.png");
}

void show(const std::string& dir, const Bytes& file)
{
    resetprogram();
    halves(dir + "/halves.png", 64, 32);
    writefile(dir + "/square.lwo", file);
    FILE* f = std::fopen((dir + "/square.lwo").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    makebuffers(320, 256);
    RunResult r = runcaptured([&] {
        readobject(f, (dir + "/square.lwo").c_str());
        dot = static_cast<uint8_t*>(AllocVec(DOTBYTES));
        prepareobject();
    });
    ASSERT_EQ(r.code, -1) << r.out;
    ASSERT_TRUE(colormap.textured);
    objstyle = SURFACESTYLE;
    doubleside = 1;
}

Picture render()
{
    renderframe();
    return Picture(chunkybuf1, chunkybuf1 + size_t(width) * height);
}

int32_t rampat(const Picture& p, int32_t x, int32_t y)
{
    const uint8_t v = p[size_t(y) * width + x];
    return v ? v >> colormap.shift : -1;
}

// The ramps of every drawn pixel.
std::set<int32_t> rampsin(const Picture& p)
{
    std::set<int32_t> ramps;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
            if (rampat(p, x, y) >= 0)
                ramps.insert(rampat(p, x, y));
    return ramps;
}

// The ramps of the picture's red and blue.
std::pair<int32_t, int32_t> redandblue()
{
    int32_t red = -1, blue = -1;
    for (int32_t r = 1; r < colormap.ramps; r++) {
        if (colormap.rgb[r][0] > 0.9f && colormap.rgb[r][2] < 0.1f)
            red = r;
        if (colormap.rgb[r][2] > 0.9f && colormap.rgb[r][0] < 0.1f)
            blue = r;
    }
    return {red, blue};
}

}  // namespace

// Seen face on, the left half of the square shows the picture's red and the right its blue,
// each in its own ramp, and nothing of another.
TEST(ImageDraw, APlanarPictureLiesWhereItsTexelsAre)
{
    const std::string dir = scratchdir();
    show(dir, squarefile());
    const auto [red, blue] = redandblue();
    ASSERT_GE(red, 1);
    ASSERT_GE(blue, 1);
    const Picture p = render();
    std::set<int32_t> ramps;
    int32_t left = width, right = -1;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const int32_t r = rampat(p, x, y);
            if (r < 0)
                continue;
            ramps.insert(r);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    EXPECT_EQ(ramps, (std::set<int32_t>{red, blue}));
    const int32_t mid = (left + right) / 2, row = height / 2;
    // The file's +x is the picture's right; the preparation mirrors x, so the screen's left
    // shows the picture's right half.
    const int32_t leftramp = rampat(p, left + 3, row), rightramp = rampat(p, right - 3, row);
    EXPECT_NE(leftramp, rightramp);
    EXPECT_EQ(rampat(p, mid - 3, row), leftramp);
    EXPECT_EQ(rampat(p, mid + 3, row), rightramp);
}

// A surface whose corners have no coordinates (their block could not be had) is drawn in its
// colour, not left out.
TEST(ImageDraw, WithoutCoordinatesAPictureSurfaceShowsItsColour)
{
    const std::string dir = scratchdir();
    show(dir, squarefile());
    const Picture pictured = render();
    const auto drawn = [](const Picture& p) { return std::count_if(p.begin(), p.end(), [](uint8_t v) { return v != 0; }); };
    std::free(lwobj.texcoords);
    lwobj.texcoords = nullptr;
    const Picture plain = render();
    EXPECT_GT(drawn(plain), drawn(pictured) * 9 / 10);
}

// Turned far about the vertical, the square's near half covers more of the screen than its
// far half: the picture's halves meet where the middle of the square is projected, not
// halfway across the drawn span, as an affine placing would put it.
TEST(ImageDraw, ThePictureLiesInPerspective)
{
    const std::string dir = scratchdir();
    show(dir, squarefile());
    mousex = 90;                                 // a turn of a bit over a radian about y
    mousey = 0;
    const Picture p = render();
    const int32_t row = height / 2;
    int32_t left = width, right = -1;
    for (int32_t x = 0; x < width; x++)
        if (p[size_t(row) * width + x]) {
            left = std::min(left, x);
            right = std::max(right, x);
        }
    ASSERT_GT(right - left, 40);
    int32_t seam = -1;
    for (int32_t x = left + 1; x <= right; x++)
        if (rampat(p, x, row) != rampat(p, x - 1, row))
            seam = x;
    ASSERT_GE(seam, 0);
    // The square's middle is the object's centre, which every projection puts at the centre
    // column; the middle of the drawn span lies well apart from it.
    const float middle = float(width) / 2.0f;
    const float affine = float(left + right) / 2.0f;
    ASSERT_GT(std::fabs(middle - affine), 6.0f) << "the turn shows no perspective to tell them apart";
    EXPECT_NEAR(float(seam), middle, 1.5f);
}

// The wraps: a square twice the picture's size shows it once in the middle with a reset
// layer (the surface's own colour round it), the picture's edge texels stretched with edge,
// and the picture again with repeat.
TEST(ImageDraw, TheWrapsOutsideThePicture)
{
    const std::string dir = scratchdir();
    auto file = [](int mode) {
        return texobject(SQUARE, {{0, 1, 2, 3}},
                         imageblock(tmap(vec12(0, 0, 0), vec12(1, 1, 1)) + sub("PROJ", u2(0)) + sub("AXIS", u2(2)) +
                                    sub("IMAG", u2(1)) + sub("WRAP", u2(uint32_t(mode)) + u2(uint32_t(mode)))),
                         {}, "halves.png");
    };
    std::vector<std::set<int32_t>> seen;
    for (int mode : {0, 1, 3}) {
        SCOPED_TRACE("wrap " + std::to_string(mode));
        show(dir, file(mode));
        const Picture p = render();
        std::set<int32_t> ramps;
        const int32_t row = height / 2;
        for (int32_t x = 0; x < width; x++)
            if (rampat(p, x, row) >= 0)
                ramps.insert(rampat(p, x, row));
        seen.push_back(ramps);
        const auto [red, blue] = redandblue();
        EXPECT_TRUE(ramps.count(red) && ramps.count(blue));
    }
    // Reset shows the surface's white beyond the picture; repeat and edge show only the picture.
    EXPECT_EQ(seen[0].size(), 3u);
    EXPECT_EQ(seen[1].size(), 2u);
    EXPECT_EQ(seen[2].size(), 2u);
}

// The same textured frame on one thread and on three, plain and with the vector code.
TEST(ImageDraw, TheSamePictureOnAnyThreadsAndCode)
{
    const std::string dir = scratchdir();
    show(dir, squarefile());
    mousex = 40;
    mousey = 25;
    KeepPlatform keep;
    platform_setthreads(1);
    const Picture one = render();
    platform_setthreads(3);
    EXPECT_EQ(render(), one);
    platform_setvectors(VECTORS_PLAIN);
    EXPECT_EQ(render(), one);
}

// The dither's edges: a level's fraction goes up where it reaches the cell's threshold and
// not a hair below it; nothing is dithered below black or past the ramp's top; and a light
// k sixteenths above a level lifts exactly k pixels of each 4 x 4 cell.
TEST(ImageDraw, TheDitherTurnsAtItsThresholds)
{
    constexpr int32_t top = 15;
    struct Case { int32_t light, bright, x, y, level; };
    const int32_t cell00 = dither4(0, 0), cell33 = dither4(3, 3);   // the smallest and a large one
    const Case cases[] = {
        {(5 << FRACBITS) + ((1 << LEVELBITS) - cell00) / 16, 16, 0, 0, 6},       // exactly at it
        {(5 << FRACBITS) + ((1 << LEVELBITS) - cell00) / 16 - 1, 16, 0, 0, 5},   // just below
        {(5 << FRACBITS) + ((1 << LEVELBITS) - cell33) / 16, 16, 3, 3, 6},
        {(5 << FRACBITS) + ((1 << LEVELBITS) - cell33) / 16 - 1, 16, 3, 3, 5},
        {(5 << FRACBITS) + ((1 << LEVELBITS) - cell00) / 16, 16, 4, 8, 6},       // the cell repeats
        {0, 16, 3, 3, 0},                           // black stays black
        {-(3 << FRACBITS), 16, 3, 3, 0},
        {(top << FRACBITS) + FRACMASK, 16, 3, 3, top},  // the top stays the top
        {40 << FRACBITS, 16, 3, 3, top},
        {8 << FRACBITS, 8, 0, 0, 4},                // half the brightness, half the level
        {(8 << FRACBITS) + FRACUNIT / 2, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("light " + std::to_string(c.light) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(litlevel(c.light, c.bright, dither4(c.x, c.y), top), c.level);
    }
    for (int32_t k = 0; k < 16; k++) {
        int32_t lifted = 0;
        for (int32_t y = 0; y < 4; y++)
            for (int32_t x = 0; x < 4; x++)
                lifted += litlevel((7 << FRACBITS) + k * (FRACUNIT / 16), 16, dither4(x, y), top) - 7;
        EXPECT_EQ(lifted, k) << k << " sixteenths";
    }
}

// A tiny triangle's level (the light times its texel's brightness, in 16.16) turns at the same
// thresholds: up where its fraction reaches the cell's threshold and not a hair below, never
// below black nor past the top; and for every light within the ramp and every brightness it
// is the level the picture's own pixel gets, so a tiny triangle looks as its picture would.
TEST(ImageDraw, ATinyTrianglesDitherTurnsAsThePicturesDoes)
{
    constexpr int32_t top = 15;
    struct Case { int32_t level, x, y, out; };
    const int32_t cell00 = tinydither(0, 0), cell33 = tinydither(3, 3), cell12 = tinydither(1, 2);
    const Case cases[] = {
        {(5 << FRACBITS) + FRACUNIT - cell00, 0, 0, 6},       // exactly at it
        {(5 << FRACBITS) + FRACUNIT - cell00 - 1, 0, 0, 5},   // just below
        {(5 << FRACBITS) + FRACUNIT - cell33, 3, 3, 6},
        {(5 << FRACBITS) + FRACUNIT - cell33 - 1, 3, 3, 5},
        {FRACUNIT - cell12, 1, 2, 1},                         // from black up
        {FRACUNIT - cell12 - 1, 1, 2, 0},
        {(5 << FRACBITS) + FRACUNIT - cell00, 4, 8, 6},       // the cell repeats
        {(5 << FRACBITS) + FRACUNIT - cell00 - 1, 4, 8, 5},
        {0, 3, 3, 0},                                         // black stays black
        {-(3 << FRACBITS), 3, 3, 0},
        {(top << FRACBITS) + FRACMASK, 3, 3, top},            // the top stays the top
        {(top + 1) << FRACBITS, 0, 0, top},
        {40 << FRACBITS, 3, 3, top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(tinylevel(c.level, tinydither(c.x, c.y), top), c.out);
    }
    for (int32_t light = 0; light < (top + 1) << FRACBITS; light += 997)
        for (int32_t bright = 1; bright <= 16; bright++)
            for (int32_t y = 0; y < 4; y++)
                for (int32_t x = 0; x < 4; x++)
                    ASSERT_EQ(tinylevel(light * bright >> 4, tinydither(x, y), top),
                              litlevel(light, bright, dither4(x, y), top))
                        << "light " << light << ", brightness " << bright << " at " << x << "," << y;
}

// Two layers of the square's mapping: the halves under a green picture added over them. The
// square shows the baked stack, yellow where the red was and cyan where the blue.
TEST(ImageDraw, AStackOfLayersShowsItsComposite)
{
    const std::string dir = scratchdir();
    const uint8_t green[4] = {0, 255, 0, 255};
    FILE* f = std::fopen((dir + "/green.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(writepngrgba(f, green, 1, 1));
    std::fclose(f);
    const Bytes mapping = tmap(vec12(0, 0, 0), vec12(2, 2, 2)) + sub("PROJ", u2(0)) + sub("AXIS", u2(2)) +
                          sub("WRAP", u2(1) + u2(1));
    const Bytes layers = imageblock(mapping + sub("IMAG", u2(2)), "\x90", "COLR", 1, OPAC_ADDITIVE) +
                         imageblock(mapping + sub("IMAG", u2(1)), "\x80");
    show(dir, texobject(SQUARE, {{0, 1, 2, 3}}, layers, chunk("CLIP", u4(2) + sub("STIL", s0("green.png"))), "halves.png"));
    const std::set<int32_t> ramps = rampsin(render());
    ASSERT_EQ(ramps.size(), 2u);
    std::set<std::vector<int>> colours;
    for (int32_t r : ramps)
        colours.insert({int(std::lround(colormap.rgb[r][0])), int(std::lround(colormap.rgb[r][1])),
                        int(std::lround(colormap.rgb[r][2]))});
    EXPECT_EQ(colours, (std::set<std::vector<int>>{{1, 1, 0}, {0, 1, 1}}));
}

// A textured triangle is drawn lit by its corners' texels when its box on the screen is under
// four pixels each way, and with its picture from four on, across or down, wherever it lies.
TEST(ImageDraw, TinyTrianglesAreThoseUnderFourPixelsEachWay)
{
    struct Case { float w, h; bool tiny; };
    const Case cases[] = {
        {3.99f, 3.99f, true}, {4.0f, 1.0f, false}, {1.0f, 4.0f, false}, {4.0f, 4.0f, false},
        {0.0f, 0.0f, true},   {3.5f, 0.5f, true},  {4.01f, 0.0f, false},
    };
    for (const Case& c : cases)
        for (const float x : {6.0f, 1001.25f})
            for (int turn = 0; turn < 3; turn++) {
                SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " at " + std::to_string(x));
                // A triangle spanning the box, its corners in each turn.
                const float p[3][3] = {{x, 20.0f, 100.0f}, {x + c.w, 20.0f, 100.0f}, {x + c.w / 2, 20.0f + c.h, 100.0f}};
                EXPECT_EQ(tinytriangle(p[turn], p[(turn + 1) % 3], p[(turn + 2) % 3]), c.tiny);
            }
}

// A textured triangle has its picture placed straight when that lies within an eighth of a
// texel of the perspective one: at the edge of that bound (>=), with the spread in u or in v,
// and never with coordinates beyond 2^14 texels or a distance's inverse that is not positive.
TEST(ImageDraw, StraightPicturesAreThoseWithinAnEighthOfATexel)
{
    struct Case { float q[3], u[3], v[3]; bool straight; };
    const Case cases[] = {
        {{1.0f, 1.0f, 1.0f}, {0, 500, 9000}, {0, 0, 0}, true},            // no change of distance
        {{1.0f, 1.01f, 1.0f}, {0, 25, 10}, {5, 5, 5}, true},              // 0.01 x 25 = 0.25
        {{1.0f, 1.01f, 1.0f}, {0, 25.1f, 10}, {5, 5, 5}, false},
        {{1.0f, 1.01f, 1.0f}, {3, 3, 3}, {-10, 15, 0}, true},             // the spread in v
        {{1.0f, 1.01f, 1.0f}, {3, 3, 3}, {-10, 15.1f, 0}, false},
        {{2.0f, 2.0f, 2.02f}, {0, 25, 25}, {0, 0, 0}, true},              // relative to the nearest q
        {{0.5f, 0.9f, 0.6f}, {0, 2, 1}, {0, 1, 2}, false},                // deep and near
        {{1.0f, 1.0f, 1.0f}, {16383, 16383.5f, 16383}, {0, 0, 0}, true},
        {{1.0f, 1.0f, 1.0f}, {16384, 16384, 16384}, {0, 0, 0}, false},
        {{1.0f, 1.0f, 1.0f}, {0, 0, 0}, {-16384, 0, 0}, false},
        {{0.0f, 0.0f, 0.0f}, {0, 1, 0}, {0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.q[1]) + " " + std::to_string(c.u[1]) + " " + std::to_string(c.v[1]));
        EXPECT_EQ(straighttriangle(c.q, c.u, c.v), c.straight);
    }
}

// Wherever the rule allows it, u placed straight lies within an eighth of a texel of u in
// perspective, at points all over random triangles.
TEST(ImageDraw, AStraightPictureIsWithinAnEighthOfATexelOfPerspective)
{
    std::mt19937 rng(11u);
    std::uniform_real_distribution<float> qs(0.2f, 4.0f), us(-300.0f, 300.0f), ws(0.0f, 1.0f);
    int checked = 0;
    for (int n = 0; n < 20000; n++) {
        const float q0 = qs(rng);
        const float q[3] = {q0, q0 * (1.0f + 0.02f * ws(rng)), q0 * (1.0f + 0.02f * ws(rng))};
        const float spread = 40.0f * ws(rng);
        const float u[3] = {us(rng), 0, 0};
        const float u1 = u[0] + spread * ws(rng), u2 = u[0] + spread * ws(rng);
        const float uu[3] = {u[0], u1, u2};
        const float v[3] = {0, 0, 0};
        if (!straighttriangle(q, uu, v))
            continue;
        checked++;
        for (int p = 0; p < 4; p++) {
            double a = ws(rng), b = ws(rng);
            if (a + b > 1.0)
                a = 1.0 - a, b = 1.0 - b;
            const double w[3] = {1.0 - a - b, a, b};
            double straight = 0, s = 0, qq = 0;
            for (int i = 0; i < 3; i++) {
                straight += w[i] * uu[i];
                s += w[i] * uu[i] * q[i];
                qq += w[i] * q[i];
            }
            ASSERT_LE(std::fabs(straight - s / qq), 0.125 + 1e-4);
        }
    }
    EXPECT_GT(checked, 1000);
}

// The level a polygon's spans read: the coarsest at which its pixels still cover a texel
// each, from the ratio of its area in texels to its area on the screen, at the edges where
// that ratio reaches each level (>=), clamped to the chain, a side of 1 halving no further.
TEST(ImageDraw, ThePolygonsSizeOnTheScreenPicksTheLevel)
{
    rampimage square;                 // 256 x 256: levels of 65536, 16384, ... 1 texels
    square.wshift = square.hshift = 8;
    square.mips = 9;
    rampimage wide;                   // 256 x 64: 16384, 4096, ... 16, then 4 x 1, 2 x 1, 1 x 1
    wide.wshift = 8;
    wide.hshift = 6;
    wide.mips = 9;
    rampimage alone = square;         // a chain of one level
    alone.mips = 1;
    struct Case { const rampimage* img; const char* name; float uv, screen; int32_t level; };
    const Case cases[] = {
        {&square, "one texel a pixel", 1.0f, 65536.0f, 0},
        {&square, "magnified", 1.0f, 1e9f, 0},
        {&square, "at level 1's edge", 1.0f, 16384.0f, 1},
        {&square, "a pixel more", 1.0f, 16385.0f, 0},
        {&square, "at level 2's edge", 1.0f, 4096.0f, 2},
        {&square, "a pixel past it", 1.0f, 4097.0f, 1},
        {&square, "a quarter of the picture", 0.25f, 1024.0f, 2},
        {&square, "one texel of the last", 1.0f, 1.0f, 8},
        {&square, "less than a pixel", 1.0f, 0.001f, 8},
        {&square, "no texels", 0.0f, 100.0f, 0},
        {&square, "not a number", std::nanf(""), 100.0f, 0},
        {&wide, "wide, at 2 x 1", 1.0f, 2.0f, 7},
        {&wide, "wide, past 2 x 1", 1.0f, 2.5f, 6},
        {&wide, "wide, at 4 x 1", 1.0f, 4.0f, 6},
        {&wide, "wide, at 16 x 4", 1.0f, 64.0f, 4},
        {&wide, "wide, 1 x 1", 1.0f, 1.0f, 8},
        {&alone, "one level", 1.0f, 1.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mipof(*c.img, c.uv, c.screen), c.level) << c.name;
}

namespace {

// A picture of 4 x 4 blocks of 64 texels each in four colours, so that no wrap can be taken
// for another: block (i, j) has colour (i + 2j) mod 4, which a mirrored tile reverses.
void blocks(const std::string& path)
{
    constexpr int side = 256;
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    std::vector<uint8_t> rgba;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const uint8_t* c = colours[(x / 64 + 2 * (y / 64)) % 4];
            rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(writepngrgba(f, rgba.data(), side, side));
    std::fclose(f);
}

// Whether every pixel of `a` is found in `b` at its place or a pixel beside it.
bool within1(const Picture& a, const Picture& b)
{
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            bool found = false;
            for (int32_t j = std::max(y - 1, 0); j <= std::min(y + 1, height - 1) && !found; j++)
                for (int32_t i = std::max(x - 1, 0); i <= std::min(x + 1, width - 1) && !found; i++)
                    found = b[size_t(j) * width + i] == a[size_t(y) * width + x];
            if (!found) {
                ADD_FAILURE() << "pixel " << x << ", " << y;
                return false;
            }
        }
    return true;
}

}  // namespace

// The square wearing the blocks four times across and down, from below 0 to above 1, far
// enough that its spans read a coarse level: with every wrap the picture lies where the
// first level alone puts it, but for a pixel's rounding at the blocks' edges. The first
// level's texels are then wiped out, so the frame can come from the coarse level alone.
TEST(ImageDraw, EveryWrapPlacesACoarseLevelAsTheFirst)
{
    const std::string dir = scratchdir();
    blocks(dir + "/blocks.png");
    for (int mode : {WRAP_RESET, WRAP_REPEAT, WRAP_MIRROR, WRAP_EDGE}) {
        SCOPED_TRACE("wrap " + std::to_string(mode));
        show(dir, texobject(SQUARE, {{0, 1, 2, 3}},
                            imageblock(tmap(vec12(0.1f, -0.3f, 0), vec12(0.5f, 0.5f, 0.5f)) + sub("PROJ", u2(0)) +
                                       sub("AXIS", u2(2)) + sub("IMAG", u2(1)) +
                                       sub("WRAP", u2(uint32_t(mode)) + u2(uint32_t(mode)))),
                            {}, "blocks.png"));
        mousex = 20;
        mousey = 10;
        rampimage& first = colormap.images[0];
        ASSERT_GT(first.mips, 2);
        const uint8_t mips = first.mips;
        first.mips = 1;
        const Picture fine = render();
        first.mips = mips;
        std::memset(first.texels, 0, size_t(1) << (first.wshift + first.hshift));
        const Picture coarse = render();
        const std::set<int32_t> ramps = rampsin(coarse);
        EXPECT_GE(ramps.size(), 4u) << "the blocks' four colours";
        EXPECT_EQ(ramps.count(0), 0u) << "a texel of the wiped first level";
        EXPECT_TRUE(within1(coarse, fine));
        EXPECT_TRUE(within1(fine, coarse));
    }
}
