// test_lwo2reader.cpp - LWO2 and LWO3 objects: layers, indices, POLS types, PTAG surfaces, IFF chunks, safe forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/commands.h"
#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/settings.h"
#include "core/subdivide.h"
#include "display/display.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "platform/headless/headless.h"
#include "tests/support/drawing.h"
#include "tests/support/geometry.h"
#include "tests/support/support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint32_t>;

Bytes& operator+=(Bytes& a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    return a += b;
}

Bytes u2(uint32_t v)
{
    return {uint8_t(v >> 8), uint8_t(v)};
}

Bytes u4(uint32_t v)
{
    return u2(v >> 16) + u2(v & 0xFFFF);
}

Bytes id(const char* four)
{
    return Bytes(four, four + 4);
}

// An index in the form the format asks for: two bytes below 0xFF00, else four.
Bytes vx(uint32_t v)
{
    return v < 0xFF00 ? u2(v) : u4(0xFF000000u | v);
}

// Four bytes whatever the index: a small one may be written long as well.
Bytes vxlong(uint32_t v)
{
    return u4(0xFF000000u | v);
}

Bytes floats(const std::vector<float>& xyz)
{
    Bytes b;
    for (float f : xyz) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        b += u4(u);
    }
    return b;
}

// The count word (its six flag bits as given) and the indices.
Bytes record(const std::vector<uint32_t>& index, uint32_t flags = 0)
{
    Bytes b = u2(uint32_t(index.size()) | flags);
    for (uint32_t v : index)
        b += vx(v);
    return b;
}

Bytes records(const std::vector<std::vector<uint32_t>>& all)
{
    Bytes b;
    for (const auto& r : all)
        b += record(r);
    return b;
}

// An IFF chunk: ID, length, data, and a pad byte after odd data.
Bytes chunk(const char* four, const Bytes& data)
{
    Bytes b = id(four) + u4(uint32_t(data.size())) + data;
    if (data.size() % 2)
        b.push_back(0);
    return b;
}

Bytes pntschunk(const std::vector<float>& xyz)
{
    return chunk("PNTS", floats(xyz));
}

Bytes polschunk(const char* type, const std::vector<std::vector<uint32_t>>& all)
{
    return chunk("POLS", id(type) + records(all));
}

Bytes face(const std::vector<std::vector<uint32_t>>& all)
{
    return polschunk("FACE", all);
}

// PTAG SURF (or another type): (record, tag) pairs.
Bytes ptag(const std::vector<std::pair<uint32_t, uint32_t>>& pairs, const char* type = "SURF")
{
    Bytes b = id(type);
    for (const auto& [rec, tag] : pairs)
        b += vx(rec) + u2(tag);
    return chunk("PTAG", b);
}

// LAYR: number, flags, pivot, name (with its pad to an even length).
Bytes layr(uint32_t number, uint32_t flags = 0, std::vector<float> pivot = {0, 0, 0})
{
    return chunk("LAYR", u2(number) + u2(flags) + floats(pivot) + Bytes{'L', 0});
}

Bytes form(const Bytes& body, const char* type = "LWO2")
{
    return id("FORM") + u4(uint32_t(body.size() + 4)) + id(type) + body;
}

std::vector<float> cloud(int n, float offset = 0.0f)
{
    std::vector<float> xyz;
    for (int k = 0; k < n; k++) {
        xyz.push_back(offset + float(k % 7));
        xyz.push_back(float((k * 3) % 11));
        xyz.push_back(float((k * 5) % 13) - offset);
    }
    return xyz;
}

// n points on one line: every fan of them has no area, so that the reader's records are
// kept word for word whatever their indices (a concave polygon would be cut).
std::vector<float> online(int n)
{
    std::vector<float> xyz;
    for (int k = 0; k < n; k++)
        xyz.insert(xyz.end(), {float(k % 7), float(2 * (k % 7)), float(3 * (k % 7))});
    return xyz;
}

const std::vector<float> TRI = cloud(3);
const std::vector<float> QUAD = cloud(4);

// The grid the reader found as it wrote the records is the list's: every point holds the
// first record start at or after its word, and the fan triangles of the records before it.
void expectgrid()
{
    ASSERT_TRUE(polsgridcurrent());
    const int64_t words = polswords();
    int64_t i = 0, tris = 0;
    for (int32_t c = 0; c <= polsgrid->cells; c++) {
        const int64_t word = std::min(words, c * polsgrid->cellwords);
        for (; i < word; i += int64_t(pols[i]) + 2)
            tris += pols[i] - 2;
        ASSERT_EQ(polsgrid->at[c], uint32_t(i)) << "point " << c;
        ASSERT_EQ(polsgrid->tris[c], uint32_t(tris)) << "point " << c;
    }
    EXPECT_EQ(i, words);
}

const char* const NOTLWO = "This is not a(n) LW object\n";
const char* const NOPOLYGON = "nincs polygon az objektben!\n";

struct Case {
    const char* name;
    Bytes file;
    int32_t points;                  // after reading
    Words pols;                      // empty: refused with `message`
    const char* message = NOPOLYGON;
};

Bytes cutlast(Bytes b, size_t n)
{
    b.resize(b.size() - n);
    return b;
}

