// test_colormap.cpp - the surfaces style's colour map: ramps of the surfaces' colours and of the pictures' texels, its palette under the gammas, fade, blur and dots within a ramp, the palette following the style and the object.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/lwobject.h"
#include "core/mainloop.h"
#include "core/reload.h"
#include "core/settings.h"
#include "display/colormap.h"
#include "display/display.h"
#include "display/palette.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "platform/headless/headless.h"
#include "raster/dots.h"
#include "raster/fade.h"
#include "tests/support/colouredcube.h"
#include "tests/support/display.h"
#include "tests/support/drawing.h"
#include "tests/support/support.h"

namespace {

using rgb = std::array<float, 3>;

// The colour map of an object whose file names surfaces of these colours, after the default
// surface of entry 0 (which takes the ramp nearest its grey); the shown object keeps its own
// table. Named surface s is entry s + 1.
void buildfrom(const std::vector<rgb>& colours)
{
    std::vector<lwsurface> table(colours.size() + 1, defaultsurface("s"));
    for (size_t s = 0; s < colours.size(); s++)
        std::memcpy(table[s + 1].colour, colours[s].data(), sizeof table[s + 1].colour);
    lwsurface* const shown = lwobj.surfaces;
    const int32_t count = lwobj.surfacecount;
    lwobj.surfaces = table.data();
    lwobj.surfacecount = int32_t(table.size());
    buildcolormap();
    lwobj.surfaces = shown;
    lwobj.surfacecount = count;
}

int32_t rampof(int32_t surface)
{
    return rampofword(uint32_t(surface + 1));
}

double distance(const rgb& a, const float* b)
{
    double d = 0;
    for (int k = 0; k < 3; k++)
        d += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(d);
}

// Colours spread over the cube, no two alike.
std::vector<rgb> spread(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<rgb> c;
    for (int k = 0; k < n; k++)
        c.push_back({u(rng), u(rng), u(rng)});
    return c;
}

}  // namespace

// ---------------------------------------------------------------- ramps

