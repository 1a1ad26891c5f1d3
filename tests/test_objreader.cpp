// test_objreader.cpp - the LightWave object reader: header, LWOB chunk walk, safe forms, the samples of every form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "core/subdivide.h"
#include "display/display.h"
#include "geometry/object.h"
#include "platform/headless/headless.h"
#include "raster/polys.h"
#include "tests/support/support.h"

namespace {

// Feeds the object reader byte streams, built in memory or taken from sample files, and checks
// what it leaves in the globals: pnts and pols with their byte sizes, and the working arrays.
// readbytes puts the bytes in a temporary file and runs readobject with its exit code and output
// captured; code -1 goes with an object that was read, 20 with one that was refused. The globals
// outlive a reading, so the tests call resetprogram before each one. Tables drive the chunk walk,
// the polygon records and the failing allocations; later tests damage samples, count their records
// and compare drawn depths.
const std::vector<float> TRI = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const std::vector<float> QUAD = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
// One record as the file holds it in 16-bit words: the point count 3, the point indices 0, 1, 2,
// then surface 1.
const std::vector<uint16_t> TRIPOLS = {3, 0, 1, 2, 1};
// The same record as the reader leaves it in pols, each word widened to 32 bits: 10 bytes in the
// file become 20.
const std::vector<uint32_t> TRIWORDS = {3, 0, 1, 2, 1};

std::vector<uint8_t> bytes(size_t n, uint8_t fill = 0x41)
{
    return std::vector<uint8_t>(n, fill);
}

// Starts a file that already has its header. A plain Lwob() has none, which is how walkcases
// builds bare chunks to damage and splice in with raw().
Lwob object()
{
    Lwob o;
    o.header();
    return o;
}

// Puts n chunks that the reader passes over in front of what follows, to reach the limit on the
// number of chunks walked.
Lwob unknownchunks(Lwob o, int n)
{
    for (int i = 0; i < n; i++)
        o.chunk("SURF", bytes(6));
    return o;
}

// One file and its expected outcome. pntssize and pols are compared when message is null; a
// refused file is judged by its exit code and output.
struct WalkCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;             // nullptr: read
    int32_t pntssize;
    std::vector<uint32_t> pols;
};

