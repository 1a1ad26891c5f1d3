// test_subdivide.cpp - subdivision cages refined as they are read: the points, the list order, the threads, the level key, the limits.
#include <gtest/gtest.h>

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/lwobject.h"
#include "core/mainloop.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/refinejob.h"
#include "core/settings.h"
#include "core/subdivide.h"
#include "display/display.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "platform/headless/headless.h"
#include "tests/support/drawing.h"
#include "tests/support/geometry.h"
#include "tests/support/iffbytes.h"
#include "tests/support/support.h"

namespace {

using namespace iff;
using Words = std::vector<uint32_t>;
using Faces = std::vector<std::vector<uint32_t>>;

Bytes pntschunk(const std::vector<float>& xyz)
{
    return chunk("PNTS", points(xyz));
}

Bytes polschunk(const char* type, const Faces& faces)
{
    Bytes b = id(type);
    for (const auto& f : faces) {
        b = b + u2(uint32_t(f.size()));
        for (uint32_t v : f)
            b = b + u2(v);
    }
    return chunk("POLS", b);
}

// Record r of the POLS before it gets tag r.
Bytes tageach(size_t records)
{
    Bytes b = id("SURF");
    for (uint32_t r = 0; r < records; r++)
        b = b + u2(r) + u2(r);
    return chunk("PTAG", b);
}

Bytes form(const Bytes& body)
{
    return id("FORM") + u4(uint32_t(body.size() + 4)) + id("LWO2") + body;
}

const std::vector<float> CUBE = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                                 -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1};
// Wound outwards; the last is the top (y = 1).
const Faces CUBEFACES = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {3, 0, 4, 7}, {2, 3, 7, 6}};

const float* point(uint32_t k) { return pnts + size_t(k) * 3; }

// A torus of `around` by `across` quads, the cage of a smooth ring (`open`: without its last
// ring of quads, a tube with two open ends; `triangles`: every third quad cut in two).
Bytes torusbody(int around, int across, bool open = false, bool triangles = false)
{
    std::vector<float> xyz;
    Faces faces;
    for (int i = 0; i < around; i++)
        for (int j = 0; j < across; j++) {
            const double u = 2 * M_PI * i / around, v = 2 * M_PI * j / across;
            xyz.push_back(float((2 + 0.6 * std::cos(v)) * std::cos(u)));
            xyz.push_back(float(0.6 * std::sin(v)));
            xyz.push_back(float((2 + 0.6 * std::cos(v)) * std::sin(u)));
            auto at = [&](int a, int b) { return uint32_t((a % around) * across + b % across); };
            if (open && i + 1 == around)
                continue;
            if (triangles && (i + j) % 3 == 0) {
                faces.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1)});
                faces.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j)});
            } else {
                faces.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)});
            }
        }
    return pntschunk(xyz) + polschunk("PTCH", faces);
}

Bytes toruscage(int around, int across, bool open = false, bool triangles = false)
{
    return form(torusbody(around, across, open, triangles));
}

Bytes layer(uint32_t number)
{
    return chunk("LAYR", u2(number) + u2(0) + points({0, 0, 0}) + Bytes{'L', 0});
}

struct osdvertex {
    float p[3];
    void Clear() { p[0] = p[1] = p[2] = 0.0f; }
    void AddWithWeight(const osdvertex& v, float w)
    {
        p[0] += w * v.p[0];
        p[1] += w * v.p[1];
        p[2] += w * v.p[2];
    }
};

