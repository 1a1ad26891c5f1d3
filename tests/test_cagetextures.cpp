// test_cagetextures.cpp - a refined subdivision cage wears its image maps: UVs refined over the surface, seams kept, projections from the refined points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/polsrecord.h"
#include "core/refinejob.h"
#include "core/subdivide.h"
#include "geometry/object.h"
#include "tests/support/iffbytes.h"
#include "tests/support/imagemapbytes.h"
#include "tests/support/support.h"
#include "tools/pngout.h"

namespace {

using namespace iff;
using Faces = std::vector<std::vector<uint32_t>>;

const std::vector<float> CUBE = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                                 -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1};
const Faces CUBEFACES = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {3, 0, 4, 7}, {2, 3, 7, 6}};

// Each cube corner's (u, v), dyadic so that every mix of them is exact; the top face's corner
// 6 has a VMAD (u, v) of its own, a seam along the top's edges at 6.
float cornerU(uint32_t k) { return 0.125f * float(k); }
float cornerV(uint32_t k) { return 1.0f - 0.0625f * float(k); }
constexpr uint32_t TOP = 5, SEAMPOINT = 6;
constexpr float SEAMU = 0.875f, SEAMV = 0.125f;

struct Read {
    LwObject obj;
    ~Read() { freeobject(obj); }
};

// The textured cube cage, SUBD, in `dir` with its picture; read at `level` into r.
std::string cubecage(const std::string& dir, const Bytes& attributes, const Bytes& extra, const Bytes& above = {})
{
    writepicture(dir + "/pic.png");
    const std::string path = dir + "/cage.lwo";
    writefile(path, texobject(CUBE, CUBEFACES, imageblock(attributes) + above, extra, "pic.png", "SUBD"));
    return path;
}

void readat(const std::string& path, int32_t level, Read& r)
{
    const int32_t was = subdivlevel;
    subdivlevel = level;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    testing::internal::CaptureStderr();
    const char* failed = readobjectinto(f, r.obj, path.c_str());
    testing::internal::GetCapturedStderr();
    subdivlevel = was;
    ASSERT_EQ(failed, nullptr);
    ASSERT_NE(r.obj.texcoords, nullptr);
    ASSERT_GE(r.obj.surfaces[1].imap, 0);
}

Bytes uvlayer()
{
    return sub("PROJ", u2(5)) + sub("AXIS", u2(2)) + sub("IMAG", u2(1)) + sub("VMAP", s0("UVs"));
}

Bytes uvmaps()
{
    Bytes vmap = id("TXUV") + u2(2) + s0("UVs");
    for (uint32_t k = 0; k < 8; k++)
        vmap += u2(k) + f4(cornerU(k)) + f4(cornerV(k));
    const Bytes vmad = id("TXUV") + u2(2) + s0("UVs") + u2(SEAMPOINT) + u2(TOP) + f4(SEAMU) + f4(SEAMV);
    return chunk("VMAP", vmap) + chunk("VMAD", vmad);
}

// The cage face a level-1 point of the cube lies on, and the (u, v) it has there: a corner's
// child keeps its corner's, an edge's the mean of its two ends', a face's the mean of four;
// each face with its own corners' (u, v), so the top's are the seam's at point 6.
struct Expected {
    float u, v;
};
Expected level1uv(const float* p, uint32_t face, bool withseam = true)
{
    auto uvof = [&](uint32_t k, float* u, float* v) {
        const bool seam = withseam && face == TOP && k == SEAMPOINT;
        *u = seam ? SEAMU : cornerU(k);
        *v = seam ? SEAMV : cornerV(k);
    };
    // The cage corners nearest the point: those whose coordinates agree in sign where the
    // point's are not 0.
    std::vector<uint32_t> near;
    for (uint32_t k : CUBEFACES[face]) {
        bool agrees = true;
        for (int c = 0; c < 3; c++)
            agrees = agrees && (p[c] == 0.0f || (p[c] > 0) == (CUBE[k * 3 + c] > 0));
        if (agrees)
            near.push_back(k);
    }
    float su = 0, sv = 0;
    for (uint32_t k : near) {
        float u, v;
        uvof(k, &u, &v);
        su += u;
        sv += v;
    }
    return {su / float(near.size()), sv / float(near.size())};
}

// The face a quad of level 1 lies on: the one of its corners that is a face's centre.
uint32_t faceofquad(const float* pnts, const uint32_t* idx)
{
    for (int k = 0; k < 4; k++) {
        const float* p = pnts + 3 * idx[k];
        for (uint32_t f = 0; f < 6; f++) {
            float c[3] = {0, 0, 0};
            for (uint32_t q : CUBEFACES[f])
                for (int a = 0; a < 3; a++)
                    c[a] += CUBE[q * 3 + a] / 4;
            if (p[0] == c[0] && p[1] == c[1] && p[2] == c[2])
                return f;
        }
    }
    return 99;
}

