// test_frames.cpp - the frame functions, their table, the overlay switch and the light-turning frames.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/commands.h"
#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "tests/support/geometry.h"
#include "tests/support/support.h"

namespace {

using Picture = std::vector<uint8_t>;

// A cube seen from the preparation pose, every face drawn whatever its winding.
void scene()
{
    resetprogram();
    makebuffers(320, 256);
    maketexture();
    Shape cube = cubeshape();
    prepareobjectfrom(cube.xyz, cube.words);
    doubleside = 1;
}

Picture picture()
{
    // The cast comes before the multiplication, so the byte count is worked out in size_t.
    return Picture(chunkybuf1, chunkybuf1 + static_cast<size_t>(width) * height);
}

// Draws a frame and hands back a copy of its pixels, so a picture kept from an earlier call stays
// as it was while later frames overwrite chunkybuf1.
Picture render()
{
    renderframe();
    return picture();
}

// A copy of the projected points, three floats a point. Taken before and after a render, two
// copies tell whether that frame turned the object.
std::vector<float> projected()
{
    return std::vector<float>(lwopoints3, lwopoints3 + pointsofobject() * 3);
}

int lit(const Picture& p)
{
    int n = 0;
    for (uint8_t v : p)
        n += v != 0;
    return n;
}

// Looks only at zero against nonzero, so a change of shade passes and a pixel gained or lost does
// not. The loop runs to the size of a, so b must be at least as long.
bool samecoverage(const Picture& a, const Picture& b)
{
    for (size_t i = 0; i < a.size(); i++)
        if ((a[i] != 0) != (b[i] != 0))
            return false;
    return true;
}

}  // namespace

TEST(Frames, StyleOutsideTheTableLeavesEverythingAlone)
{
    for (int32_t style : {FRAMEFUNCS, -1, 100, INT32_MIN}) {
        scene();
        std::memset(chunkybuf1, 0x5A, 320 * 256);
        for (int i = 0; i < 320 * 256; i++)
            zbuf[i] = 0x1234;
        std::vector<float> before = projected();
        objstyle = style;
        Picture p = render();
        EXPECT_EQ(p, Picture(320 * 256, 0x5A)) << style;
        EXPECT_EQ(zbuf[1000], 0x1234) << style;
        EXPECT_EQ(projected(), before) << style;
    }
}

TEST(Frames, DotsModeDrawsDotsWithTheSettingOff)
{
    scene();
    objstyle = rendermodes[DOTSSTYLE].style;
    dots = 0;
    for (int i = 0; i < 320 * 256; i++)
        zbuf[i] = 0x1234;
    EXPECT_GT(lit(render()), 0);
    EXPECT_EQ(zbuf[0], 0x1234) << "the dots mode leaves the depth buffer alone";
}

TEST(Frames, PolygonModesDrawAndAddTheOverlayOnlyWithDotsOn)
{
    for (const rendermode& m : rendermodes) {
        if (!m.polygons())
            continue;
        SCOPED_TRACE(m.style);
        scene();
        objstyle = m.style;
        dots = 0;
        Picture plain = render();
        EXPECT_GT(lit(plain), 1000) << "the cube covers part of the screen";
        dots = 1;
        dotlum = 0;
        Picture darkdots = render();
        EXPECT_EQ(darkdots, plain) << "the overlay is the only difference";
        dotlum = 25600;
        Picture withdots = render();
        EXPECT_NE(withdots, plain);
        for (size_t i = 0; i < plain.size(); i++)
            ASSERT_GE(withdots[i], plain[i]) << "dots only add, at " << i;
    }
}

TEST(Frames, EffectIgnoresTheObjectAndTheOverlay)
{
    scene();
    objstyle = rendermodes[EFFECTSTYLE].style;
    mousex = 30;
    rotangle = 40.0;
    for (int i = 0; i < 320 * 256; i++)
        zbuf[i] = 0x1234;
    Picture figure = render();
    EXPECT_GT(lit(figure), 0);
    EXPECT_EQ(zbuf[5000], 0x1234);
    dots = 1;
    EXPECT_EQ(render(), figure);

    // Another object, the same figure.
    resetprogram();
    makebuffers(320, 256);
    prepareobjectfrom({0, 0, 0, 50, 0, 0, 0, 50, 0}, {3, 0, 1, 2, 0});
    objstyle = rendermodes[EFFECTSTYLE].style;
    mousex = 30;
    rotangle = 40.0;
    EXPECT_EQ(render(), figure);
}