// The cage refined by the library alone to `level`: its points and its quads' corners.
void osdrefined(const lwcage& cage, int level, std::vector<float>& xyz, Words& corners)
{
    using namespace OpenSubdiv;
    std::vector<int> counts, indices;
    const int64_t words = cage.polssize / 4;
    eachrecord(cage.pols, words, 0, words, [&](int64_t, uint32_t n, const uint32_t* idx) {
        counts.push_back(int(n));
        indices.insert(indices.end(), idx, idx + n);
    });
    Far::TopologyDescriptor desc;
    desc.numVertices = cage.pntssize / 12;
    desc.numFaces = int(counts.size());
    desc.numVertsPerFace = counts.data();
    desc.vertIndicesPerFace = indices.data();
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    std::unique_ptr<Far::TopologyRefiner> refiner(
        Factory::Create(desc, Factory::Options(Sdc::SCHEME_CATMARK, Sdc::Options())));
    ASSERT_NE(refiner, nullptr);
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(level));
    std::vector<osdvertex> from(size_t(desc.numVertices)), to;
    std::memcpy(from.data(), cage.pnts, size_t(cage.pntssize));
    Far::PrimvarRefiner primvar(*refiner);
    for (int l = 1; l <= level; l++) {
        to.resize(size_t(refiner->GetLevel(l).GetNumVertices()));
        primvar.Interpolate(l, from, to);
        std::swap(from, to);
    }
    xyz.assign(&from[0].p[0], &from[0].p[0] + from.size() * 3);
    const Far::TopologyLevel& last = refiner->GetLevel(level);
    corners.clear();
    for (int f = 0; f < last.GetNumFaces(); f++)
        for (int v : last.GetFaceVertices(f))
            corners.push_back(uint32_t(v));
}

// fn() on this thread, or (`inpart`) as a part of a side-by-side job, whose own side-by-side
// jobs then run their parts on its thread.
template <class Fn> void refinewithin(bool inpart, const Fn& fn)
{
    if (!inpart) {
        fn();
        return;
    }
    auto job = [](int part, int, void* arg) {
        if (part == 0)
            (*static_cast<const Fn*>(arg))();
    };
    platform_parallel(2, job, const_cast<Fn*>(&fn));
}

// The cube's level-1 points are the textbook ones: a face point at each face's centre,
// an edge point at (3/4, 3/4, 0) and the rest by symmetry, a corner at (5/9, 5/9, 5/9);
// each face's four quads follow one another with its surface. PTCH and SUBD alike.
TEST(Subdivide, CubeAtLevelOneHasCatmullClarksPoints)
{
    struct Kind {
        float sorted[3];             // the absolute coordinates, smallest first
        int count;
    };
    const Kind kinds[] = {{{0.0f, 0.0f, 1.0f}, 6}, {{0.0f, 0.75f, 0.75f}, 12}, {{5.0f / 9, 5.0f / 9, 5.0f / 9}, 8}};
    for (const char* type : {"PTCH", "SUBD"}) {
        SCOPED_TRACE(type);
        resetprogram();
        subdivlevel = 1;
        RunResult r = readobjectbytes(form(pntschunk(CUBE) + polschunk(type, CUBEFACES) + tageach(6)));
        ASSERT_EQ(r.code, -1) << r.out;
        ASSERT_EQ(pointcount(), 26);
        int found[3] = {};
        for (int k = 0; k < 26; k++) {
            float a[3] = {std::fabs(point(k)[0]), std::fabs(point(k)[1]), std::fabs(point(k)[2])};
            std::sort(a, a + 3);
            for (int c = 0; c < 3; c++)
                if (std::fabs(a[0] - kinds[c].sorted[0]) < 1e-6f && std::fabs(a[1] - kinds[c].sorted[1]) < 1e-6f &&
                    std::fabs(a[2] - kinds[c].sorted[2]) < 1e-6f)
                    found[c]++;
        }
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(found[c], kinds[c].count) << c;
        const Words w = polwords();
        ASSERT_EQ(w.size(), 24u * 6);
        for (uint32_t q = 0; q < 24; q++) {
            EXPECT_EQ(w[q * 6], 4u);
            EXPECT_EQ(w[q * 6 + 5], q / 4 + 1) << q;
            // Its face's point is one of its corners: the quad lies on its own face.
            bool centre = false;
            for (int k = 1; k <= 4; k++) {
                const float* p = point(w[q * 6 + k]);
                const float* c0 = &CUBE[CUBEFACES[q / 4][0] * 3];
                const float* c2 = &CUBE[CUBEFACES[q / 4][2] * 3];
                centre = centre || (p[0] == (c0[0] + c2[0]) / 2 && p[1] == (c0[1] + c2[1]) / 2 && p[2] == (c0[2] + c2[2]) / 2);
            }
            EXPECT_TRUE(centre) << q;
        }
    }
}