// A UV-mapped cube cage at level 1: every refined corner has the (u, v) worked out from its
// face's cage corners, and the VMAD corner of the top is still a seam: the points along the
// top's edges at 6 have one (u, v) in the top's quads and another in their neighbours'.
TEST(CageTextures, UVsAreRefinedOverTheSurfaceAndSeamsStay)
{
    const std::string dir = scratchdir();
    Read r;
    readat(cubecage(dir, uvlayer(), uvmaps()), 1, r);
    const int64_t words = r.obj.polssize / 4;
    int quads = 0, seamcorners = 0;
    eachrecord(r.obj.pols, words, 0, words, [&](int64_t at, uint32_t n, const uint32_t* idx) {
        ASSERT_EQ(n, 4u);
        quads++;
        const uint32_t face = faceofquad(r.obj.pnts, idx);
        ASSERT_LT(face, 6u) << at;
        for (uint32_t k = 0; k < n; k++) {
            const float* p = r.obj.pnts + 3 * idx[k];
            const Expected want = level1uv(p, face);
            EXPECT_EQ(r.obj.texcoords[2 * (at + 1 + k)], want.u) << at << " " << k;
            EXPECT_EQ(r.obj.texcoords[2 * (at + 1 + k) + 1], want.v) << at << " " << k;
            const Expected plain = level1uv(p, face, false);
            seamcorners += want.u != plain.u || want.v != plain.v;
        }
    });
    EXPECT_EQ(quads, 24);
    // In the top's quads, the corners at point 6's child, at the two edge points next to it
    // and at the top's centre: 4 in the quad at 6, 2 in each of its neighbours, 1 opposite.
    EXPECT_EQ(seamcorners, 9);
}

// A planar-mapped cage: each refined corner has the planar (u, v) of its refined point, at
// level 1 and at level 2.
TEST(CageTextures, ProjectionsArePlacedFromTheRefinedPoints)
{
    const std::string dir = scratchdir();
    const std::string path = cubecage(
        dir, sub("PROJ", u2(0)) + sub("AXIS", u2(2)) + tmap(vec12(0, 0, 0), vec12(2, 2, 2)) + sub("IMAG", u2(1)), {});
    for (int32_t level : {1, 2}) {
        SCOPED_TRACE(level);
        Read r;
        readat(path, level, r);
        const int64_t words = r.obj.polssize / 4;
        int corners = 0;
        eachrecord(r.obj.pols, words, 0, words, [&](int64_t at, uint32_t n, const uint32_t* idx) {
            for (uint32_t k = 0; k < n; k++, corners++) {
                const float* p = r.obj.pnts + 3 * idx[k];
                EXPECT_EQ(r.obj.texcoords[2 * (at + 1 + k)], float(double(p[0]) / 2 + 0.5));
                EXPECT_EQ(r.obj.texcoords[2 * (at + 1 + k) + 1], float(double(p[1]) / 2 + 0.5));
            }
        });
        EXPECT_EQ(corners, 24 * 4 << (2 * (level - 1)));
    }
}

// The level keys make the object again with its textures: the same coordinates as a read at
// that level, the surfaces still wearing their picture.
TEST(CageTextures, ALevelMadeAgainKeepsTheTextures)
{
    const std::string dir = scratchdir();
    // Two layers of one mapping, so that the surface wears their baked stack.
    const std::string path = cubecage(dir, uvlayer(), uvmaps(), imageblock(uvlayer(), "\x90", "COLR", 1, 3, 0.5f));
    resetprogram();
    subdivlevel = 2;
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    testing::internal::CaptureStderr();
    readobject(f, path.c_str());
    dot = static_cast<uint8_t*>(AllocVec(DOTBYTES));
    prepareobject();
    testing::internal::GetCapturedStderr();
    // At once, and on the keys' thread of its own, which works on a copy of the cage.
    const struct {
        int32_t level;
        bool onthread;
    } steps[] = {{1, false}, {3, false}, {0, false}, {2, true}, {1, true}};
    for (const auto& step : steps) {
        const int32_t level = step.level;
        SCOPED_TRACE(level);
        if (step.onthread) {
            startrefine(level);
            finishrefine();
            ASSERT_EQ(lwobj.cage->level, level);
        } else {
            const char* why = nullptr;
            ASSERT_TRUE(resubdivide(level, &why)) << why;
        }
        ASSERT_GE(lwobj.surfaces[1].imap, 0);
        ASSERT_GE(lwobj.imaps[lwobj.surfaces[1].imap].image, 0);
        ASSERT_EQ(lwobj.compositecount, 1);
        ASSERT_EQ(lwobj.imaps[lwobj.surfaces[1].imap].composite, 0);
        ASSERT_NE(lwobj.texcoords, nullptr);
        Read r;
        readat(path, level, r);
        ASSERT_EQ(lwobj.polssize, r.obj.polssize);
        EXPECT_TRUE(std::equal(lwobj.texcoords, lwobj.texcoords + lwobj.polssize / 2, r.obj.texcoords));
    }
    resetprogram();
}

}  // namespace