// With the light turning, the mouse and the auto-rotation move the light, not the object.
TEST(Frames, LightTurningFramesKeepTheObjectStill)
{
    for (const rendermode& m : rendermodes) {
        if (!(m.needs & NEEDS_LIGHTS))
            continue;
        SCOPED_TRACE(m.style);
        scene();
        objstyle = m.style;
        lightrotate = 1;
        Picture before = render();
        std::vector<float> points = projected();
        std::vector<float> normals(lwonormals3, lwonormals3 + pointsofobject() * 3);
        mousex = 60;
        mousey = -25;
        rotangle = 150.0;
        Picture after = render();
        EXPECT_EQ(projected(), points);
        EXPECT_EQ(std::vector<float>(lwonormals3, lwonormals3 + pointsofobject() * 3), normals);
        EXPECT_GT(lit(after), 1000);
        EXPECT_TRUE(samecoverage(before, after));
        EXPECT_NE(after, before) << "the shading follows the light";

        lightrotate = 0;
        render();
        EXPECT_NE(projected(), points) << "without it the object turns again";
    }
}

// The light may turn from the very first frame: the Gouraud mode then reads the normals
// of the preparation pose, so the picture is the one of an unturned frame.
TEST(Frames, GouraudWithTheLightTurningFromTheStartUsesPreparedNormals)
{
    scene();
    objstyle = rendermodes[GOURAUDSTYLE].style;
    lightrotate = 1;
    Picture turning = render();
    lightrotate = 0;
    Picture still = render();
    EXPECT_GT(lit(still), 1000);
    EXPECT_EQ(turning, still);
    for (int k = 0; k < pointsofobject(); k++)
        EXPECT_TRUE(lwofis[k] == -1.0f || (lwofis[k] >= 25.0f && lwofis[k] <= 255.0f)) << k;
}

TEST(Frames, TableNamesEveryModeInOrder)
{
    const char* names[] = {
        "mode: effekt bazmeg :)", "mode: envmap", "mode: texturemap", "mode: lightsourced",
        "mode: fake (gouraud) phong", "mode: Z-light", "mode: dots", "mode: surfaces",
    };
    void (*funcs[])() = {frame_effekt, frame_envmap, frame_texturemap, frame_lightsourced,
                         frame_gouraud, frame_zlight, frame_dots, frame_surfaces};
    ASSERT_EQ(FRAMEFUNCS, 8);
    for (int i = 0; i < FRAMEFUNCS; i++) {
        EXPECT_EQ(rendermodes[i].style, i);
        EXPECT_STREQ(rendermodes[i].message, names[i]);
        EXPECT_EQ(rendermodes[i].frame, funcs[i]) << i;
    }
    EXPECT_EQ(stylelist(), "0 effect, 1 env map, 2 texture map, 3 lightsourced, 4 fake (gouraud) phong, "
                           "5 Z-light, 6 dots, 7 surfaces");
}

// What the table says a mode draws and reads is what its frame does: a mode's picture
// follows the polygons' winding when it draws polygons, and the object, the prepared
// normals, the light and the texture exactly when the table says it reads them.
TEST(Frames, TableTellsWhatEachModeReads)
{
    struct Change {
        const char* what;
        unsigned need;           // 0: the change shows in the polygon modes
        void (*apply)();
    };
    const Change changes[] = {
        {"the other winding culled", 0,
         [] {
             doubleside = 0;
             flipped = 1;
         }},
        {"another object", NEEDS_OBJECT,
         [] { prepareobjectfrom({0, 0, 0, 50, 0, 0, 0, 50, 0, 40, 40, 30}, {3, 0, 1, 2, 0, 3, 0, 2, 3, 0}); }},
        {"other normals", NEEDS_NORMALS,
         [] {
             for (int k = 0; k < pointsofobject(); k++)
                 std::swap(lwonormals2[3 * k], lwonormals2[3 * k + 1]);
         }},
        {"another light", NEEDS_LIGHTS,
         [] {
             light[0] = 2.0f;
             light[1] = -0.5f;
             light[2] = 1.0f;
         }},
        {"another texture", NEEDS_TEXTURE,
         [] {
             for (int i = 0; i < 65536; i++)
                 envmapbuf[i] = static_cast<uint8_t>(255 - envmapbuf[i]);
         }},
    };
    for (const rendermode& m : rendermodes)
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(m.message) + ", " + c.what);
            scene();
            objstyle = m.style;
            mousex = 30;
            mousey = -20;
            doubleside = 0;
            Picture before = render();
            c.apply();
            EXPECT_EQ(render() != before, c.need ? (m.needs & c.need) != 0 : m.polygons());
        }
}
