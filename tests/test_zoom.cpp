// test_zoom.cpp - the wheel's zoom: notches and limits, the picture at 1 and beyond, the overlay and the effect following it, kelmo-render --zoom.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "platform/headless/headless.h"
#include "tests/support/command.h"
#include "tests/support/geometry.h"
#include "tests/support/reliability.h"
#include "tests/support/support.h"

namespace {

using Picture = std::vector<uint8_t>;

void torus(int32_t w = 320, int32_t h = 256)
{
    resetprogram();
    makebuffers(w, h);
    maketexture();
    ASSERT_TRUE(loadobject(readfile(datafile("torus.lwo"))));
}

Picture draw(int32_t style, double z)
{
    objstyle = style;
    zoom = z;
    std::fill(chunkybuf1, chunkybuf1 + size_t(width) * size_t(height), 0);
    renderframe();
    return Picture(chunkybuf1, chunkybuf1 + size_t(width) * size_t(height));
}

// The columns from the first to the last that show anything.
int32_t litwidth(const Picture& p)
{
    int32_t lo = width, hi = -1;
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++)
            if (p[size_t(y) * size_t(width) + size_t(x)]) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return hi < lo ? 0 : hi - lo + 1;
}

void wheel(int notches)
{
    const IntuiMessage msg{IDCMP_RAWKEY, uint16_t(notches > 0 ? RAWKEY_WHEELUP : RAWKEY_WHEELDOWN), 0, 0};
    for (int k = 0; k < std::abs(notches); k++)
        handlemessage(&msg);
}

TEST(Zoom, EachNotchIsATenthMoreOrLessAndTheLimitsAreTenthAndTen)
{
    resetprogram();
    wheel(1);
    EXPECT_EQ(zoom, 1.1);
    EXPECT_STREQ(messagetext, "zoom=1.10");
    wheel(-2);
    EXPECT_DOUBLE_EQ(zoom, 1.0 / 1.1);
    wheel(1);
    EXPECT_EQ(zoom, 1.0);                // back at 1 exactly, however it got there
    wheel(24);
    EXPECT_NEAR(zoom, 9.8497, 1e-4);
    wheel(1);
    EXPECT_EQ(zoom, 10.0);
    wheel(5);
    EXPECT_EQ(zoom, 10.0);
    EXPECT_STREQ(messagetext, "zoom=10.00");
    wheel(-1);                           // one notch back from the top is a notch of 1.1 again
    EXPECT_NEAR(zoom, 9.8497, 1e-4);
    wheel(-60);
    EXPECT_EQ(zoom, 0.1);
    EXPECT_STREQ(messagetext, "zoom=0.10");
    // Releases of the wheel's codes and F12's do not zoom.
    const IntuiMessage up{IDCMP_RAWKEY, uint16_t(RAWKEY_WHEELUP | IECODE_UP_PREFIX), 0, 0};
    handlemessage(&up);
    EXPECT_EQ(zoom, 0.1);
}

// Every style: at zoom 1 the picture is the one drawn without a zoom, at 1.1 another.
TEST(Zoom, AtOneEveryPixelIsAsBeforeAndANotchChangesThePicture)
{
    torus();
    dots = 1;
    for (int32_t style = 0; style < FRAMEFUNCS; style++) {
        SCOPED_TRACE(style);
        const Picture before = draw(style, 1.0);
        EXPECT_NE(draw(style, 1.1), before);
        EXPECT_EQ(draw(style, 1.0), before);
    }
}

// Points move away from the centre with the zoom; the depths stay.
TEST(Zoom, TheProjectionScalesAboutTheCentre)
{
    torus();
    zoom = 1.0;
    transformpoints();
    const std::vector<float> one(lwopoints3, lwopoints3 + pointsofobject() * 3);
    zoom = 2.5;
    transformpoints();
    for (int32_t k = 0; k < pointsofobject(); k++) {
        EXPECT_NEAR(lwopoints3[3 * k] - 160.0f, 2.5f * (one[3 * k] - 160.0f), 0.003f);
        EXPECT_NEAR(lwopoints3[3 * k + 1] - 128.0f, 2.5f * (one[3 * k + 1] - 128.0f), 0.003f);
        EXPECT_EQ(lwopoints3[3 * k + 2], one[3 * k + 2]);
    }
}