std::vector<WalkCase> walkcases()
{
    std::vector<uint8_t> odd = Lwob().polschunk(TRIPOLS).bytes;
    // The id takes bytes 0 to 3 and the big-endian count bytes 4 to 7, so byte 7 is the low byte.
    // 11 bytes hold five whole words and one left over.
    odd[7] = 11;                     // the POLS byte count, now odd: one byte more follows
    odd.push_back(0xEE);
    // Eleven floats are 44 bytes, which is three whole points (36 bytes) and 8 bytes of a fourth
    // that must be dropped.
    std::vector<uint8_t> cutpnts = Lwob().pntschunk({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5}).bytes;
    cutpnts[7] = 48;                 // says four points; the file ends 4 bytes early
    // The second record promises three indices but the data stops after two, so only the first
    // record may survive.
    std::vector<uint8_t> cutpols = Lwob().polschunk({3, 0, 1, 2, 1, 3, 0, 1}).bytes;
    cutpols[7] = 100;
    std::vector<uint8_t> hugepnts = Lwob().pntschunk(TRI).bytes;
    hugepnts[4] = hugepnts[5] = hugepnts[6] = hugepnts[7] = 0xFF;

    // The expected sizes follow from 12 bytes a point: 40 bytes of PNTS give 3 points, so 36.
    // Where a huge unknown count ends the walk, the QUAD after it must not be reached, or the size
    // would be 48. For the chunk limit, 99 unknown chunks and PNTS make POLS the 101st, and one
    // more unknown chunk pushes it out of reach.
    return {
        {"usual order", object().pntschunk(TRI).polschunk(TRIPOLS).done(), nullptr, 36, TRIWORDS},
        {"POLS before PNTS", object().polschunk(TRIPOLS).pntschunk(TRI).done(), nullptr, 36, TRIWORDS},
        {"unknown chunks passed over, odd ones without a pad byte",
         object().chunk("SRFS", {'D', 'e', 'f', 0}).pntschunk(TRI).chunk("XTRA", {1, 2, 3})
             .polschunk(TRIPOLS).chunk("SURF", bytes(20)).done(),
         nullptr, 36, TRIWORDS},
        {"a second PNTS replaces the first",
         object().pntschunk(TRI).polschunk(TRIPOLS).pntschunk(QUAD).done(), nullptr, 48, TRIWORDS},
        {"a second POLS replaces the first",
         object().polschunk({3, 0, 1, 2, 1}).pntschunk(TRI).polschunk({3, 2, 1, 0, 7}).done(),
         nullptr, 36, {3, 2, 1, 0, 7}},
        {"PNTS cut to whole points", object().chunk("PNTS", bytes(40, 0)).polschunk(TRIPOLS).done(),
         nullptr, 36, TRIWORDS},
        {"an odd POLS keeps its whole words and the next chunk follows at once",
         object().raw(odd).pntschunk(TRI).done(), nullptr, 36, TRIWORDS},
        {"PNTS running past the end keeps the whole points read",
         object().polschunk(TRIPOLS).raw(cutpnts).done(), nullptr, 36, TRIWORDS},
        {"POLS running past the end keeps the whole records read",
         object().pntschunk(TRI).raw(cutpols).done(), nullptr, 36, TRIWORDS},
        {"a huge PNTS count at the end reads what is there",
         object().polschunk(TRIPOLS).raw(hugepnts).done(), nullptr, 36, TRIWORDS},
        {"a huge unknown count ends the walk",
         object().pntschunk(TRI).polschunk(TRIPOLS).id("XXXX").be32(0xFFFFFFFF).pntschunk(QUAD).done(),
         nullptr, 36, TRIWORDS},
        {"POLS as the 101st chunk is read",
         unknownchunks(object(), 99).pntschunk(TRI).polschunk(TRIPOLS).done(), nullptr, 36, TRIWORDS},
        {"POLS as the 102nd chunk is never seen",
         unknownchunks(object(), 100).pntschunk(TRI).polschunk(TRIPOLS).done(),
         "nincs polygon az objektben!\n", 36, {}},
        {"an empty file", {}, "This is not a(n) LW object\n", 0, {}},
        {"shorter than the header", Lwob().id("FORM").be32(4).raw({'L', 'W', 'O'}).bytes,
         "This is not a(n) LW object\n", 0, {}},
        {"an IFF picture", Lwob().header("FORM", "ILBM").chunk("BMHD", bytes(20)).done(),
         "This is not a(n) LW object\n", 0, {}},
        {"not a FORM", Lwob().header("CAT ", "LWOB").pntschunk(TRI).polschunk(TRIPOLS).bytes,
         "This is not a(n) LW object\n", 0, {}},
        {"the header alone", object().done(), "nincs polygon az objektben!\n", 0, {}},
        {"a point cloud", object().pntschunk(TRI).done(), "nincs polygon az objektben!\n", 36, {}},
        {"polygons without points", object().polschunk(TRIPOLS).done(), "nincs polygon az objektben!\n", 0, {}},
        {"an empty PNTS", object().pntschunk({}).polschunk(TRIPOLS).done(), "nincs polygon az objektben!\n", 0, {}},
        {"an empty POLS", object().pntschunk(TRI).polschunk({}).done(), "nincs polygon az objektben!\n", 36, {}},
    };
}

TEST(ObjectReader, ChunkWalk)
{
    for (const WalkCase& c : walkcases()) {
        SCOPED_TRACE(c.name);
        resetprogram();
        RunResult r = readobjectbytes(c.file);
        if (c.message) {
            EXPECT_EQ(r.code, 20);
            EXPECT_EQ(r.out, c.message);
            continue;
        }
        EXPECT_EQ(r.code, -1) << r.out;
        EXPECT_EQ(pntssize, c.pntssize);
        EXPECT_EQ(polwords(), c.pols);
    }
}

// Records of four points' worth of POLS and what is left of them after reading.
struct RecordCase {
    const char* name;
    std::vector<uint16_t> in;
    std::vector<uint32_t> out;       // empty: the object is refused
};

