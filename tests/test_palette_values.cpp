// test_palette_values.cpp - the gamma-bent channel values and the palette table they fill.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/settings.h"
#include "display/palette.h"
#include "tests/support/support.h"

namespace {

// Reads one channel back out of the table: after one leading word come three words per index, so
// index 64, channel 2 is word 1 + 192 + 2 = 195.
int channel(int index, int c)
{
    return static_cast<int>(palettetable[1 + 3 * index + c] >> 24);
}

}  // namespace

TEST(PaletteValues, SamplesOfOneChannel)
{
    // The expected values agree with 255 * (index / 255) ^ (1 / gamma) cut down, not rounded: 200
    // at gamma 0.5 gives 156.86, hence 156.
    const int indices[6] = {1, 16, 64, 128, 200, 254};
    const struct {
        double gamma;
        int v[6];
    } rows[] = {
        {0.02, {0, 0, 0, 0, 0, 209}},
        {0.5, {0, 1, 16, 64, 156, 253}},
        {1.0, {1, 16, 64, 128, 200, 254}},
        {2.0, {15, 63, 127, 180, 225, 254}},
        {3.0, {40, 101, 160, 202, 235, 254}},
    };
    for (const auto& r : rows) {
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(gammavalue(indices[k], r.gamma), r.v[k]) << "gamma " << r.gamma << " index " << indices[k];
        // The two ends map to themselves whatever the gamma.
        EXPECT_EQ(gammavalue(0, r.gamma), 0);
        EXPECT_EQ(gammavalue(255, r.gamma), 255);
    }
}

TEST(PaletteValues, TableHoldsTheThreeChannelsInTheTopByte)
{
    resetprogram();
    // Three different gammas make index 64 come out as 160, 64 and 16, so swapped channels would
    // show.
    rgamma = 3.0;
    ggamma = 1.0;
    bgamma = 0.5;
    // A nonzero last word beforehand proves that fillpalette itself writes the closing zero.
    palettetable[PALETTEWORDS - 1] = 0xDEAD;
    fillpalette();
    EXPECT_EQ(palettetable[0], 0x01000000u);
    EXPECT_EQ(palettetable[PALETTEWORDS - 1], 0u);
    EXPECT_EQ(channel(64, 0), 160);
    EXPECT_EQ(channel(64, 1), 64);
    EXPECT_EQ(channel(64, 2), 16);
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(channel(0, c), 0);
        EXPECT_EQ(channel(255, c), 255);
    }
    // channel() shifts the low 24 bits away, so they need their own check.
    for (int w = 1; w < PALETTEWORDS - 1; w++)
        EXPECT_EQ(palettetable[w] & 0x00FFFFFFu, 0u) << w;
}

TEST(PaletteValues, UnitGammasGiveTheGreyRamp)
{
    // No gamma is set after the reset, so the ramp depends on resetprogram leaving all three at
    // 1.0.
    resetprogram();
    fillpalette();
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++)
            ASSERT_EQ(channel(i, c), i) << i;
}

TEST(PaletteValues, GammasAtOrBelowZeroStayInRange)
{
    const double gammas[] = {0.0, -0.0, -1.0, -0.02, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    for (double g : gammas)
        for (int i = 0; i < 256; i++) {
            int v = gammavalue(i, g);
            EXPECT_GE(v, 0) << g << " " << i;
            EXPECT_LE(v, 255) << g << " " << i;
        }
    EXPECT_EQ(gammavalue(128, -1.0), 255);    // 1 / x beyond 1: cut at the top
    // The exponent 1 / 0.0 is infinite, which takes a fraction below 1 to 0.
    EXPECT_EQ(gammavalue(128, 0.0), 0);
}