TEST(ColourMap, RampsOfColourSets)
{
    const rgb red{1, 0, 0}, green{0, 1, 0}, grey{0.78f, 0.78f, 0.78f};
    const struct Case {
        const char* what;
        std::vector<rgb> colours;
        int32_t ramps;
    } cases[] = {
        {"one colour", {grey}, 2},
        {"equal colours share", {grey, red, green, red, red, green}, 4},
        {"six colours", spread(6, 1), 8},
        {"fifteen colours, the most that fit", spread(15, 2), 16},
        {"forty colours", spread(40, 3), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetprogram();
        buildfrom(c.colours);
        EXPECT_EQ(colormap.ramps, c.ramps);
        EXPECT_EQ(colormap.levels, 256 / c.ramps);
        EXPECT_EQ(1 << colormap.shift, colormap.levels);
        std::set<int32_t> used;
        for (int32_t s = 0; s < int32_t(c.colours.size()); s++) {
            used.insert(rampof(s));
            EXPECT_GE(rampof(s), 1) << s;
            EXPECT_LT(rampof(s), colormap.ramps) << s;
            for (int32_t t = 0; t < s; t++) {
                if (c.colours[t] == c.colours[s]) {
                    EXPECT_EQ(rampof(t), rampof(s)) << t << " and " << s;
                }
            }
        }
        std::set<rgb> distinct(c.colours.begin(), c.colours.end());
        EXPECT_EQ(used.size(), std::min<size_t>(distinct.size(), MOSTRAMPS - 1));
        // The first surface's colour is ramp 1, and a colour that kept a ramp of its own shows
        // as it is.
        EXPECT_EQ(rampof(0), 1);
        if (distinct.size() < MOSTRAMPS) {
            for (size_t s = 0; s < c.colours.size(); s++)
                EXPECT_EQ(distance(c.colours[s], colormap.rgb[rampof(int32_t(s))]), 0.0) << s;
        }
    }
    EXPECT_EQ(rampofword(1000), 0);   // past the table: the grey ramp
}

// Merged, every colour stays near its ramp's; the nearest pair goes first, so two colours
// much closer than the rest share a ramp while the others keep theirs.
TEST(ColourMap, NearColoursMergeFirst)
{
    resetprogram();
    std::vector<rgb> c = spread(40, 3);
    buildfrom(c);
    for (size_t s = 0; s < c.size(); s++)
        EXPECT_LT(distance(c[s], colormap.rgb[rampof(int32_t(s))]), 0.45) << s;

    std::vector<rgb> d;
    for (int k = 0; k < 15; k++)
        d.push_back({float(k & 1), float(k & 2) / 2, float(k) / 14});
    d.push_back({d[5][0], d[5][1], d[5][2] + 0.01f});
    resetprogram();
    buildfrom(d);
    EXPECT_EQ(rampof(15), rampof(5));
    std::set<int32_t> others;
    for (int s = 0; s < 15; s++)
        others.insert(rampof(s));
    EXPECT_EQ(others.size(), 15u);
}

// A hundred thousand surfaces, nearly all of other colours: each on a ramp near its colour.
TEST(ColourMap, AHundredThousandColours)
{
    resetprogram();
    std::vector<rgb> c = spread(100000, 4);
    c[99999] = c[3];
    buildfrom(c);
    EXPECT_EQ(colormap.ramps, 16);
    EXPECT_EQ(colormap.surfaces, 100001);
    EXPECT_EQ(rampof(99999), rampof(3));
    for (int s : {0, 1, 777, 54321, 99998})
        EXPECT_LT(distance(c[size_t(s)], colormap.rgb[rampof(s)]), 0.6) << s;
}

// ---------------------------------------------------------------- the ramps of pictures

namespace {

using texels = std::vector<uint8_t>;

// The colour map of an object whose surface 1 (white) wears a w x h picture over its whole
// self, after it surfaces of these colours that wear none; the shown object keeps its own.
void buildwearing(const texels& rgba, int32_t w, int32_t h, const std::vector<rgb>& bare = {})
{
    std::vector<lwsurface> table(2 + bare.size(), defaultsurface("s"));
    table[1].colour[0] = table[1].colour[1] = table[1].colour[2] = 1.0f;
    table[1].imap = 0;
    for (size_t s = 0; s < bare.size(); s++)
        std::memcpy(table[s + 2].colour, bare[s].data(), sizeof table[s + 2].colour);
    lwimagemap m;
    m.surface = 1;
    m.image = 0;
    texels copy(rgba);
    lwimage img{w, h, copy.data()};
    float coords[2] = {0.0f, 0.0f};
    const LwObject shown = lwobj;
    lwobj.surfaces = table.data();
    lwobj.surfacecount = int32_t(table.size());
    lwobj.imaps = &m;
    lwobj.imapcount = 1;
    lwobj.images = &img;
    lwobj.imagecount = 1;
    lwobj.composites = nullptr;
    lwobj.compositecount = 0;
    lwobj.texcoords = coords;
    buildcolormap();
    lwobj = shown;
}

// How far apart two colours' chromas lie: each over its largest channel.
double chromagap(const rgb& a, const float* b)
{
    const double ta = std::max({a[0], a[1], a[2]}), tb = std::max({b[0], b[1], b[2]});
    double d = 0;
    for (int k = 0; k < 3; k++)
        d += (a[k] / ta - b[k] / tb) * (a[k] / ta - b[k] / tb);
    return std::sqrt(d);
}

// The ramp a texel of the worn picture is held in.
int32_t texelramp(int32_t x, int32_t y)
{
    return texelat(colormap.images[0], x, y) >> 4;
}

}  // namespace

// Four quadrants of four hues, each darkening down its rows, and a surface of a fifth colour
// beside: a ramp of each hue at full brightness (the rows differ in brightness alone), which
// holds its quadrant's texels, and the bare surface's ramp its own colour.
TEST(ColourMap, APictureOfAFewHuesGetsARampOfEach)
{
    const rgb hues[4] = {{0.9f, 0.1f, 0.1f}, {0.1f, 0.8f, 0.15f}, {0.1f, 0.15f, 0.9f}, {0.95f, 0.85f, 0.1f}};
    const rgb bare{0.6f, 0.1f, 0.5f};
    const int32_t side = 16;
    texels rgba;
    for (int32_t y = 0; y < side; y++)
        for (int32_t x = 0; x < side; x++) {
            const rgb& h = hues[(y >= side / 2) * 2 + (x >= side / 2)];
            const float dim = 1.0f - 0.5f * float(y % (side / 2)) / float(side / 2);
            for (int k = 0; k < 3; k++)
                rgba.push_back(uint8_t(std::lround(h[k] * dim * 255.0f)));
            rgba.push_back(255);
        }
    resetprogram();
    buildwearing(rgba, side, side, {bare});
    ASSERT_TRUE(colormap.textured);
    for (int q = 0; q < 4; q++) {
        SCOPED_TRACE(q);
        const int32_t x = (q & 1) * side / 2, y = (q >> 1) * side / 2;
        const int32_t r = texelramp(x + 1, y + 1);
        ASSERT_GE(r, 1);
        EXPECT_LT(chromagap(hues[q], colormap.rgb[r]), 0.05);
        EXPECT_GT(std::max({colormap.rgb[r][0], colormap.rgb[r][1], colormap.rgb[r][2]}), 0.99f);
        for (int32_t j = 0; j < side / 2; j++)
            for (int32_t i = 0; i < side / 2; i++)
                EXPECT_EQ(texelramp(x + i, y + j), r) << i << ", " << j;
    }
    EXPECT_LT(distance(bare, colormap.rgb[rampofword(2)]), 0.02);
}

// A 64 x 64 picture of a mottled brown, every texel a little unlike the next, with a 4 x 4
// patch of vivid green: the brown takes the cuts it needs, the green keeps a ramp of its own
// that none of the brown falls in. Made twice, the ramps and the texels are the same.
TEST(ColourMap, ALargeMottledAreaLeavesASmallVividOneItsRamp)
{
    const int32_t side = 64;
    texels rgba;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-30, 30);
    for (int32_t y = 0; y < side; y++)
        for (int32_t x = 0; x < side; x++) {
            const bool patch = x >= 40 && x < 44 && y >= 20 && y < 24;
            const int base[3] = {150, 110, 70};
            for (int k = 0; k < 3; k++)
                rgba.push_back(patch ? uint8_t(k == 1 ? 255 : 0) : uint8_t(base[k] + noise(rng)));
            rgba.push_back(255);
        }
    resetprogram();
    buildwearing(rgba, side, side);
    ASSERT_TRUE(colormap.textured);
    const int32_t green = texelramp(41, 21);
    EXPECT_LT(chromagap({0, 1, 0}, colormap.rgb[green]), 0.05);
    std::set<int32_t> brown;
    for (int32_t y = 0; y < side; y++)
        for (int32_t x = 0; x < side; x++) {
            const bool patch = x >= 40 && x < 44 && y >= 20 && y < 24;
            if (patch)
                EXPECT_EQ(texelramp(x, y), green) << x << ", " << y;
            else
                brown.insert(texelramp(x, y));
        }
    EXPECT_EQ(brown.count(green), 0u);
    EXPECT_GT(brown.size(), 1u) << "the brown's spread is worth more than one ramp";

    const colormaptable first = colormap;
    const texels held(colormap.images[0].texels, colormap.images[0].texels + (size_t(1) << (2 * 6)));
    const std::vector<float> ramps(&first.rgb[0][0], &first.rgb[0][0] + 3 * MOSTRAMPS);
    buildwearing(rgba, side, side);
    EXPECT_EQ(colormap.ramps, first.ramps);
    EXPECT_EQ(std::vector<float>(&colormap.rgb[0][0], &colormap.rgb[0][0] + 3 * MOSTRAMPS), ramps);
    EXPECT_EQ(texels(colormap.images[0].texels, colormap.images[0].texels + held.size()), held);
}