// All are read against the four points of QUAD, so index 3 is the last valid one. A negative
// surface word means that a detail count follows: 0xFFFF is -1, stored as surface 1, and the next
// word says how many details belong to it. They are moved ahead of the parent. 0x8000 is -32768,
// whose positive value does not fit 16 bits, so 0x7FFF is expected. A detail's own negative
// surface is made positive too (0xFFFE gives 2), but no count is read after it.
const RecordCase RECORDCASES[] = {
    {"plain records stay as they are", {3, 0, 1, 2, 1, 4, 0, 1, 2, 3, 2}, {3, 0, 1, 2, 1, 4, 0, 1, 2, 3, 2}},
    {"fewer than three points", {2, 0, 1, 1, 0, 1, 1, 1, 5, 3, 0, 1, 2, 1}, {3, 0, 1, 2, 1}},
    {"an index at the point count", {3, 0, 1, 4, 1, 3, 1, 2, 3, 1}, {3, 1, 2, 3, 1}},
    {"a record past the end", {3, 0, 1, 2, 1, 4, 0, 1, 2}, {3, 0, 1, 2, 1}},
    {"a count running far past the end", {0xFFFF, 0, 1, 2}, {}},
    {"only bad records", {2, 0, 1, 1, 3, 0, 9, 2, 1}, {}},
    {"detail polygons go before their parent",
     {3, 0, 1, 3, 1, 4, 0, 1, 2, 3, 0xFFFF, 2, 3, 0, 1, 2, 2, 3, 1, 2, 3, 2, 3, 0, 2, 3, 1},
     {3, 0, 1, 3, 1, 3, 0, 1, 2, 2, 3, 1, 2, 3, 2, 4, 0, 1, 2, 3, 1, 3, 0, 2, 3, 1}},
    {"details of a dropped parent are kept", {3, 0, 1, 9, 0xFFFE, 1, 3, 0, 1, 2, 2}, {3, 0, 1, 2, 2}},
    {"a bad detail is dropped", {3, 0, 1, 2, 0xFFFF, 2, 2, 0, 1, 2, 3, 1, 2, 3, 2}, {3, 1, 2, 3, 2, 3, 0, 1, 2, 1}},
    {"fewer details than counted", {3, 0, 1, 2, 0xFFFF, 5, 3, 1, 2, 3, 2}, {3, 1, 2, 3, 2, 3, 0, 1, 2, 1}},
    {"a detail count missing at the end", {3, 0, 1, 2, 0xFFFF}, {3, 0, 1, 2, 1}},
    {"the most negative surface", {3, 0, 1, 2, 0x8000, 0}, {3, 0, 1, 2, 0x7FFF}},
    {"details have no details of their own",
     {3, 0, 1, 2, 0xFFFF, 1, 3, 1, 2, 3, 0xFFFE, 3, 0, 2, 3, 1},
     {3, 1, 2, 3, 2, 3, 0, 1, 2, 1, 3, 0, 2, 3, 1}},
};

TEST(ObjectReader, PolygonRecords)
{
    for (const RecordCase& c : RECORDCASES) {
        SCOPED_TRACE(c.name);
        resetprogram();
        RunResult r = readobjectbytes(object().pntschunk(QUAD).polschunk(c.in).done());
        if (c.out.empty()) {
            EXPECT_EQ(r.code, 20);
            EXPECT_EQ(r.out, "nincs polygon az objektben!\n");
            continue;
        }
        EXPECT_EQ(r.code, -1) << r.out;
        EXPECT_EQ(polwords(), c.out);
    }
}

// SRFS names the surfaces a record's surface word counts from 1: the table is the default
// surface, then those names; a later SRFS takes the place of an earlier one, and a word
// past the table names the default. An LWOB object is one layer of everything.
TEST(ObjectReader, SurfaceNamesAndTheOneLayer)
{
    const std::vector<uint8_t> srfs = {'R', 'e', 'd', 0, 'B', 'l', 'u', 'e', 0, 0, 'X'};
    const std::vector<uint16_t> words = {3, 0, 1, 2, 2, 3, 0, 2, 3, 7};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"no SRFS", object().pntschunk(QUAD).polschunk(words).done(), {"Default"}},
        {"names, the last without its 0", object().chunk("SRFS", srfs).pntschunk(QUAD).polschunk(words).done(),
         {"Default", "Red", "Blue", "X"}},
        {"a second SRFS", object().chunk("SRFS", srfs).pntschunk(QUAD).chunk("SRFS", {'H', 'u', 'l', 'l', 0, 0}).polschunk(words).done(),
         {"Default", "Hull"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetprogram();
        RunResult r = readobjectbytes(c.file);
        ASSERT_EQ(r.code, -1) << r.out;
        std::vector<std::string> got;
        for (int32_t k = 0; k < lwobj.surfacecount; k++)
            got.push_back(lwobj.surfaces[k].name);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(surfaceindex(lwobj, pols[4]), c.want.size() > 2 ? 2 : 0);
        EXPECT_EQ(surfaceindex(lwobj, pols[9]), 0);
        ASSERT_EQ(lwobj.layercount, 1);
        EXPECT_EQ(lwobj.layers[0].points, 4u);
        EXPECT_EQ(lwobj.layers[0].words, 10);
    }
}