// The levels: 0 the cage word for word, as a FACE chunk of it reads; each level four times
// the quads of the one before; the cage kept with the object.
TEST(Subdivide, LevelsFromTheCageAlone)
{
    resetprogram();
    subdivlevel = 0;
    ASSERT_EQ(readobjectbytes(form(pntschunk(CUBE) + polschunk("FACE", CUBEFACES))).code, -1);
    const Words faces = polwords();
    for (int32_t level = 0; level <= 4; level++) {
        SCOPED_TRACE(level);
        resetprogram();
        subdivlevel = level;
        ASSERT_EQ(readobjectbytes(form(pntschunk(CUBE) + polschunk("SUBD", CUBEFACES))).code, -1);
        ASSERT_NE(lwobj.cage, nullptr);
        EXPECT_EQ(lwobj.cage->level, level);
        EXPECT_EQ(lwobj.cage->polssize, int32_t(faces.size() * 4));
        const int quads = level == 0 ? 6 : 24 << (2 * (level - 1));
        EXPECT_EQ(polssize / 4, quads * 6);
        if (level == 0) {
            EXPECT_EQ(polwords(), faces);
        }
    }
}

// A FACE polygon among the cage's polygons, sharing their points: it keeps its own corners
// where they were and its place in the list, and the corners only the cage used are gone.
TEST(Subdivide, FacePolygonsBesideACageStayAsTheyAre)
{
    resetprogram();
    subdivlevel = 2;
    const Faces cage(CUBEFACES.begin(), CUBEFACES.end() - 1);
    const Bytes body = pntschunk(CUBE) + polschunk("PTCH", {cage[0], cage[1], cage[2]}) +
                       polschunk("FACE", {CUBEFACES[5]}) + polschunk("PTCH", {cage[3], cage[4]});
    RunResult r = readobjectbytes(form(body));
    ASSERT_EQ(r.code, -1) << r.out;
    const Words w = polwords();
    // Three faces of 16 quads, the top, two faces of 16.
    ASSERT_EQ(w.size(), size_t(48 * 6 + 6 + 32 * 6));
    const size_t top = 48 * 6;
    EXPECT_EQ(w[top], 4u);
    for (int k = 0; k < 4; k++) {
        const float* p = point(w[top + 1 + k]);
        const float* want = &CUBE[CUBEFACES[5][k] * 3];
        EXPECT_TRUE(p[0] == want[0] && p[1] == want[1] && p[2] == want[2]) << k;
    }
    for (size_t at = 0; at < w.size(); at += w[at] + 2)
        EXPECT_EQ(w[at], 4u) << at;
    // The top's four corners are kept; the other four cube corners are not.
    int corners = 0;
    for (int k = 0; k < pointcount(); k++)
        corners += std::fabs(point(k)[0]) == 1 && std::fabs(point(k)[1]) == 1 && std::fabs(point(k)[2]) == 1;
    EXPECT_EQ(corners, 4);
}