// Each level of a picture's chain halves the one above it each way (a side of 1 stays 1), and
// its texel is the box average of the two or four beneath it in linear light, held in the same
// ramps: a half of full red and half black averages to a red of sqrt(1/2) (180 of 255, not the
// 128 of a plain average), three whites and a black to a grey of sqrt(3/4) (221), and those
// are the bytes the picture's own texels of those colours get. Four texels of one colour keep
// it.
TEST(ColourMap, EachLevelIsTheBoxAverageOfTheOneAbove)
{
    using texel = std::array<uint8_t, 3>;
    const texel R{255, 0, 0}, K{0, 0, 0}, D{180, 0, 0}, W{255, 255, 255}, C{221, 221, 221};
    struct Check { int32_t level, x, y, x0, y0; };  // level's texel (x, y) as level 0's (x0, y0)
    struct Case {
        const char* name;
        int32_t w, h;
        std::vector<texel> picture;
        std::vector<std::array<int32_t, 2>> sides;
        std::vector<Check> checks;
    };
    const Case cases[] = {
        {"4 x 1, by halves", 4, 1, {R, K, D, D}, {{4, 1}, {2, 1}, {1, 1}}, {{1, 0, 0, 2, 0}, {1, 1, 0, 2, 0}}},
        {"4 x 4, by quarters", 4, 4, {R, R, D, D, K, K, D, D, W, W, C, C, W, K, C, C},
         {{4, 4}, {2, 2}, {1, 1}}, {{1, 0, 0, 2, 0}, {1, 1, 0, 2, 0}, {1, 0, 1, 2, 2}, {1, 1, 1, 2, 2}}},
        {"8 x 2, down to a side of 1", 8, 2, {R, R, W, W, D, D, C, C, K, K, W, K, D, D, C, C},
         {{8, 2}, {4, 1}, {2, 1}, {1, 1}}, {{1, 0, 0, 4, 0}, {1, 1, 0, 6, 0}, {1, 2, 0, 4, 0}, {1, 3, 0, 6, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        texels rgba;
        for (const texel& t : c.picture)
            rgba.insert(rgba.end(), {t[0], t[1], t[2], 255});
        resetprogram();
        buildwearing(rgba, c.w, c.h);
        ASSERT_TRUE(colormap.textured);
        const rampimage* chain = colormap.images;
        ASSERT_EQ(chain[0].mips, c.sides.size());
        ASSERT_EQ(colormap.imagecount, int32_t(c.sides.size()));
        for (size_t l = 0; l < c.sides.size(); l++) {
            EXPECT_EQ(1 << chain[l].wshift, c.sides[l][0]) << "level " << l;
            EXPECT_EQ(1 << chain[l].hshift, c.sides[l][1]) << "level " << l;
            EXPECT_EQ(chain[l].mips, c.sides.size() - l);
        }
        for (const Check& k : c.checks) {
            SCOPED_TRACE("level " + std::to_string(k.level) + " at " + std::to_string(k.x) + ", " + std::to_string(k.y));
            EXPECT_EQ(texelat(chain[k.level], k.x, k.y), texelat(chain[0], k.x0, k.y0));
        }
        // The averages differ from the texels they were made of: each check means something.
        EXPECT_NE(texelat(chain[0], 0, 0), texelat(chain[0], c.checks[0].x0, c.checks[0].y0));
    }
}

// A picture of cells of one colour each (2 x 2 texels, a side of 1 staying 1), of six
// colours at random, read back through texelat: each texel of the first level holds the byte
// of its own colour in the picture as it was given, and each of the second level that of its
// cell, whatever the order the levels' texels are held in.
TEST(ColourMap, APictureReadsBackThroughTexelat)
{
    using texel = std::array<uint8_t, 3>;
    const texel hues[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    const std::array<int32_t, 2> sizes[] = {{1, 1}, {2, 8}, {8, 8}, {16, 16}, {64, 16}, {8, 64}, {256, 128}};
    std::mt19937 rng(5);
    for (const auto& [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const int32_t dx = w > 1, dy = h > 1;
        std::vector<int32_t> colour(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++)
                colour[size_t(y) * size_t(w) + size_t(x)] =
                    x % (1 + dx) == 0 && y % (1 + dy) == 0 ? int32_t(rng() % 6) : colour[size_t(y >> dy << dy) * size_t(w) + size_t(x >> dx << dx)];
        texels rgba;
        for (int32_t c : colour)
            rgba.insert(rgba.end(), {hues[c][0], hues[c][1], hues[c][2], 255});
        resetprogram();
        buildwearing(rgba, w, h);
        ASSERT_TRUE(colormap.textured);
        const rampimage* chain = colormap.images;
        int32_t byteof[6];
        std::fill(std::begin(byteof), std::end(byteof), -1);
        int32_t wrong = 0, coarse = 0;
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                const int32_t c = colour[size_t(y) * size_t(w) + size_t(x)];
                const int32_t t = texelat(chain[0], x, y);
                if (byteof[c] < 0)
                    byteof[c] = t;
                wrong += t != byteof[c];
            }
        EXPECT_EQ(wrong, 0) << "texels of one colour read as different bytes";
        for (int32_t c = 0; c < 6; c++)
            for (int32_t d = 0; d < c; d++)
                if (byteof[c] >= 0 && byteof[d] >= 0) {
                    EXPECT_NE(byteof[c], byteof[d]) << "colours " << c << " and " << d;
                }
        if (chain[0].mips > 1) {
            for (int32_t y = 0; y < 1 << chain[1].hshift; y++)
                for (int32_t x = 0; x < 1 << chain[1].wshift; x++)
                    coarse += texelat(chain[1], x, y) != texelat(chain[0], x << dx, y << dy);
        }
        EXPECT_EQ(coarse, 0) << "second-level texels unlike their cells";
    }
}

// ---------------------------------------------------------------- the palette

namespace {

uint32_t entry(int i)
{
    return (palettetable[1 + 3 * i] >> 24) << 16 | (palettetable[2 + 3 * i] >> 24) << 8 | palettetable[3 + 3 * i] >> 24;
}
uint32_t rgbof(int r, int g, int b)
{
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

}  // namespace

// Four ramps of 64 levels: the grey, a grey default surface, and two surfaces of one orange.
// Level k's light is u = k / 63: the colour times u / 0.75 up to three quarters, then on
// toward white; each channel then bent as the grey ramp's.
TEST(ColourMap, PaletteLevelsUnderTheGammas)
{
    resetprogram();
    buildfrom({{0.5f, 0.5f, 0.5f}, {1, 0.2f, 0}, {1, 0.2f, 0}});
    ASSERT_EQ(colormap.ramps, 4);   // grey, the default, the red
    objstyle = SURFACESTYLE;
    rgamma = ggamma = bgamma = 1.0;
    fillpalette();
    const int red = 2 * 64;
    EXPECT_EQ(entry(0), 0u);
    EXPECT_EQ(entry(63), 0xFFFFFFu);                       // the grey ramp's top
    EXPECT_EQ(entry(21), rgbof(85, 85, 85));               // 21 * 255 / 63
    EXPECT_EQ(entry(64), 0u);                              // every ramp starts black
    EXPECT_EQ(entry(red), 0u);
    EXPECT_EQ(entry(red + 21), rgbof(113, 23, 0));         // u = 1/3: 4/9 of the colour
    EXPECT_EQ(entry(red + 47), rgbof(254, 51, 0));         // u = 0.746: nearly full light
    EXPECT_EQ(entry(red + 55), rgbof(255, 151, 125));      // u = 0.873: half way to white
    EXPECT_EQ(entry(red + 63), 0xFFFFFFu);                 // the highlight's top
    EXPECT_EQ(entry(64 + 47), rgbof(127, 127, 127));       // the default's grey at full light

    rgamma = 3.0, ggamma = 1.0, bgamma = 0.5;
    fillpalette();
    EXPECT_EQ(entry(red + 21), rgbof(gammavalue(113, 3.0), 23, gammavalue(0, 0.5)));
    EXPECT_EQ(entry(red + 55), rgbof(gammavalue(255, 3.0), 151, gammavalue(125, 0.5)));
    EXPECT_EQ(entry(21), rgbof(gammavalue(85, 3.0), 85, gammavalue(85, 0.5)));

    // Every other style keeps the grey ramp exactly.
    for (int style = 0; style < FRAMEFUNCS; style++) {
        if (style == SURFACESTYLE)
            continue;
        objstyle = style;
        fillpalette();
        for (int i = 0; i < 256; i++)
            ASSERT_EQ(entry(i), rgbof(gammavalue(i, 3.0), i, gammavalue(i, 0.5))) << style << " " << i;
    }
}

// ---------------------------------------------------------------- fade, blur, dots

namespace {

// Patches of one ramp with levels at random (0 and the top among them), so that a pixel's
// neighbours are of its ramp and of others.
std::vector<uint8_t> ramppixels(int32_t w, int32_t h, uint32_t seed)
{
    std::mt19937 rng(seed);
    const int32_t levels = colormap.levels;
    std::vector<uint8_t> p(size_t(w) * size_t(h));
    std::vector<int32_t> patch(size_t((w + 4) / 5 + 1) * size_t((h + 2) / 3 + 1));
    for (int32_t& r : patch)
        r = int32_t(rng() % uint32_t(colormap.ramps));
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            const uint32_t pick = rng() % 16;
            const int32_t level = pick == 0 ? 0 : pick == 1 ? levels - 1 : int32_t(rng() % uint32_t(levels));
            const int32_t ramp = pick == 2 ? int32_t(rng() % uint32_t(colormap.ramps))
                                           : patch[size_t(y / 3) * size_t((w + 4) / 5 + 1) + size_t(x / 5)];
            p[size_t(y) * size_t(w) + size_t(x)] = uint8_t(ramp * levels + level);
        }
    return p;
}

// What the fade and the blur make of a pixel of the surfaces style: its level darkened in
// its own ramp; the neighbours' levels blurred in the ramp of the brightest of them (left,
// right, above, below first on equal levels).
uint8_t fadedpixel(uint8_t v)
{
    const int32_t m = colormap.levels - 1, l = v & m;
    return uint8_t((v & ~m) | std::max(0, l - (l >> 4) - 1));
}
uint8_t blurredpixel(uint8_t a, uint8_t b, uint8_t c, uint8_t e)
{
    const int32_t m = colormap.levels - 1;
    const uint8_t n[4] = {a, b, c, e};
    int32_t s = 0, from = 0;
    for (int k = 0; k < 4; k++) {
        s += n[k] & m;
        if ((n[k] & m) > (n[from] & m))
            from = k;
    }
    return uint8_t((n[from] & ~m) | std::max(0, (s >> 2) - (s >> 6) - 1));
}

// The fade (clear style 1) or blur (2, 3) into chunkybuf1 of the source in chunkybuf2.
void clearwith(int clear)
{
    if (clear == 1)
        fadebuf(chunkybuf2, chunkybuf1);
    else
        blurbuf(chunkybuf2, chunkybuf1, clear - 2);
}

}  // namespace

// Every clear style on pixels of 2 to 16 ramps, every vector code and on one and on three
// threads: each written pixel is exactly what the level's steps make of it, in its ramp or,
// blurred, in a neighbour's, never another.
TEST(ColourMap, FadeAndBlurStayWithinTheRamps)
{
    KeepPlatform keep;
    const int32_t w = 97, h = 41;
    for (int colours : {1, 3, 7, 15})
        for (int clear = 1; clear <= 3; clear++)
            for (int level : {VECTORS_PLAIN, VECTORS_SSE2, VECTORS_AVX2})
                for (int threads : {1, 3}) {
                    SCOPED_TRACE("colours " + std::to_string(colours) + " clear " + std::to_string(clear) +
                                 " vectors " + std::to_string(level) + " threads " + std::to_string(threads));
                    resetprogram();
                    platform_setvectors(level);
                    platform_setthreads(threads);
                    buildfrom(spread(colours, uint32_t(colours)));
                    objstyle = SURFACESTYLE;
                    makebuffers(w, h);
                    const std::vector<uint8_t> src = ramppixels(w, h, uint32_t(clear * 100 + colours));
                    std::memcpy(chunkybuf2, src.data(), src.size());
                    clearwith(clear);
                    // Blurred rows 2 to h - 3 around the same rows; clear style 3 writes one row
                    // higher around the row below, two below the one written.
                    const int32_t first = clear == 3 ? 1 : 2, lift = clear == 3 ? 2 : 0;
                    for (int32_t y = 0; y < h; y++)
                        for (int32_t x = 0; x < w; x++) {
                            const size_t at = size_t(y) * size_t(w) + size_t(x);
                            uint8_t want;
                            if (clear == 1) {
                                if (y == h - 1)
                                    continue;
                                want = fadedpixel(src[at]);
                            } else {
                                if (y < first || y > h - 5 + first)
                                    continue;
                                const int32_t sy = y + lift;
                                const size_t c = size_t(sy) * size_t(w) + size_t(x);
                                want = blurredpixel(src[c - 1], src[c + 1], src[c - size_t(w)], src[c + size_t(w)]);
                            }
                            ASSERT_EQ(chunkybuf1[at], want) << x << "," << y;
                        }
                }
}

// The dot sprite adds to a pixel's level what it adds to a grey pixel, scaled to the ramp's
// levels, and stops at the ramp's top and bottom: the ramp stays.
TEST(ColourMap, DotsBrightenAndDarkenWithinTheRamps)
{
    for (int colours : {1, 7, 15}) {
        SCOPED_TRACE(colours);
        resetprogram();
        makebuffers(120, 90);
        loadobject(colouredcube({{9, 9, 9}}));   // for the dot sprite
        buildfrom(spread(colours, 9));
        const int32_t levels = colormap.levels, drop = 8 - colormap.shift;
        const size_t n = size_t(width) * size_t(height);
        for (int32_t lum : {6000, -6000, 90000}) {
            dotlum = lum;
            // What the dots add to grey pixels of 128.
            objstyle = 4;
            std::memset(chunkybuf1, 128, n);
            drawdot(40, 40, 20);
            drawdot(70, 50, 8);
            const std::vector<uint8_t> grey(chunkybuf1, chunkybuf1 + n);
            objstyle = SURFACESTYLE;
            const std::vector<uint8_t> before = ramppixels(width, height, uint32_t(lum + colours));
            std::memcpy(chunkybuf1, before.data(), n);
            drawdot(40, 40, 20);
            drawdot(70, 50, 8);
            bool attop = false;
            for (size_t i = 0; i < n; i++) {
                const int32_t ramp = before[i] / levels, level = before[i] % levels;
                ASSERT_EQ(chunkybuf1[i] / levels, ramp) << i;
                if (grey[i] == 128 || grey[i] == 0 || grey[i] == 255)
                    continue;   // nothing added, or a grey sum that saturated
                const int32_t add = (int32_t(grey[i]) - 128) >> drop;
                const int32_t want = std::clamp(level + add, 0, levels - 1);
                ASSERT_EQ(chunkybuf1[i] % levels, want) << i << " lum " << lum;
                attop = attop || want == levels - 1;
            }
            if (lum > 0) {
                EXPECT_TRUE(attop);
            }
        }
    }
}

// ---------------------------------------------------------------- the palette on display

namespace {

void handle(const IntuiMessage& msg)
{
    handlemessage(&msg);
}
IntuiMessage key(char c)
{
    return {IDCMP_VANILLAKEY, static_cast<uint16_t>(static_cast<unsigned char>(c)), 0, 0};
}

// The loaded colour of a ramp at nearly three quarters of its light, its surfaces' colour,
// to four bits a channel.
uint32_t fulllight(int32_t ramp)
{
    return headless_palette()[ramp * colormap.levels + (colormap.levels - 1) * 3 / 4] & 0xF0F0F0u;
}
bool isgrey(uint32_t c)
{
    return (c >> 16) == (c & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF);
}
bool greyramp()
{
    for (int i = 0; i < 256; i++)
        if (headless_palette()[i] != rgbof(i, i, i))
            return false;
    return true;
}

}  // namespace

// The palette follows the style into and out of the surfaces (its key, the right button, the
// effect's key, settings loaded) without a message of its own.
TEST(ColourMap, ThePaletteFollowsTheStyle)
{
    resetprogram();
    ASSERT_TRUE(loadobject(colouredcube({{255, 0, 0}})));
    objstyle = 4;
    ASSERT_EQ(opentestdisplay(320, 256).code, -1);
    EXPECT_TRUE(greyramp());
    handle(key('u'));
    EXPECT_STREQ(messagetext, "mode: surfaces");
    EXPECT_EQ(fulllight(rampofword(1)), 0xF00000u);
    handle({IDCMP_MOUSEBUTTONS, MENUDOWN, 0, 0});
    EXPECT_STREQ(messagetext, "mode: envmap");
    EXPECT_TRUE(greyramp());
    handle(key('u'));
    handle(key('e'));
    EXPECT_STREQ(messagetext, "hmm... little effect :)");
    EXPECT_TRUE(greyramp());
    handle(key('u'));
    handle(key('R'));                     // back to the first style, the env map
    EXPECT_STREQ(messagetext, "resetting variables to default");
    EXPECT_TRUE(greyramp());
}

// Another object in the surfaces style brings its colours along; the message is its name.
TEST(ColourMap, ThePaletteFollowsTheObject)
{
    resetprogram();
    const std::string dir = scratchdir();
    writefile(dir + "/red.lwo", colouredcube({{255, 0, 0}}));
    writefile(dir + "/blue.lwo", colouredcube({{0, 0, 255}, {0, 255, 0}}));
    ASSERT_TRUE(loadobject(readfile(dir + "/red.lwo")));
    objstyle = SURFACESTYLE;
    ASSERT_EQ(opentestdisplay(320, 256).code, -1);
    EXPECT_EQ(fulllight(rampofword(1)), 0xF00000u);
    ASSERT_TRUE(openobject((dir + "/blue.lwo").c_str()));
    EXPECT_STREQ(messagetext, "blue.lwo");
    EXPECT_EQ(fulllight(rampofword(1)), 0x0000F0u);
    EXPECT_EQ(fulllight(rampofword(2)), 0x00F000u);
    EXPECT_FALSE(isgrey(fulllight(rampofword(1))));
}