TEST(ObjectReader, ValuesAreNative)
{
    resetprogram();
    const std::vector<float> xyz = {1.5f, -2.25f, 1e-3f, 65536.0f, -0.0f, 3.0e38f, 7, 8, 9};
    RunResult r = readobjectbytes(object().pntschunk(xyz).polschunk({3, 2, 1, 0, 0x1234}).done());
    ASSERT_EQ(r.code, -1) << r.out;
    ASSERT_EQ(pntssize, 36);
    EXPECT_EQ(std::memcmp(pnts, xyz.data(), 36), 0);
    EXPECT_EQ(polwords(), (std::vector<uint32_t>{3, 2, 1, 0, 0x1234}));
}

TEST(ObjectReader, WorkingArraysFollowThePointCount)
{
    resetprogram();
    std::vector<float> ten(30, 1.0f);
    RunResult r = readobjectbytes(object().pntschunk(ten).polschunk(TRIPOLS).done());
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(pntssize, 120);
    for (float* a : {lwopoints2, lwopoints3, lwonormals2, lwonormals3, lwofis})
        EXPECT_NE(a, nullptr);
    EXPECT_EQ(headless_live_blocks(), 7);
    EXPECT_EQ(headless_live_bytes(), size_t(120 + 20 + 4 * 120 + 40));     // POLS words widened
}

TEST(ObjectReader, ReplacedBlocksAreGivenBack)
{
    resetprogram();
    RunResult r = readobjectbytes(object().pntschunk(TRI).polschunk(TRIPOLS).pntschunk(QUAD)
                                .polschunk(TRIPOLS).pntschunk(TRI).done());
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(headless_live_blocks(), 7);
    EXPECT_EQ(headless_bad_frees(), 0);
}

TEST(ObjectReader, HugeCountAsksOnlyForWhatTheFileHolds)
{
    std::vector<uint8_t> huge = Lwob().pntschunk(TRI).bytes;
    huge[4] = 0xFF;                  // 0xFF000024 bytes, near 4 GiB; 36 are there
    resetprogram();
    RunResult r = readobjectbytes(object().polschunk(TRIPOLS).raw(huge).done());
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(pntssize, 36);
    EXPECT_LT(headless_live_bytes(), size_t(4096));
}

// nth is the allocation that fails, counted from 1 in the order the reader asks: PNTS, POLS, then
// the working arrays.
struct AllocCase {
    long nth;
    const char* message;
    long live;                       // blocks still held afterwards: pnts and pols stay
};

const AllocCase ALLOCCASES[] = {
    {1, "Couldn't allocate PNTS chunk memory\n", 0},
    {2, "Couldn't allocate POLS chunk memory\n", 1},
    {3, "Couldn't allocate *lwopoints2 memory\n", 2},
    {4, "Couldn't allocate *lwopoints3 memory\n", 2},
    {5, "Couldn't allocate *lwonormals2 memory\n", 2},
    {6, "Couldn't allocate *lwonormals3 memory\n", 2},
    {7, "Couldn't allocate *lwofis memory\n", 2},
};

TEST(ObjectReader, AllocationFailures)
{
    for (const AllocCase& c : ALLOCCASES) {
        SCOPED_TRACE(c.message);
        resetprogram();
        headless_fail_alloc_at(c.nth);
        RunResult r = readobjectbytes(object().pntschunk(TRI).polschunk(TRIPOLS).done());
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(headless_live_blocks(), c.live);
        for (float* a : {lwopoints2, lwopoints3, lwonormals2, lwonormals3, lwofis})
            EXPECT_EQ(a, nullptr);
    }
}