// The refined torus draws the same on one thread and on three, in every style.
TEST(Subdivide, TorusCageDrawsTheSameOnOneAndThreeThreads)
{
    KeepPlatform keep;
    const Bytes file = toruscage(16, 8);
    for (int style = 0; style < FRAMEFUNCS; style++) {
        SCOPED_TRACE(style);
        std::vector<uint8_t> frames[2];
        for (int t = 0; t < 2; t++) {
            platform_setthreads(t == 0 ? 1 : 3);
            resetprogram();
            makebuffers(160, 128);
            maketexture();
            ASSERT_TRUE(loadobject(file));
            ASSERT_EQ(lwobj.cage->level, 3);
            objstyle = style;
            for (int pass = 0; pass < 2; pass++) {
                mousex = 9 * pass - 5;
                rotangle += 3.0;
                renderframe();
                frames[t].insert(frames[t].end(), chunkybuf1, chunkybuf1 + 160 * 128);
                swapbuffers();
            }
        }
        EXPECT_TRUE(frames[0] == frames[1]);
        EXPECT_NE(std::count(frames[0].begin(), frames[0].end(), 0), std::ptrdiff_t(frames[0].size()));
    }
}

// The file shown as its cage (level 0), which keeps the cage for refinements.
void showcage(const Bytes& file)
{
    resetprogram();
    subdivlevel = 0;
    ASSERT_EQ(readobjectbytes(file).code, -1);
    ASSERT_NE(lwobj.cage, nullptr);
}

// The refinement is the library's own to the bit, on one thread and on three, whether the
// cage is closed (its last level made by the program, side by side) or open (all of it the
// library's), and whether a large closed one is refined in pieces, on three threads or on
// a thread that runs its parts itself: the same points in the same order, the same quads.
TEST(Subdivide, RefinedPointsAreTheLibrarysBitForBit)
{
    KeepPlatform keep;
    const struct {
        const char* what;
        Bytes file;
        int level;
    } cases[] = {
        {"a torus at level 2", toruscage(16, 8), 2},
        {"a torus at level 1", toruscage(12, 6), 1},
        {"a torus at level 3", toruscage(6, 5), 3},
        {"an open tube at level 2", toruscage(16, 8, true), 2},
        {"a cube of triangles and a pentagon at level 2",
         form(pntschunk(CUBE) + polschunk("SUBD", {{0, 3, 2, 1}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5},
                                                   {3, 0, 4, 7}, {2, 3, 7, 6}})),
         2},
        {"a torus of pieces at level 2", toruscage(64, 48), 2},
        {"a torus of pieces at level 1", toruscage(64, 48), 1},
        {"a torus of pieces, quads and triangles, at level 3", toruscage(64, 36, false, true), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(showcage(c.file));
        std::vector<float> xyz;
        Words corners;
        osdrefined(*lwobj.cage, c.level, xyz, corners);
        for (int threads : {1, 3, -3}) {
            SCOPED_TRACE(threads);
            platform_setthreads(std::abs(threads));
            LwObject fresh;
            const char* failed = "not run";
            refinewithin(threads < 0, [&] { failed = refinecage(*lwobj.cage, c.level, fresh); });
            ASSERT_EQ(failed, nullptr);
            ASSERT_EQ(size_t(fresh.pntssize), xyz.size() * 4);
            EXPECT_EQ(std::memcmp(fresh.pnts, xyz.data(), xyz.size() * 4), 0);
            Words got;
            const int64_t words = fresh.polssize / 4;
            eachrecord(fresh.pols, words, 0, words, [&](int64_t, uint32_t n, const uint32_t* idx) {
                got.insert(got.end(), idx, idx + n);
            });
            EXPECT_TRUE(got == corners);
            freeobject(fresh);
        }
    }
}