// A FORM whose byte count says it ends after `body`; more follows in the file.
Bytes formthen(const Bytes& body, const Bytes& after)
{
    return form(body) + after;
}

std::vector<Case> cases()
{
    const Bytes layer0 = layr(0) + pntschunk(TRI) + face({{0, 1, 2}});
    Bytes hugeform = form(layer0);
    hugeform[4] = hugeform[5] = hugeform[6] = hugeform[7] = 0xFF;
    Bytes hugepnts = id("PNTS") + u4(0xFFFFFFF0u) + floats(QUAD) + Bytes{1, 2, 3};

    return {
        // ---- the header
        {"LWO2", form(layer0), 3, {3, 0, 1, 2, 1}},
        {"LWO3 reads as LWO2", form(layer0, "LWO3"), 3, {3, 0, 1, 2, 1}},
        {"another LWO generation", form(layer0, "LWO4"), 0, {}, NOTLWO},
        {"LWO2 shorter than its header", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'W', 'O'}, 0, {}, NOTLWO},
        {"an empty FORM LWO2", form({}), 0, {}},

        // ---- layers and index bases
        {"a second layer's indices count from its own points",
         form(layer0 + layr(1) + pntschunk(QUAD) + face({{3, 2, 1, 0}, {0, 1, 2}})), 7,
         {3, 0, 1, 2, 1, 4, 6, 5, 4, 3, 1, 3, 3, 4, 5, 1}},
        {"a hidden layer is taken out, the next one's indices move down; pivots and parents change nothing",
         form(layr(0, 1, {50, 50, 50}) + pntschunk(TRI) + face({{0, 1, 2}}) +
              chunk("LAYR", u2(1) + u2(0) + floats({1, 2, 3}) + Bytes{'C', 'h', 'i', 'l', 'd', 0} + u2(0)) +
              pntschunk(TRI) + face({{2, 1, 0}})),
         3, {3, 2, 1, 0, 1}},
        {"a shown layer's record that names a hidden layer's point goes with it",
         form(layr(0, 1) + pntschunk(TRI) + face({{0, 1, 2}}) + layr(1) + face({{2, 1, 0}}) + layr(2) + pntschunk(TRI) +
              face({{1, 2, 0}})),
         3, {3, 1, 2, 0, 1}},
        {"every polygon hidden", form(layr(0, 1) + pntschunk(QUAD) + face({{0, 1, 2}}) + layr(1) + pntschunk(TRI)), 0, {}},
        {"every point hidden", form(layr(0, 1) + pntschunk(TRI) + face({{0, 1, 2}})), 0, {}},
        {"points without a LAYR, and a layer of points alone",
         form(pntschunk(TRI) + face({{0, 1, 2}}) + layr(1) + pntschunk(QUAD)), 7, {3, 0, 1, 2, 1}},
        {"an index at the layer's point count is dropped, though an earlier layer has that many",
         form(layr(0) + pntschunk(QUAD) + layr(1) + pntschunk(TRI) + face({{0, 1, 3}, {2, 1, 0}})), 7, {3, 6, 5, 4, 1}},
        {"POLS before any PNTS gives no records",
         form(face({{0, 1, 2}}) + pntschunk(TRI) + face({{1, 2, 0}})), 3, {3, 1, 2, 0, 1}},
        {"POLS before PNTS and nothing after", form(face({{0, 1, 2}}) + pntschunk(TRI)), 3, {}},
        {"an empty PNTS leaves the next POLS no points", form(layer0 + pntschunk({}) + face({{0, 1, 2}})), 3,
         {3, 0, 1, 2, 1}},

        // ---- records
        {"the long index form for small indices",
         form(pntschunk(TRI) + chunk("POLS", id("FACE") + u2(3) + vxlong(0) + vx(1) + vxlong(2))), 3, {3, 0, 1, 2, 1}},
        {"a long index keeps all of its 24 bits",
         form(pntschunk(TRI) + chunk("POLS", id("FACE") + u2(3) + u4(0xFF010002) + vx(1) + vx(0) + record({0, 1, 2}))),
         3, {3, 0, 1, 2, 1}},
        {"the six flag bits of the count are masked off",
         form(pntschunk(QUAD) + chunk("POLS", id("FACE") + record({0, 1, 2}, 0xFC00) + record({0, 2, 3}, 0x0400))), 4,
         {3, 0, 1, 2, 1, 3, 0, 2, 3, 1}},
        {"a count of flags alone is a record of no points",
         form(pntschunk(TRI) + chunk("POLS", id("FACE") + u2(0x8000) + record({0, 1, 2}))), 3, {3, 0, 1, 2, 1}},
        {"fewer than three points are dropped",
         form(pntschunk(QUAD) + face({{0, 1}, {}, {2}, {0, 1, 2, 3}})), 4, {4, 0, 1, 2, 3, 1}},
        {"a record running past its chunk ends that chunk",
         form(pntschunk(QUAD) + chunk("POLS", id("FACE") + record({0, 1, 2}) + u2(3) + vx(1) + vx(2)) + face({{1, 2, 3}})),
         4, {3, 0, 1, 2, 1, 3, 1, 2, 3, 1}},
        {"a long index running past its chunk ends that chunk",
         form(pntschunk(QUAD) + chunk("POLS", id("FACE") + record({0, 1, 2}) + u2(3) + vx(1) + vx(2) + Bytes{0xFF, 0}) +
              face({{1, 2, 3}})),
         4, {3, 0, 1, 2, 1, 3, 1, 2, 3, 1}},

        // ---- POLS types
        {"FACE, PTCH and SUBD are drawn; CURV, MBAL, BONE and others are not",
         form(pntschunk(QUAD) + polschunk("CURV", {{0, 1, 2}}) + face({{0, 1, 2}}) + polschunk("MBAL", {{1, 2, 3}}) +
              polschunk("PTCH", {{0, 1, 2, 3}}) + polschunk("BONE", {{0, 1, 2}}) + polschunk("SUBD", {{3, 2, 1}}) +
              polschunk("XXXX", {{1, 2, 3}})),
         4, {3, 0, 1, 2, 1, 4, 0, 1, 2, 3, 1, 3, 3, 2, 1, 1}},
        {"a POLS too short for its type", form(pntschunk(TRI) + chunk("POLS", Bytes{'F', 'A'}) + face({{0, 1, 2}})), 3,
         {3, 0, 1, 2, 1}},

        // ---- surfaces
        {"PTAG SURF gives the surface word its tag plus one",
         form(chunk("TAGS", Bytes{'A', 0, 'B', 0}) + pntschunk(QUAD) + face({{0, 1, 2}, {0, 2, 3}, {1, 2, 3}}) +
              ptag({{2, 0}, {0, 7}, {1, 0xFFFF}})),
         4, {3, 0, 1, 2, 8, 3, 0, 2, 3, 0x10000, 3, 1, 2, 3, 1}},
        {"PTAG names records by their place in the chunk, dropped ones counted",
         form(pntschunk(QUAD) + face({{0, 1, 9}, {0, 1, 2}}) + ptag({{0, 4}, {1, 5}})), 4, {3, 0, 1, 2, 6}},
        {"PTAG of another type, past the records, or with a long record index",
         form(pntschunk(QUAD) + face({{0, 1, 2}, {0, 2, 3}}) + ptag({{0, 3}}, "PART") + ptag({{2, 3}, {9, 3}}) +
              chunk("PTAG", id("SURF") + vxlong(1) + u2(4))),
         4, {3, 0, 1, 2, 1, 3, 0, 2, 3, 5}},
        {"PTAG refers to the most recent POLS only",
         form(pntschunk(QUAD) + face({{0, 1, 2}}) + face({{0, 2, 3}}) + ptag({{0, 2}}) + polschunk("CURV", {{0, 1, 2}}) +
              ptag({{0, 6}})),
         4, {3, 0, 1, 2, 1, 3, 0, 2, 3, 3}},
        {"a PTAG before any POLS", form(pntschunk(TRI) + ptag({{0, 2}}) + face({{0, 1, 2}})), 3, {3, 0, 1, 2, 1}},
        {"the last tag of a record stands, a tag of 0 among them, in one PTAG or the next",
         form(pntschunk(QUAD) + face({{0, 1, 2}, {0, 2, 3}, {1, 2, 3}}) + ptag({{0, 0}, {0, 4}, {0, 0}, {1, 3}}) +
              ptag({{1, 0}, {2, 0}})),
         4, {3, 0, 1, 2, 1, 3, 0, 2, 3, 1, 3, 1, 2, 3, 1}},

        // ---- chunks
        {"odd chunk lengths have a pad byte",
         form(chunk("TEXT", Bytes{'h', 'i', 0}) + pntschunk(TRI) + chunk("POLS", id("FACE") + record({0, 1, 2}) + Bytes{7}) +
              chunk("DESC", Bytes{'x'}) + face({{2, 1, 0}})),
         3, {3, 0, 1, 2, 1, 3, 2, 1, 0, 1}},
        {"without its pad byte the chunks after are misread",
         form(pntschunk(TRI) + id("TEXT") + u4(3) + Bytes{'h', 'i', 0} + face({{0, 1, 2}})), 3, {}},
        {"the chunks LWO2 has besides are passed over",
         form(chunk("TAGS", Bytes{'D', 0}) + layr(0) + pntschunk(QUAD) + chunk("BBOX", floats({0, 0, 0, 1, 1, 1})) +
              chunk("VMAP", id("TXUV") + u2(2) + Bytes{'U', 'V', 0, 0} + vx(0) + floats({0, 0})) + face({{0, 1, 2}}) +
              chunk("VMAD", id("TXUV") + u2(2) + Bytes{'U', 'V', 0, 0} + vx(0) + vx(0) + floats({0, 0})) +
              chunk("SURF", Bytes{'D', 0, 0, 0} + id("COLR") + u2(14) + floats({1, 1, 1}) + u2(0)) +
              chunk("CLIP", u4(1) + id("STIL") + u2(4) + Bytes{'a', 0, 0, 0}) + chunk("ENVL", u2(1)) +
              chunk("DESC", Bytes{'d', 0}) + chunk("ICON", u2(0) + u2(0)) + chunk("VMPA", u4(0) + u4(0))),
         4, {3, 0, 1, 2, 1}},
        {"a nested FORM is passed over whole, chunks inside it too",
         form(pntschunk(QUAD) + chunk("FORM", id("SURF") + pntschunk(TRI) + face({{0, 1, 2}})) + face({{1, 2, 3}}), "LWO3"), 4,
         {3, 1, 2, 3, 1}},
        {"nothing after the end of the FORM is read",
         formthen(layer0, layr(1) + pntschunk(QUAD) + face({{0, 1, 2}})), 3, {3, 0, 1, 2, 1}},
        {"a chunk running past the end of the FORM is cut there",
         formthen(pntschunk(QUAD) + id("POLS") + u4(100) + id("FACE") + record({0, 1, 2}), record({1, 2, 3})), 4,
         {3, 0, 1, 2, 1}},
        {"a FORM byte count past the end of the file", hugeform, 3, {3, 0, 1, 2, 1}},
        {"no chunk-count limit",
         [] {
             Bytes body;
             for (int i = 0; i < 300; i++)
                 body += chunk("JUNK", Bytes{uint8_t(i)});
             return form(body + layr(0) + pntschunk(TRI) + face({{0, 1, 2}}));
         }(),
         3, {3, 0, 1, 2, 1}},

        // ---- truncation
        {"a PNTS cut short keeps its whole points",
         cutlast(form(layer0 + layr(1) + pntschunk(QUAD)), 5), 6, {3, 0, 1, 2, 1}},
        {"a POLS cut short keeps its whole records",
         cutlast(form(pntschunk(QUAD) + face({{0, 1, 2}, {1, 2, 3}, {0, 2, 3}})), 3), 4, {3, 0, 1, 2, 1, 3, 1, 2, 3, 1}},
        {"a chunk header cut short", cutlast(form(layer0 + pntschunk(QUAD)), 52), 3, {3, 0, 1, 2, 1}},
        {"a huge PNTS length at the end reads what is there", form(layer0 + hugepnts), 7, {3, 0, 1, 2, 1}},
        {"a huge unknown length ends the walk",
         form(layer0 + id("XXXX") + u4(0xFFFFFFFFu) + face({{2, 1, 0}})), 3, {3, 0, 1, 2, 1}},
    };
}

