// test_bigobject.cpp - an object of millions of points and polygons (made by mkobj at build time) in every style, on one thread and on three, against the polygons drawn one after the other.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "display/display.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "platform/platform.h"
#include "raster/dots.h"
#include "raster/reffill.h"
#include "tests/support/drawing.h"
#include "tests/support/geometry.h"
#include "tests/support/support.h"

namespace {

using Picture = std::vector<uint8_t>;

const std::string BIGOBJECT = std::string(KELMO_BINARY_DIR) + "/bigtorus.lwo";

// Under the sanitizers, which make every frame many times slower, the frames with the dots
// on alone, on one thread and on three: every array is still walked from end to end, and the
// object is still read side by side.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// The object read and prepared as start-up does, on a w x h screen.
void loadbig(int32_t w, int32_t h)
{
    resetprogram();
    makebuffers(w, h);
    maketexture();
    RunResult r = runcaptured([] {
        FILE* f = OpenFile(BIGOBJECT.c_str(), "rb");
        ASSERT_NE(f, nullptr) << BIGOBJECT;
        readobject(f);
        dot = static_cast<uint8_t*>(AllocVec(DOTBYTES));
        prepareobject();
    });
    ASSERT_EQ(r.code, -1) << r.out;
}

Picture picture()
{
    return Picture(chunkybuf1, chunkybuf1 + size_t(width) * height);
}

// One frame of the style from black pictures, turned by the mouse: chunkybuf1 after it.
Picture frame(int style, int overlay)
{
    objstyle = style;
    clearstyle = 0;
    dots = overlay;
    mousex = 23 + 5 * style;
    mousey = -17 + 3 * style;
    std::memset(chunkybuf1, 0, size_t(width) * height);
    std::memset(zbuf, 0, size_t(width) * height * 2);
    renderframe();
    return picture();
}

// ---------------------------------------------------------------- one polygon after the other

struct Point {
    const float* screen;
    const float* uv;
    float light;
};

// The frame of the points as they stand now, as one thread that draws each polygon of the
// list in turn in the colouring of the style, or in the dots style every dot: the reference fillers or drawdot, straight
// into chunkybuf1 and zbuf. Each point's light is found when a drawn polygon first uses it, into
// lights (-1.0 until then).
void referenceframe(int style, std::vector<float>& lights)
{
    const int32_t points = pointcount();
    lights.assign(size_t(points), -1.0f);
    std::memset(chunkybuf1, 0, size_t(width) * height);
    std::memset(zbuf, 0, size_t(width) * height * 2);
    const rendermode& mode = rendermodes[style];
    const float* uvs = mode.needs & NEEDS_NORMALS ? lwonormals3 : lwopoints2;
    auto point = [&](uint32_t p) {
        if (mode.kind == KIND_GOURAUD && lights[p] == -1.0f)
            lights[p] = vertexlight(lwonormals3 + 3 * p);
        return Point{lwopoints3 + 3 * p, uvs + 3 * p, lights[p]};
    };
    const int32_t words = polssize / 4;
    for (int32_t i = 0; mode.polygons() && i < words; i += int32_t(pols[i]) + 2) {
        const uint32_t* idx = pols + i + 1;
        const float* p0 = lwopoints3 + 3 * idx[0];
        const float* p1 = lwopoints3 + 3 * idx[1];
        const float* p2 = lwopoints3 + 3 * idx[2];
        const float a = (p1[0] - p0[0]) * (p2[1] - p0[1]);
        const float b = (p1[1] - p0[1]) * (p2[0] - p0[0]);
        if (doubleside == 0 && (a > b ? flipped == 1 : flipped == 0))
            continue;
        const float facelit = mode.kind == KIND_FLAT ? facelight(p0, p1, p2) : 0.0f;
        for (uint32_t k = 1; k + 1 < pols[i]; k++) {
            const Point v[3] = {point(idx[0]), point(idx[k]), point(idx[k + 1])};
            trirec t{v[0].screen[0], v[0].screen[1], v[0].screen[2], v[1].screen[0], v[1].screen[1], v[1].screen[2],
                     v[2].screen[0], v[2].screen[1], v[2].screen[2], v[0].light, v[1].light, v[2].light,
                     v[0].uv[0], v[0].uv[1], v[1].uv[0], v[1].uv[1], v[2].uv[0], v[2].uv[1]};
            switch (mode.kind) {
            case KIND_TEXTURE: filltri_texture(t); break;
            case KIND_FLAT: t.light0 = facelit; filltri_flat(t); break;
            case KIND_GOURAUD: filltri_gouraud(t); break;
            case KIND_DEPTH: filltri_depth(t); break;
            case KIND_NONE: break;
            case KIND_IMAGE: break;          // the pictures of the surfaces style, which no line of the table names
            }
        }
    }
    if (!mode.polygons() && (mode.needs & NEEDS_OBJECT))
        for (int32_t k = 0; k < points; k++) {
            const float* p = lwopoints3 + 3 * k;
            drawdot(p[0], p[1] + 1.0f, p[2] / 100.0f + 1.0f);
        }
}

}  // namespace

// Millions of points and polygons need more than one batch of every pool, record numbers of
// 16 bits in every chunk and per-point arrays of the object's size: each frame must still be
// the one of the polygons drawn one after the other, on any number of threads, and the
// Gouraud frame must leave a light in lwofis for exactly the points of drawn polygons.
TEST(BigObject, EveryStyleAsThePolygonsOneAfterTheOther)
{
    KeepPlatform keep;
    loadbig(320, 256);
    ASSERT_GE(pointcount(), 2000000);
    for (int style = 0; style < FRAMEFUNCS; style++)
        for (int overlay : {0, 1}) {
            const bool alldots = !ispolygonmode(style);
            if ((overlay && alldots) || (SANITIZED && !overlay && !alldots))
                continue;
            SCOPED_TRACE("style " + std::to_string(style) + " dots " + std::to_string(overlay));
            platform_setthreads(1);
            const Picture one = frame(style, overlay);
            const std::vector<float> marked(lwofis, lwofis + pointcount());
            platform_setthreads(3);
            EXPECT_TRUE(frame(style, overlay) == one) << "three threads";
            // The dots over the polygons are the dots style's dots and the polygons alone. The
            // surfaces style lights corners, not points: its own tests hold it to its colours.
            if (!(rendermodes[style].needs & NEEDS_OBJECT) || overlay || SANITIZED || style == SURFACESTYLE)
                continue;
            std::vector<float> lights;
            referenceframe(style, lights);
            EXPECT_TRUE(picture() == one) << "one polygon after the other";
            if (rendermodes[style].kind == KIND_GOURAUD) {
                EXPECT_TRUE(marked == lights) << "the points lit";
            }
        }
}