// Damaged copies of a sample (bytes overwritten, the file cut short): each is refused with a
// reader's message or leaves only records that every walk can take as they stand. The
// surface word of an LWOB record is never negative; an LWO2 one is a PTAG tag + 1.
TEST(ObjectReader, DamagedFilesLeaveOnlyWellFormedRecords)
{
    for (const auto& [sample, mostsurface] : {std::pair{"cube.lwo", 0x7FFFu}, std::pair{"chain.lwo", 0x10000u}}) {
        SCOPED_TRACE(sample);
        const std::vector<uint8_t> good = readfile(datafile(sample));
        ASSERT_GT(good.size(), 64u);
        const std::string refusals = "This is not a(n) LW object\nnincs polygon az objektben!\n";
        uint32_t seed = 12345;
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (int round = 0; round < 300; round++) {
            std::vector<uint8_t> file = good;
            for (int k = int(next() % 4); k >= 0; k--)
                file[next() % file.size()] = uint8_t(next() >> 24);
            if (round % 3 == 0)
                file.resize(next() % file.size());
            SCOPED_TRACE("round " + std::to_string(round));
            resetprogram();
            RunResult r = readobjectbytes(file);
            if (r.code != -1) {
                EXPECT_EQ(r.code, 20);
                EXPECT_NE(refusals.find(r.out), std::string::npos) << r.out;
                continue;
            }
            ASSERT_GT(pntssize, 0);
            ASSERT_EQ(pntssize % 12, 0);
            const uint32_t words = uint32_t(polssize) / 4, points = uint32_t(pntssize) / 12;
            uint32_t i = 0;
            while (i < words) {
                ASSERT_GE(pols[i], 3u);
                ASSERT_LT(i + pols[i] + 1, words);
                for (uint32_t k = 1; k <= pols[i]; k++)
                    ASSERT_LT(pols[i + k], points);
                ASSERT_LE(pols[i + pols[i] + 1], mostsurface);
                i += pols[i] + 2;
            }
            EXPECT_EQ(i, words);
        }
    }
}

// ---------------------------------------------------------------- the samples in data/

struct Sample {
    const char* file;
    int points;
    int polygons;                    // records after reading, detail polygons included
    int quads;
};

const Sample SAMPLES[] = {
    {"torus.lwo", 1152, 1152, 1152},
    {"sphere.lwo", 482, 512, 448},
    {"cube.lwo", 192, 27, 6},        // a die: six faces and their 21 pips
    {"knot.lwo", 2880, 5760, 0},
    {"chain.lwo", 720, 960, 480},    // LWO2: three rings, quads, a cage of quads, triangles
};

TEST(ObjectReader, SamplesLoadWhole)
{
    for (const Sample& s : SAMPLES) {
        SCOPED_TRACE(s.file);
        resetprogram();
        subdivlevel = 0;                // the chain's cage as read
        RunResult r = readobjectbytes(readfile(datafile(s.file)));
        ASSERT_EQ(r.code, -1) << r.out;
        EXPECT_EQ(pntssize, s.points * 12);
        int records = 0, quads = 0;
        for (int32_t i = 0; i < polssize / 4; i += pols[i] + 2) {
            records++;
            quads += pols[i] == 4;
        }
        EXPECT_EQ(records, s.polygons);
        EXPECT_EQ(quads, s.quads);
    }
}

// Mean depth of the drawn pixels. A zero in zbuf counts as undrawn and is left out, so the size of
// the object on the screen does not pull the mean down; with nothing drawn the result is 0.
double meandepth()
{
    double sum = 0.0;
    long n = 0;
    for (int32_t p = 0; p < width * height; p++)
        if (zbuf[p]) {
            sum += zbuf[p];
            n++;
        }
    return n ? sum / double(n) : 0.0;
}

// With the polygons not flipped, a closed object shows its outside: what is drawn lies on the
// near side, nearer on the whole than the inside that the flipped polygons show.
TEST(ObjectReader, SamplesShowTheirOutside)
{
    const int32_t turns[][2] = {{0, 0}, {100, 0}, {40, 70}};
    for (const Sample& s : SAMPLES) {
        for (const auto& t : turns) {
            SCOPED_TRACE(std::string(s.file) + " turned " + std::to_string(t[0]) + "," + std::to_string(t[1]));
            resetprogram();
            makebuffers(320, 256);
            mousex = t[0];
            mousey = t[1];
            std::string message;
            ASSERT_TRUE(loadobject(readfile(datafile(s.file)), &message)) << message;
            double depth[2];
            for (int f = 0; f < 2; f++) {
                flipped = f;
                // Without clearing, the nearer depths of the first drawing would stay and hide
                // those of the flipped one.
                std::fill(zbuf, zbuf + width * height, uint16_t(0));
                drawpolys_zlight();
                depth[f] = meandepth();
            }
            // 128 * 256 is 32768, the middle of the 16-bit depth range. Larger values are nearer,
            // so this also fails when nothing was drawn.
            EXPECT_GT(depth[0], 128.0 * 256.0);
            // The outside must be nearer by more than 2560 on average, a margin that small
            // rounding differences cannot make up.
            EXPECT_GT(depth[0], depth[1] + 10.0 * 256.0);
        }
    }
}

} // namespace