TEST(Lwo2Reader, Chunks)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        resetprogram();
        subdivlevel = 0;                // the cages' records as read
        RunResult r = readobjectbytes(c.file);
        if (c.pols.empty()) {
            EXPECT_EQ(r.code, 20);
            EXPECT_EQ(r.out, c.message);
            continue;
        }
        ASSERT_EQ(r.code, -1) << r.out;
        EXPECT_EQ(pntssize, c.points * 12);
        EXPECT_EQ(polwords(), c.pols);
        expectgrid();
    }
}

// The points of every layer, one after the other in file order, as the file stores them.
TEST(Lwo2Reader, PointsOfEveryLayerAsStored)
{
    resetprogram();
    const std::vector<float> a = {1.5f, -2.25f, 1e-3f, 65536.0f, -0.0f, 3.0e38f, 7, 8, 9};
    const std::vector<float> b = {-1, -2, -3, 0.5f, 0.25f, 0.125f, 4, 5, 6};
    RunResult r = readobjectbytes(form(layr(0, 0, {9, 9, 9}) + pntschunk(a) + face({{0, 1, 2}}) + layr(1) + pntschunk(b)));
    ASSERT_EQ(r.code, -1) << r.out;
    std::vector<float> both = a;
    both.insert(both.end(), b.begin(), b.end());
    ASSERT_EQ(pntssize, 72);
    EXPECT_EQ(std::memcmp(pnts, both.data(), 72), 0);
}