// Large cages among other layers and beside FACE polygons refine alike whether whole, on one
// thread, or in pieces on three: the same points, the same records, the same layers.
TEST(Subdivide, ACageInPiecesIsTheWholeCagesAmongLayersAndFaces)
{
    KeepPlatform keep;
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"two layers of tori", form(layer(0) + torusbody(64, 48) + layer(1) + torusbody(50, 60, false, true))},
        {"a FACE quad on the torus's points, a small open tube after it",
         form(layer(0) + torusbody(64, 48) + polschunk("FACE", {{0, 1, 49, 48}}) + layer(1) +
              torusbody(8, 6, true))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(showcage(c.file));
        LwObject got[2];
        for (int t = 0; t < 2; t++) {
            platform_setthreads(t == 0 ? 1 : 3);
            ASSERT_EQ(refinecage(*lwobj.cage, 2, got[t]), nullptr);
        }
        ASSERT_EQ(got[0].pntssize, got[1].pntssize);
        ASSERT_EQ(got[0].polssize, got[1].polssize);
        EXPECT_EQ(std::memcmp(got[0].pnts, got[1].pnts, size_t(got[0].pntssize)), 0);
        EXPECT_EQ(std::memcmp(got[0].pols, got[1].pols, size_t(got[0].polssize)), 0);
        ASSERT_EQ(got[0].layercount, 2);
        ASSERT_EQ(got[1].layercount, 2);
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(got[0].layers[k].firstpoint, got[1].layers[k].firstpoint);
            EXPECT_EQ(got[0].layers[k].points, got[1].layers[k].points);
            EXPECT_EQ(got[0].layers[k].firstword, got[1].layers[k].firstword);
            EXPECT_EQ(got[0].layers[k].words, got[1].layers[k].words);
        }
        freeobject(got[0]);
        freeobject(got[1]);
    }
}

void key(char c)
{
    IntuiMessage m{IDCMP_VANILLAKEY, static_cast<uint16_t>(static_cast<unsigned char>(c)), 0, 0};
    handlemessage(&m);
}

// [ and ] make the shown cage again a level lower or higher in the background, say so at
// once, and say the triangles once it is shown; at the ends, and for an object without a
// cage, the object stays.
TEST(Subdivide, TheLevelKeysMakeTheObjectAgain)
{
    resetprogram();
    makebuffers(160, 128);
    ASSERT_TRUE(loadobject(toruscage(16, 8)));
    EXPECT_EQ(lwobj.cage->level, 3);
    struct Step {
        char key;
        int level;
        const char* atonce;          // the message of the key, before the refinement ends
        const char* message;
    };
    const Step steps[] = {
        {'[', 2, "subdivision level 2: refining", "subdivision level 2: 4096 triangles"},
        {'[', 1, "subdivision level 1: refining", "subdivision level 1: 1024 triangles"},
        {'[', 0, "subdivision level 0: refining", "subdivision level 0: 256 triangles"},
        {'[', 0, "subdivision level 0: 256 triangles", "subdivision level 0: 256 triangles"},
        {']', 1, "subdivision level 1: refining", "subdivision level 1: 1024 triangles"},
        {']', 2, "subdivision level 2: refining", "subdivision level 2: 4096 triangles"},
        {']', 3, "subdivision level 3: refining", "subdivision level 3: 16384 triangles"},
        {']', 4, "subdivision level 4: refining", "subdivision level 4: 65536 triangles"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.message);
        key(s.key);
        EXPECT_STREQ(messagetext, s.atonce);
        finishrefine();
        EXPECT_STREQ(messagetext, s.message);
        ASSERT_NE(lwobj.cage, nullptr);
        EXPECT_EQ(lwobj.cage->level, s.level);
        EXPECT_EQ(subdivlevel, s.level);
        EXPECT_TRUE(polsgridcurrent());
        renderframe();           // the prepared object draws
    }

    resetprogram();
    makebuffers(160, 128);
    ASSERT_TRUE(loadobject(form(pntschunk(CUBE) + polschunk("FACE", CUBEFACES))));
    const Words before = polwords();
    key(']');
    EXPECT_STREQ(messagetext, "subdivision level 4: no cage");
    EXPECT_EQ(polwords(), before);
}

