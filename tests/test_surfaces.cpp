// test_surfaces.cpp - the surfaces' properties of LWOB, LWO2 and LWO3 files: colours, values, defaults, damaged data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/lwobject.h"
#include "core/objreader.h"
#include "tests/support/iffbytes.h"
#include "tests/support/support.h"

namespace {

using namespace iff;

// The cube's eight corners and six quads, one surface each.
const std::vector<float> CORNERS = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
const std::vector<std::vector<uint32_t>> FACES = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
const char* const NAMES[6] = {"Red", "Green", "Blue", "Yellow", "Cyan", "Magenta"};
const uint8_t RGB[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

Bytes lwobfile(const Bytes& surfs, const Bytes& srfs)
{
    Bytes pols;
    for (size_t f = 0; f < FACES.size(); f++) {
        pols += u2(4);
        for (uint32_t v : FACES[f])
            pols += u2(v);
        pols += u2(uint32_t(f + 1));
    }
    const Bytes body = id("LWOB") + chunk("SRFS", srfs) + chunk("PNTS", points(CORNERS)) + chunk("POLS", pols) + surfs;
    return id("FORM") + u4(uint32_t(body.size())) + body;
}

Bytes lwo2file(const Bytes& surfs, const char* type = "LWO2")
{
    Bytes tags, pols = id("FACE"), ptag = id("SURF");
    for (const char* n : NAMES)
        tags += s0(n);
    for (size_t f = 0; f < FACES.size(); f++) {
        pols += u2(4);
        for (uint32_t v : FACES[f])
            pols += u2(v);
        ptag += u2(uint32_t(f)) + u2(uint32_t(f));
    }
    const Bytes body = id(type) + chunk("TAGS", tags) + chunk("LAYR", u2(0) + u2(0) + points({0, 0, 0}) + s0("")) +
                       chunk("PNTS", points(CORNERS)) + chunk("POLS", pols) + chunk("PTAG", ptag) + surfs;
    return id("FORM") + u4(uint32_t(body.size())) + body;
}

// An LWO3 node graph with one Standard material whose inputs are given: three numbers a colour.
Bytes lwo3nodes(const std::vector<std::pair<std::string, std::vector<double>>>& inputs, const char* kind = "Standard")
{
    Bytes adat;
    for (const auto& [name, v] : inputs) {
        Bytes numbers = u4(uint32_t(v.size()));
        for (double d : v)
            numbers += f8(d);
        const Bytes value = form("VALU", chunk("    ", s0(v.size() == 3 ? "vparam3" : "vparam")) +
                                             form("VALU", chunk("    ", numbers)));
        adat += form("ENTR", chunk("NAME", s0(name)) + chunk("FLAG", u4(0)) + value);
    }
    const Bytes node = chunk("NSRV", s0(kind)) +
                       form("NTAG", form("NDTA", form("SATR", form("META", form("ADAT", adat)))));
    return form("NODS", form("NNDS", node));
}

Bytes lwo3surf(const std::string& name, const Bytes& body)
{
    return form("SURF", chunk("    ", s0(name) + s0("")) + body);
}

void readbytes(const Bytes& file)
{
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    RunResult r = runcaptured([&] { readobject(f); });
    ASSERT_EQ(r.code, -1) << r.out;
}

const lwsurface& surfacenamed(const char* name)
{
    for (int32_t k = 1; k < lwobj.surfacecount; k++)
        if (std::strcmp(lwobj.surfaces[k].name, name) == 0)
            return lwobj.surfaces[k];
    static const lwsurface none = defaultsurface("none");
    ADD_FAILURE() << "no surface " << name;
    return none;
}

// Each face's record names the surface of its colour.
void expectsixcolours()
{
    ASSERT_EQ(lwobj.surfacecount, 7);
    int64_t at = 0;
    for (int f = 0; f < 6; f++) {
        const lwsurface& s = lwobj.surfaces[surfaceindex(lwobj, pols[at + 5])];
        EXPECT_STREQ(s.name, NAMES[f]);
        EXPECT_TRUE(s.described);
        for (int c = 0; c < 3; c++)
            EXPECT_FLOAT_EQ(s.colour[c], RGB[f][c] / 255.0f) << NAMES[f] << " channel " << c;
        at += 6;
    }
}

TEST(Surfaces, ACubeOfSixColoursInEveryGeneration)
{
    Bytes lwob, lwo2, lwo3, srfs;
    for (int f = 0; f < 6; f++) {
        srfs += s0(NAMES[f]);
        lwob += chunk("SURF", s0(NAMES[f]) + sub("COLR", {RGB[f][0], RGB[f][1], RGB[f][2], 0}));
        lwo2 += chunk("SURF", s0(NAMES[f]) + s0("") +
                                  sub("COLR", f4(RGB[f][0] / 255.0f) + f4(RGB[f][1] / 255.0f) + f4(RGB[f][2] / 255.0f) + u2(0)));
        lwo3 += lwo3surf(NAMES[f], lwo3nodes({{"Color", {RGB[f][0] / 255.0, RGB[f][1] / 255.0, RGB[f][2] / 255.0}}}));
    }
    resetprogram();
    readbytes(lwobfile(lwob, srfs));
    expectsixcolours();
    resetprogram();
    readbytes(lwo2file(lwo2));
    expectsixcolours();
    resetprogram();
    readbytes(lwo2file(lwo3, "LWO3"));
    expectsixcolours();
}

// What a surface says, and LightWave's defaults for what it leaves out.
TEST(Surfaces, ValuesAndDefaults)
{
    const float pi = std::numbers::pi_v<float>;
    struct Case {
        const char* name;
        Bytes file;
        lwsurface want;
    };
    auto with = [](auto change) {
        lwsurface s = defaultsurface("Red");
        s.described = true;
        change(s);
        return s;
    };
    Bytes srfs = s0("Red");
    auto lwob = [&](const Bytes& subs) { return lwobfile(chunk("SURF", s0("Red") + subs), srfs); };
    auto lwo2 = [](const Bytes& subs) { return lwo2file(chunk("SURF", s0("Red") + s0("") + subs)); };
    auto lwo3 = [](const Bytes& subs) { return lwo2file(lwo3surf("Red", subs), "LWO3"); };
    const Case cases[] = {
        {"LWOB, nothing but the name", lwob({}), with([](lwsurface&) {})},
        {"LWOB values in 256ths", lwob(sub("DIFF", u2(128)) + sub("SPEC", u2(64)) + sub("TRAN", u2(32)) + sub("GLOS", u2(256))),
         with([](lwsurface& s) { s.diffuse = 0.5f; s.specular = 0.25f; s.transparency = 0.125f; s.glossiness = 0.6f; })},
        {"LWOB: the float forms win, before or after", lwob(sub("VDIF", f4(0.3f)) + sub("DIFF", u2(128)) + sub("SPEC", u2(128)) + sub("VSPC", f4(0.7f))),
         with([](lwsurface& s) { s.diffuse = 0.3f; s.specular = 0.7f; })},
        {"LWOB smoothing without an angle", lwob(sub("FLAG", u2(4))), with([&](lwsurface& s) { s.smoothangle = 89.5f * pi / 180.0f; })},
        {"LWOB smoothing with one", lwob(sub("FLAG", u2(4)) + sub("SMAN", f4(0.5f))), with([](lwsurface& s) { s.smoothangle = 0.5f; })},
        {"LWOB: an angle without the flag is flat", lwob(sub("SMAN", f4(0.5f))), with([](lwsurface&) {})},
        {"LWOB double-sided", lwob(sub("FLAG", u2(256))), with([](lwsurface& s) { s.doublesided = true; })},
        {"LWOB luminous without a value", lwob(sub("FLAG", u2(1))), with([](lwsurface& s) { s.luminosity = 1.0f; })},
        {"LWOB: luminosity without the flag", lwob(sub("LUMI", u2(128))), with([](lwsurface&) {})},
        {"LWO2 values", lwo2(sub("DIFF", f4(0.8f) + u2(0)) + sub("LUMI", f4(0.1f) + u2(0)) + sub("SPEC", f4(0.4f) + u2(0)) +
                            sub("GLOS", f4(0.2f) + u2(0)) + sub("TRAN", f4(0.5f) + u2(0)) + sub("SMAN", f4(1.0f)) + sub("SIDE", u2(3))),
         with([](lwsurface& s) {
             s.diffuse = 0.8f; s.luminosity = 0.1f; s.specular = 0.4f; s.glossiness = 0.2f; s.transparency = 0.5f;
             s.smoothangle = 1.0f; s.doublesided = true;
         })},
        {"LWO2 front only", lwo2(sub("SIDE", u2(1))), with([](lwsurface&) {})},
        {"LWO3 chunks and nodes", lwo3(chunk("SMAN", f4(0.75f)) + chunk("SIDE", u2(3)) +
                                       lwo3nodes({{"Color", {1.0, 0.502, 0.0}}, {"Diffuse", {0.9}}, {"Specular", {0.3}}, {"Luminosity", {0.2}}})),
         with([](lwsurface& s) {
             s.smoothangle = 0.75f; s.doublesided = true; s.colour[0] = 1.0f; s.colour[1] = 0.502f; s.colour[2] = 0.0f;
             s.diffuse = 0.9f; s.specular = 0.3f; s.luminosity = 0.2f;
         })},
        {"LWO3 Principled BSDF", lwo3(lwo3nodes({{"Base Color", {0.0, 0.0, 1.0}}}, "Principled BSDF")),
         with([](lwsurface& s) { s.colour[0] = s.colour[1] = 0.0f; s.colour[2] = 1.0f; })},
        {"LWO3 without a colour anywhere", lwo3(chunk("SMAN", f4(0.25f))), with([](lwsurface& s) { s.smoothangle = 0.25f; })},
        {"LWO3: a node that is no material", lwo3(lwo3nodes({{"Color", {0.0, 1.0, 0.0}}}, "Gradient")), with([](lwsurface&) {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetprogram();
        readbytes(c.file);
        const lwsurface& s = surfacenamed("Red");
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(s.colour[k], c.want.colour[k]) << "colour " << k;
        EXPECT_FLOAT_EQ(s.diffuse, c.want.diffuse);
        EXPECT_FLOAT_EQ(s.luminosity, c.want.luminosity);
        EXPECT_FLOAT_EQ(s.specular, c.want.specular);
        EXPECT_NEAR(s.glossiness, c.want.glossiness, 1e-6);
        EXPECT_FLOAT_EQ(s.transparency, c.want.transparency);
        EXPECT_FLOAT_EQ(s.smoothangle, c.want.smoothangle);
        EXPECT_EQ(s.doublesided, c.want.doublesided);
        EXPECT_TRUE(s.described);
        // The default surface and the others the file does not describe keep the defaults.
        EXPECT_FALSE(lwobj.surfaces[0].described);
        EXPECT_FLOAT_EQ(lwobj.surfaces[0].colour[0], 200.0f / 255.0f);
    }
}

// Damaged or hostile surfaces are clamped, passed over or cut short, never read past.
TEST(Surfaces, DamagedDataIsClampedOrPassedOver)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto lwo2 = [](const Bytes& body) { return lwo2file(chunk("SURF", body)); };
    const Bytes colr = sub("COLR", f4(2.0f) + f4(-1.0f) + f4(nan) + u2(0));
    struct Case {
        const char* name;
        Bytes file;
        float red, green, blue, diffuse;
    };
    const float grey = 200.0f / 255.0f;
    const Case cases[] = {
        {"colours outside 0..1 and NaN", lwo2(s0("Red") + s0("") + colr + sub("DIFF", f4(nan) + u2(0))), 1.0f, 0.0f, grey, 1.0f},
        {"a sub-chunk longer than what is left", lwo2(s0("Red") + s0("") + sub("DIFF", f4(0.5f) + u2(0)) + id("COLR") + u2(200) + f4(0.1f)),
         grey, grey, grey, 0.5f},
        {"a name without its 0", lwo2(Bytes{'R', 'e', 'd'}), grey, grey, grey, 1.0f},
        {"a surface no tag names", lwo2(s0("Black") + s0("") + sub("COLR", f4(0) + f4(0) + f4(0) + u2(0))), grey, grey, grey, 1.0f},
        {"a source that is not there", lwo2(s0("Red") + s0("Nothing") + sub("DIFF", f4(0.25f) + u2(0))), grey, grey, grey, 0.25f},
        {"an LWO3 node graph nested past all sense",
         lwo2file(lwo3surf("Red", [] {
                      Bytes b = chunk("NSRV", s0("Standard"));
                      for (int k = 0; k < 40; k++)
                          b = form("NNDS", b);
                      return form("NODS", b);
                  }()), "LWO3"),
         grey, grey, grey, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetprogram();
        readbytes(c.file);
        const lwsurface& s = lwobj.surfaces[1];
        EXPECT_STREQ(s.name, "Red");
        EXPECT_FLOAT_EQ(s.colour[0], c.red);
        EXPECT_FLOAT_EQ(s.colour[1], c.green);
        EXPECT_FLOAT_EQ(s.colour[2], c.blue);
        EXPECT_FLOAT_EQ(s.diffuse, c.diffuse);
    }
}

// A surface inherits what its source says; then its own sub-chunks win.
TEST(Surfaces, ASourceGivesItsValuesFirst)
{
    resetprogram();
    const Bytes red = chunk("SURF", s0("Red") + s0("") + sub("COLR", f4(1) + f4(0) + f4(0) + u2(0)) + sub("DIFF", f4(0.5f) + u2(0)));
    const Bytes green = chunk("SURF", s0("Green") + s0("Red") + sub("DIFF", f4(0.75f) + u2(0)));
    readbytes(lwo2file(red + green));
    const lwsurface& g = surfacenamed("Green");
    EXPECT_FLOAT_EQ(g.colour[0], 1.0f);
    EXPECT_FLOAT_EQ(g.colour[1], 0.0f);
    EXPECT_FLOAT_EQ(g.diffuse, 0.75f);
    EXPECT_STREQ(g.name, "Green");
}

// Many surfaces, each with its chunk: every one finds its entry.
TEST(Surfaces, AHundredThousandSurfaces)
{
    constexpr int N = 100000;
    Bytes tags, surfs;
    for (int k = 0; k < N; k++) {
        tags += s0("s" + std::to_string(k));
        surfs += chunk("SURF", s0("s" + std::to_string(k)) + s0("") + sub("DIFF", f4(float(k % 100) / 100.0f) + u2(0)));
    }
    const Bytes body = id("LWO2") + chunk("TAGS", tags) + chunk("PNTS", points(CORNERS)) +
                       chunk("POLS", id("FACE") + u2(3) + u2(0) + u2(1) + u2(2)) + surfs;
    resetprogram();
    readbytes(id("FORM") + u4(uint32_t(body.size())) + body);
    ASSERT_EQ(lwobj.surfacecount, N + 1);
    for (int k : {0, 1, 4321, N - 1}) {
        EXPECT_TRUE(lwobj.surfaces[k + 1].described) << k;
        EXPECT_FLOAT_EQ(lwobj.surfaces[k + 1].diffuse, float(k % 100) / 100.0f) << k;
    }
}

}  // namespace