// ---------------------------------------------------------------- layers and surfaces

// S0 strings, each with its pad byte where the length with its 0 is odd.
Bytes names(const std::vector<std::string>& all)
{
    Bytes b;
    for (const std::string& n : all) {
        b.insert(b.end(), n.begin(), n.end());
        b.push_back(0);
        if (b.size() % 2)
            b.push_back(0);
    }
    return b;
}

Bytes namedlayr(uint32_t number, uint32_t flags, const std::string& name, int parent = -1)
{
    Bytes b = u2(number) + u2(flags) + floats({1, 2, 3}) + names({name});
    if (parent >= 0)
        b += u2(uint32_t(parent));
    return chunk("LAYR", b);
}

std::vector<std::string> surfacenames()
{
    std::vector<std::string> all;
    for (int32_t k = 0; k < lwobj.surfacecount; k++)
        all.push_back(lwobj.surfaces[k].name);
    return all;
}

struct LayerWant {
    int32_t number;
    uint32_t flags;
    int32_t parent;
    const char* name;
    uint32_t firstpoint, points;
    int64_t firstword, words;
};

void expectlayers(const std::vector<LayerWant>& want)
{
    ASSERT_EQ(lwobj.layercount, int32_t(want.size()));
    for (size_t k = 0; k < want.size(); k++) {
        SCOPED_TRACE("layer " + std::to_string(k));
        const lwlayer& l = lwobj.layers[k];
        EXPECT_EQ(l.number, want[k].number);
        EXPECT_EQ(l.flags, want[k].flags);
        EXPECT_EQ(l.parent, want[k].parent);
        EXPECT_STREQ(l.name, want[k].name);
        EXPECT_EQ(l.firstpoint, want[k].firstpoint);
        EXPECT_EQ(l.points, want[k].points);
        EXPECT_EQ(l.firstword, want[k].firstword);
        EXPECT_EQ(l.words, want[k].words);
    }
}