// The level saved with the settings ("s") is gone to when they are loaded again ("w"), the
// shown cage refined at it as the keys refine it; a file of another level leaves it alone.
TEST(Subdivide, LoadedSettingsTakeTheirLevel)
{
    resetprogram();
    scratchdir();
    std::filesystem::create_directories(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/kelmo");
    makebuffers(160, 128);
    ASSERT_TRUE(loadobject(toruscage(16, 8)));
    key('[');
    finishrefine();
    key('[');
    finishrefine();
    ASSERT_EQ(subdivlevel, 1);
    key('s');
    key(']');
    finishrefine();
    ASSERT_EQ(lwobj.cage->level, 2);
    key('w');
    EXPECT_STREQ(messagetext, "loading vars from ENV:Kelmo.vars");
    finishrefine();
    EXPECT_EQ(lwobj.cage->level, 1);
    EXPECT_EQ(subdivlevel, 1);
    EXPECT_STREQ(messagetext, "subdivision level 1: 1024 triangles");
    key('w');                        // the level it holds already
    EXPECT_EQ(refiningto(), -1);
    EXPECT_EQ(lwobj.cage->level, 1);
    resetprogram();
}

// A cage whose level would pass what the program draws: refused when the level was asked
// for, lowered when it is the default; the key says so and keeps the object.
TEST(Subdivide, ALevelTooLargeIsRefused)
{
    const Bytes big = toruscage(128, 64);        // 8192 quads: level 6 is 33 million
    resetprogram();
    subdivlevel = 6;
    subdivasked = true;
    RunResult r = readobjectbytes(big);
    EXPECT_EQ(r.code, 20);
    EXPECT_EQ(r.out, "Subdivision level too high for this object\n");

    // Read at level 0, the cage says how far it goes: the default would be lowered to 5.
    resetprogram();
    makebuffers(160, 128);
    subdivlevel = 0;
    ASSERT_TRUE(loadobject(big));
    ASSERT_NE(lwobj.cage, nullptr);
    EXPECT_TRUE(refinedfits(*lwobj.cage, 5));
    EXPECT_FALSE(refinedfits(*lwobj.cage, 6));
    EXPECT_LE(refinedbound(*lwobj.cage, 5).points, MOSTREFINEDPOINTS);

    // The key's step to 6 is refused before anything is made.
    lwobj.cage->level = 5;
    const Words before = polwords();
    key(']');
    EXPECT_STREQ(messagetext, "subdivision level 6: too large");
    EXPECT_EQ(lwobj.cage->level, 5);
    EXPECT_EQ(polwords(), before);
}

// Damaged cages: a face that meets itself, points of another layer named, a point shared by
// faces that meet along an edge three times: read without a crash, every index in range.
TEST(Subdivide, DamagedCagesReadSafely)
{
    const std::vector<std::pair<const char*, Faces>> cases = {
        {"a point twice in a face", {{0, 1, 1, 2}, {4, 5, 6, 7}}},
        {"three faces on one edge", {{0, 1, 2, 3}, {0, 1, 5, 4}, {0, 1, 6, 7}, {0, 1, 7, 6}}},
        {"faces of opposite turns", {{0, 1, 2, 3}, {3, 2, 1, 0}, {0, 1, 5, 4}}},
        {"a seven-sided face", {{0, 1, 2, 3, 7, 6, 5}}},
    };
    for (const auto& [name, faces] : cases) {
        SCOPED_TRACE(name);
        resetprogram();
        RunResult r = readobjectbytes(form(pntschunk(CUBE) + polschunk("SUBD", faces)));
        ASSERT_EQ(r.code, -1) << r.out;
        const Words w = polwords();
        size_t at = 0;
        for (; at < w.size(); at += w[at] + 2) {
            ASSERT_GE(w[at], 3u);
            for (uint32_t k = 1; k <= w[at]; k++)
                ASSERT_LT(w[at + k], uint32_t(pointcount()));
            EXPECT_EQ(w[at + w[at] + 1] & CAGEWORD, 0u);
        }
        EXPECT_EQ(at, w.size());
    }
}

}  // namespace