// The dots mode, the overlay on a polygon mode and the effect figure all grow and shrink
// with the zoom, about the centre of the screen.
TEST(Zoom, TheDotsAndTheEffectFigureFollowTheZoom)
{
    torus();
    for (int32_t style : {0, 6}) {
        SCOPED_TRACE(style);
        const int32_t one = litwidth(draw(style, 1.0));
        const int32_t half = litwidth(draw(style, 0.5));
        ASSERT_GT(one, 100);
        EXPECT_LT(half, one * 6 / 10);
        EXPECT_GT(half, one * 4 / 10);
    }
    // The overlay's dots land on the zoomed polygons: nothing of either lies outside the
    // columns the zoomed torus covers when drawn alone.
    dots = 0;
    const int32_t polys = litwidth(draw(3, 0.5));
    dots = 1;
    EXPECT_LE(litwidth(draw(3, 0.5)), polys + 8);
}

// Zoomed far in, most of the object lies off the screen: the drawers clip every span and
// dot (the sanitizer build checks that nothing is read or written outside the buffers).
TEST(Zoom, FarInAndFarOutEveryStyleStaysInsideItsBuffers)
{
    int lit = 0;                         // of the frames zoomed in, those that show something
    for (const auto& [w, h] : {std::pair{320, 256}, std::pair{37, 23}, std::pair{1920, 1080}}) {
        torus(w, h);
        dots = 1;
        for (double z : {MAXZOOM, MINZOOM})
            for (int32_t clear : {0, 2})
                for (int32_t style = 0; style < FRAMEFUNCS; style++) {
                    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " zoom " + std::to_string(z) +
                                 " clear " + std::to_string(clear) + " style " + std::to_string(style));
                    clearstyle = clear;
                    mousex = 37 * style;
                    mousey = 11 * style;
                    const Picture p = draw(style, z);
                    lit += z == MAXZOOM && std::any_of(p.begin(), p.end(), [](uint8_t v) { return v != 0; });
                }
    }
    EXPECT_GT(lit, 2 * FRAMEFUNCS);
}

// The wheel in the running viewer, and the vars file that does not keep the zoom.
TEST(Zoom, TheWheelZoomsTheRunningViewerAndTheZoomIsNotSaved)
{
    Stage plain = stage({{"fps", "0"}});
    headless_keep_frames(true);
    headless_clock_step(0.1);
    headless_queue_key(12, 'q');
    ASSERT_EQ(runstage(plain).code, 0);
    const Picture alone = headless_frames().back();

    Stage s = stage({{"fps", "0"}});
    headless_keep_frames(true);
    headless_clock_step(0.1);
    for (int k = 0; k < 3; k++)
        headless_queue_message(0, IDCMP_RAWKEY, RAWKEY_WHEELUP);
    headless_queue_key(1, 's');
    headless_queue_key(12, 'q');
    ASSERT_EQ(runstage(s).code, 0);
    EXPECT_NE(headless_frames().back(), alone);
    EXPECT_EQ(zoomnotches, 3);
    char path[4096];
    ASSERT_TRUE(ResolvePath("ENV:Kelmo.vars", path, sizeof path));
    const std::vector<uint8_t> saved = readfile(path);
    EXPECT_EQ(std::string(saved.begin(), saved.end()), varswith({{"fps", "0"}, {"envmap filename", s.texture}}));
}

TEST(Zoom, KelmoRenderTakesTheZoomOfTheWheel)
{
    const std::string dir = scratchdir();
    auto run = [&](const std::vector<std::string>& more) {
        std::vector<std::string> args = {datafile("torus.lwo"), dir + "/out.png", "--texture",
                                          datafile("Kelmo_envmap.chunky"), "--raw", dir + "/out.raw"};
        args.insert(args.end(), more.begin(), more.end());
        CommandResult r = runcommand(dir, renderprogram(), args);
        EXPECT_EQ(r.code, 0) << r.err;
        return readfile(dir + "/out.raw");
    };
    const std::vector<uint8_t> plain = run({});
    EXPECT_EQ(run({"--zoom", "1"}), plain);
    EXPECT_NE(run({"--zoom", "1.1"}), plain);
    EXPECT_EQ(run({"--zoom", "0.1", "--dots"}).size(), plain.size());
    for (const char* bad : {"0.09", "10.5", "nan", "x", "-1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(runcommand(dir, renderprogram(), {datafile("torus.lwo"), dir + "/b.png", "--zoom", bad}).code, 2);
    }
    EXPECT_EQ(runcommand(dir, renderprogram(), {"--thumbnail", "64", datafile("torus.lwo"), dir + "/t.png", "--zoom", "2"}).code, 2);
}

}  // namespace