// Each LAYR starts a layer that holds the points and records after it; their names, flags
// and parents are kept as the file gives them, and points before any LAYR make a layer of
// their own. A hidden layer keeps its entry, with no points and no words where its own stood.
TEST(Lwo2Reader, LayersHoldTheirPointsAndRecords)
{
    resetprogram();
    RunResult r = readobjectbytes(form(namedlayr(3, 1, "hull") + pntschunk(QUAD) + face({{0, 1, 2}, {0, 2, 3}}) +
                                 namedlayr(7, 0, "mast", 3) + pntschunk(TRI) + face({{0, 1, 2}}) +
                                 namedlayr(9, 0, "flag")));
    ASSERT_EQ(r.code, -1) << r.out;
    expectlayers({{3, 1, -1, "hull", 0, 0, 0, 0}, {7, 0, 3, "mast", 0, 3, 0, 5}, {9, 0, -1, "flag", 3, 0, 5, 0}});

    resetprogram();
    r = readobjectbytes(form(pntschunk(TRI) + face({{0, 1, 2}}) + namedlayr(1, 0, "second") + pntschunk(TRI) + face({{0, 1, 2}})));
    ASSERT_EQ(r.code, -1) << r.out;
    expectlayers({{0, 0, -1, "", 0, 3, 0, 5}, {1, 0, -1, "second", 3, 3, 5, 5}});

    // Cut short: a number alone, then a name that runs to the end of its chunk.
    resetprogram();
    Bytes open = u2(5) + u2(1) + floats({0, 0, 0}) + Bytes{'e', 'n', 'd', 'l', 'e', 's', 's', 'x'};
    r = readobjectbytes(form(chunk("LAYR", u2(4)) + pntschunk(TRI) + face({{0, 1, 2}}) + chunk("LAYR", open) + pntschunk(TRI) +
                       face({{0, 1, 2}})));
    ASSERT_EQ(r.code, -1) << r.out;
    expectlayers({{4, 0, -1, "", 0, 3, 0, 5}, {5, 1, -1, "endlessx", 3, 0, 5, 0}});
}

// The surface table is the default surface, then the TAGS names in order, so that a
// record's surface word (its tag + 1) is its index there; a word past the table names the
// default surface.
TEST(Lwo2Reader, TagsMakeTheSurfaceTable)
{
    struct Case {
        const char* name;
        Bytes tags;
        std::vector<std::string> want;
    };
    Bytes unended = names({"Red", "Blue"});
    unended.insert(unended.end(), {'G', 'r', 'e', 'e', 'n'});
    const Case cases[] = {
        {"no TAGS", {}, {"Default"}},
        {"names of both pad forms", chunk("TAGS", names({"Red", "Blue", "", "Hull plate"})), {"Default", "Red", "Blue", "", "Hull plate"}},
        {"the last name without its 0", chunk("TAGS", unended), {"Default", "Red", "Blue", "Green"}},
        {"two TAGS chunks", chunk("TAGS", names({"A"})) + chunk("TAGS", names({"B", "C"})), {"Default", "A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetprogram();
        RunResult r = readobjectbytes(form(c.tags + layr(0) + pntschunk(QUAD) + face({{0, 1, 2}, {0, 2, 3}}) + ptag({{1, 2}})));
        ASSERT_EQ(r.code, -1) << r.out;
        EXPECT_EQ(surfacenames(), c.want);
        EXPECT_EQ(surfaceindex(lwobj, pols[4]), c.want.size() > 1 ? 1 : 0);
        EXPECT_EQ(surfaceindex(lwobj, pols[9]), c.want.size() > 3 ? 3 : 0);
    }

    // A hundred thousand tags, of which a U2 tag reaches the first 65536.
    std::vector<std::string> many;
    for (int k = 0; k < 100000; k++)
        many.push_back("s" + std::to_string(k));
    resetprogram();
    RunResult r = readobjectbytes(form(chunk("TAGS", names(many)) + layr(0) + pntschunk(TRI) + face({{0, 1, 2}}) + ptag({{0, 65535}})));
    ASSERT_EQ(r.code, -1) << r.out;
    ASSERT_EQ(lwobj.surfacecount, 100001);
    EXPECT_STREQ(lwobj.surfaces[surfaceindex(lwobj, pols[4])].name, "s65535");
}

// Indices past 16 bits, whether a later layer's base or a 4-byte VX brings them there, are
// kept as long as they name a point of their layer.
TEST(Lwo2Reader, IndicesPastSixteenBits)
{
    const int first = 65536 - 3;
    resetprogram();
    RunResult r = readobjectbytes(form(layr(0) + pntschunk(cloud(first)) + face({{0, 1, 2}}) + layr(1) + pntschunk(cloud(4, 0.5f)) +
                                 face({{0, 1, 2}, {1, 2, 3}, {3, 0, 4}})));
    ASSERT_EQ(r.code, -1) << r.out;
    const uint32_t p = uint32_t(first);
    EXPECT_EQ(polwords(), (Words{3, 0, 1, 2, 1, 3, p, p + 1, p + 2, 1, 3, p + 1, p + 2, p + 3, 1}));

    const uint32_t points = 70000;
    resetprogram();
    r = readobjectbytes(form(pntschunk(cloud(int(points))) +
                       face({{0xFF00, 1, 2}, {65535, 65536, points - 1}, {points, 1, 2}, {3, 2, points + 3}})));
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(pntssize, int32_t(points) * 12);
    EXPECT_EQ(polwords(), (Words{3, 0xFF00, 1, 2, 1, 3, 65535, 65536, points - 1, 1}));
}

// Records of every size a count allows, more of them than the reader's buffer holds, with
// long and short indices mixed and many records dropped; then their surfaces, tagged in record
// order and backwards: every kept record comes out whole and in order, with its own tag.
TEST(Lwo2Reader, ManyRecordsAcrossReads)
{
    const int points = 70000;
    Bytes recs;
    Words want;
    std::vector<std::pair<uint32_t, uint32_t>> tags;
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    size_t count = 0;
    while (recs.size() < (size_t(5) << 20)) {
        const uint32_t n = 3 + next() % (count % 50 == 0 ? 1021 : 6);
        std::vector<uint32_t> index;
        for (uint32_t k = 0; k < n; k++)
            index.push_back(next() % (k == 0 && count % 3 == 0 ? 2 * uint32_t(points) : uint32_t(points)));
        recs += record(index);
        const uint32_t tag = uint32_t(count % 7919);
        tags.push_back({uint32_t(count), tag});
        count++;
        if (index[0] >= uint32_t(points))
            continue;
        want.push_back(n);
        want.insert(want.end(), index.begin(), index.end());
        want.push_back(tag + 1);
    }
    const Bytes body = pntschunk(online(points)) + chunk("POLS", id("SUBD") + recs);
    for (bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "tags backwards" : "tags in order");
        if (backwards)
            std::reverse(tags.begin(), tags.end());
        resetprogram();
        subdivlevel = 0;                // the cages' records as read
        RunResult r = readobjectbytes(form(body + ptag(tags)));
        ASSERT_EQ(r.code, -1) << r.out;
        EXPECT_EQ(polwords(), want);
        ASSERT_GT(polsgrid->cells, 1000);
        expectgrid();
    }
}

// Long runs of records are decoded side by side on the worker threads, each part from a
// guessed start checked where it meets the part before, and long runs of tags of 0 are only
// walked. On any number of threads the words and the grid are those of one thread, and what
// is out of the ordinary (a record dropped or too short, a file cut in the middle of a
// record, a tag other than 0 after many of 0) comes out as it does on one.
TEST(Lwo2Reader, RecordsSideBySideAsOneAfterTheOther)
{
    const uint32_t points = 70000;
    enum Odd { NONE, DROPPED, TWOPOINTS, CUT };
    // Tags 0, 1, 2 in turn; all 0; or all 0 and then, at the end, records 7 and 8 tagged 4
    // and record 7 tagged 0 again.
    enum Tags { CYCLE, ZEROS, LATE };
    struct Run {
        const char* name;
        uint32_t most;               // points a record has: 3 + (0 .. most - 1)
        bool longform;               // small indices written long now and then
        Odd odd;
        Tags tags;
    };
    const Run runs[] = {
        {"triangles of short indices", 1, false, NONE, ZEROS},
        {"records of every size, long and short indices", 1021, true, NONE, CYCLE},
        {"a record dropped deep in", 6, true, DROPPED, LATE},
        {"a record of two points deep in", 6, false, TWOPOINTS, CYCLE},
        {"the file cut in the middle of a record", 6, true, CUT, CYCLE},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        uint32_t seed = 7;
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        Bytes recs;
        Words want;
        size_t lastrecord = 0;
        std::vector<std::pair<uint32_t, uint32_t>> tags;
        // The records are written in place: millions of small vectors would make the test slow.
        auto put2 = [&recs](uint32_t v) {
            recs.push_back(uint8_t(v >> 8));
            recs.push_back(uint8_t(v));
        };
        for (size_t count = 0; recs.size() < (size_t(5) << 20); count++) {
            const uint32_t n = 3 + next() % (count % 40 == 0 ? run.most : std::min(run.most, 6u));
            std::vector<uint32_t> index;
            for (uint32_t k = 0; k < n; k++)
                index.push_back(next() % points);
            const bool odd = count == 300001;
            if (odd && run.odd == DROPPED)
                index[1] = points;
            if (odd && run.odd == TWOPOINTS)
                index.resize(2);
            put2(uint32_t(index.size()));
            for (uint32_t v : index) {
                if (v >= 0xFF00 || (run.longform && next() % 5 == 0)) {
                    put2(0xFF00 | v >> 16);
                    put2(v & 0xFFFF);
                } else {
                    put2(v);
                }
            }
            const uint32_t tag = run.tags == CYCLE ? uint32_t(count % 3) : 0;
            tags.push_back({uint32_t(count), tag});
            if (odd && run.odd != NONE && run.odd != CUT)
                continue;
            lastrecord = want.size();
            want.push_back(n);
            want.insert(want.end(), index.begin(), index.end());
            want.push_back(run.odd == CUT ? 1 : run.tags == LATE && count == 8 ? 5 : tag + 1);
        }
        if (run.tags == LATE)
            tags.insert(tags.end(), {{7, 4}, {8, 4}, {7, 0}});
        const Bytes body = pntschunk(online(int(points))) + chunk("POLS", id("FACE") + recs);
        Bytes file = form(body + ptag(tags));
        if (run.odd == CUT) {
            // Into the last record, with no tags after: that record is lost.
            file = cutlast(form(body), 3);
            want.resize(lastrecord);
        }
        KeepPlatform keep;
        for (int threads : {1, 3, 16}) {
            SCOPED_TRACE(threads);
            platform_setthreads(threads);
            resetprogram();
            RunResult r = readobjectbytes(file);
            ASSERT_EQ(r.code, -1) << r.out;
            ASSERT_EQ(polwords(), want);
            expectgrid();
        }
    }
}

// ---------------------------------------------------------------- memory

TEST(Lwo2Reader, ManyLayersTakeOneBlockEach)
{
    Bytes body;
    for (int l = 0; l < 50; l++)
        body += layr(uint32_t(l)) + pntschunk(QUAD) + face({{0, 1, 2}, {0, 2, 3}});
    resetprogram();
    RunResult r = readobjectbytes(form(body));
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(pntssize, 50 * 48);
    EXPECT_EQ(polssize, 50 * 10 * 4);
    EXPECT_EQ(pols[50 * 10 - 3], 49u * 4 + 2);       // the last record's second index
    EXPECT_EQ(headless_alloc_count(), 7);        // pnts, pols and the five working arrays
    EXPECT_EQ(headless_live_blocks(), 7);
}

TEST(Lwo2Reader, HugeLengthsAskOnlyForWhatTheFileHolds)
{
    Bytes file = form(layr(0) + pntschunk(TRI) + face({{0, 1, 2}})) + id("PNTS") + u4(0xFFFFFF00u) + floats(QUAD) +
                 id("POLS") + u4(0xFFFFFF00u) + id("FACE");
    file[4] = file[5] = file[6] = file[7] = 0xFF;
    resetprogram();
    RunResult r = readobjectbytes(file);
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_LT(headless_live_bytes(), size_t(8192));
}

struct AllocCase {
    long nth;
    const char* message;
};

const AllocCase ALLOCCASES[] = {
    {1, "Couldn't allocate PNTS chunk memory\n"},
    {2, "Couldn't allocate POLS chunk memory\n"},
    {3, "Couldn't allocate *lwopoints2 memory\n"},
    {7, "Couldn't allocate *lwofis memory\n"},
};

TEST(Lwo2Reader, AllocationFailures)
{
    for (const AllocCase& c : ALLOCCASES) {
        SCOPED_TRACE(c.message);
        resetprogram();
        headless_fail_alloc_at(c.nth);
        RunResult r = readobjectbytes(form(layr(0) + pntschunk(TRI) + face({{0, 1, 2}}) + layr(1) + pntschunk(QUAD) + face({{0, 1, 2}})));
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(headless_live_blocks(), std::min(c.nth - 1, 2L));
    }
}

// ---------------------------------------------------------------- the same object in both forms

// The points as they stand in pnts before preparation and the records in pols, as an LWOB
// file, or as an LWO2 or LWO3 file of one layer whose PTAG gives the same surface words.
Bytes lwobof()
{
    const std::vector<float> xyz(pnts, pnts + pntssize / 4);
    std::vector<uint16_t> words(pols, pols + polssize / 4);
    Lwob o;
    return o.header().pntschunk(xyz).polschunk(words).done();
}

Bytes lwo2of(const char* type)
{
    const std::vector<float> xyz(pnts, pnts + pntssize / 4);
    Bytes recs;
    std::vector<std::pair<uint32_t, uint32_t>> tags;
    uint32_t n = 0;
    for (int32_t i = 0; i < polssize / 4; i += int32_t(pols[i]) + 2, n++) {
        recs += record(Words(pols + i + 1, pols + i + 1 + pols[i]));
        tags.push_back({n, pols[i + pols[i] + 1] - 1});
    }
    return form(layr(0) + pntschunk(xyz) + chunk("POLS", id("FACE") + recs) + ptag(tags), type);
}

// Every style with the dots on and off and every clear style, from one start: each picture.
std::vector<uint8_t> frames(const Bytes& file)
{
    resetprogram();
    makebuffers(160, 128);
    maketexture();
    std::string message;
    EXPECT_TRUE(loadobject(file, &message)) << message;
    std::vector<uint8_t> all;
    for (int style = 0; style < FRAMEFUNCS; style++)
        for (int pass = 0; pass < 4; pass++) {
            objstyle = style;
            clearstyle = pass;
            dots = pass % 2;
            mousex = 40 * pass + 7 * style;
            mousey = 25 * style;
            renderframe();
            all.insert(all.end(), chunkybuf1, chunkybuf1 + width * height);
            swapbuffers();
        }
    return all;
}

TEST(Lwo2Reader, BothFormsDrawTheSameFrames)
{
    for (const char* sample : {"torus.lwo", "sphere.lwo", "cube.lwo", "knot.lwo", "chain.lwo"}) {
        SCOPED_TRACE(sample);
        const Bytes file = readfile(datafile(sample));
        resetprogram();
        ASSERT_EQ(readobjectbytes(file).code, -1);
        const Words records = polwords();
        std::vector<Bytes> forms = {file};
        if (std::string(sample) == "chain.lwo")
            forms.push_back(lwobof());
        else
            forms = {file, lwo2of("LWO2"), lwo2of("LWO3")};

        const std::vector<uint8_t> want = frames(file);
        EXPECT_NE(std::count(want.begin(), want.end(), 0), std::ptrdiff_t(want.size()));
        for (size_t f = 1; f < forms.size(); f++) {
            SCOPED_TRACE("form " + std::to_string(f));
            resetprogram();
            ASSERT_EQ(readobjectbytes(forms[f]).code, -1);
            EXPECT_EQ(polwords(), records);
            EXPECT_TRUE(frames(forms[f]) == want);
        }
    }
}

// A hidden layer is not drawn, in any style, and its points are neither dots nor in the
// bounds that centre and scale the object (they lie far off): the frames are those of the
// file without it, wherever it stands and whether its records name its own points or the
// points of the shown layer before it.
TEST(Lwo2Reader, HiddenLayersAreNotDrawn)
{
    const Bytes shown = layr(0) + pntschunk(QUAD) + face({{0, 1, 2}, {3, 2, 1}});
    const Bytes also = layr(2) + pntschunk(TRI) + face({{0, 1, 2}});
    const Bytes far = layr(1, 1) + pntschunk(cloud(5, 40.0f)) + face({{0, 1, 2}, {2, 3, 4}});
    const Bytes borrowing = layr(1, 1) + face({{0, 1, 2}});
    const std::vector<uint8_t> want = frames(form(shown + also));
    const Words records = polwords();
    const std::vector<float> points(pnts, pnts + pntssize / 4);
    struct Hidden {
        const char* name;
        Bytes file;
    };
    const Hidden cases[] = {
        {"between", form(shown + far + also)},
        {"first", form(far + shown + also)},
        {"last, and twice", form(shown + also + far + far)},
        {"its records of the shown layer's points", form(shown + borrowing + also)},
    };
    for (const Hidden& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(frames(c.file) == want);
        EXPECT_EQ(polwords(), records);
        EXPECT_EQ(std::vector<float>(pnts, pnts + pntssize / 4), points);
    }

    // The layers keep their entries; a hidden one has no points and no words, where its own stood.
    resetprogram();
    ASSERT_EQ(readobjectbytes(form(shown + far + also)).code, -1);
    expectlayers({{0, 0, -1, "L", 0, 4, 0, 10}, {1, 1, -1, "L", 4, 0, 10, 0}, {2, 0, -1, "L", 4, 3, 10, 5}});
    expectgrid();
}

// A concave polygon's triangles take more words than it did: the layers after it move on.
TEST(Lwo2Reader, LayersAfterACutPolygonMoveOn)
{
    const std::vector<float> c = {0, 0, 0, 3, 0, 0, 3, 1, 0, 1, 1, 0, 1, 2, 0, 3, 2, 0, 3, 3, 0, 0, 3, 0};
    resetprogram();
    RunResult r = readobjectbytes(form(layr(0) + pntschunk(TRI) + face({{0, 1, 2}}) + layr(1) + pntschunk(c) +
                                 face({{0, 1, 2, 3, 4, 5, 6, 7}}) + layr(2) + pntschunk(TRI) + face({{0, 1, 2}})));
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(polssize / 4, 5 + 6 * 5 + 5);
    expectlayers({{0, 0, -1, "L", 0, 3, 0, 5}, {1, 0, -1, "L", 3, 8, 5, 30}, {2, 0, -1, "L", 11, 3, 35, 5}});
    expectgrid();
}

// The chain: three layers, quads, a cage of quads and triangles, its own surface each.
TEST(Lwo2Reader, ChainSample)
{
    resetprogram();
    subdivlevel = 0;                // the cages' records as read
    RunResult r = readobjectbytes(readfile(datafile("chain.lwo")));
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(pntssize, 3 * 240 * 12);
    int counts[3][2] = {};           // per layer: quads, triangles
    for (int32_t i = 0; i < polssize / 4; i += int32_t(pols[i]) + 2) {
        const uint32_t layer = pols[i + 1] / 240, surface = pols[i + pols[i] + 1];
        EXPECT_EQ(surface, layer + 1);
        for (uint32_t k = 1; k <= pols[i]; k++)
            EXPECT_EQ(pols[i + k] / 240, layer);
        counts[layer][pols[i] == 3]++;
    }
    EXPECT_EQ(counts[0][0], 240);
    EXPECT_EQ(counts[1][0], 240);
    EXPECT_EQ(counts[2][1], 480);
}

} // namespace
