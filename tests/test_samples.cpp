// test_samples.cpp - the objects in data/ are what mkobj makes, and its LWO2 and LWO3 forms read as its LWOB ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "display/display.h"
#include "geometry/frames.h"
#include "tests/support/geometry.h"
#include "tests/support/support.h"

namespace {

const std::string bindir = KELMO_BINARY_DIR;
const char* const SAMPLES[] = {"torus.lwo", "sphere.lwo", "cube.lwo", "knot.lwo", "chain.lwo"};

bool mkobj(const std::string& args)
{
    return std::system((bindir + "/mkobj " + args + " >/dev/null").c_str()) == 0;
}

// The points and the records the reader leaves.
struct Object {
    std::vector<float> points;
    std::vector<uint32_t> words;
    bool operator==(const Object&) const = default;
};

Object readfrom(const std::string& path)
{
    resetprogram();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (!f)
        return {};
    RunResult r = runcaptured([&] { readobject(f); });
    EXPECT_EQ(r.code, -1) << path << ": " << r.out;
    if (r.code != -1)
        return {};
    return {std::vector<float>(pnts, pnts + pntssize / 4), std::vector<uint32_t>(pols, pols + polssize / 4)};
}

TEST(Samples, MkobjMakesDataByteForByte)
{
    const std::string dir = scratchdir();
    ASSERT_TRUE(mkobj(dir));
    for (const char* s : SAMPLES) {
        SCOPED_TRACE(s);
        const std::vector<uint8_t> made = readfile(dir + "/" + s);
        EXPECT_FALSE(made.empty());
        EXPECT_TRUE(made == readfile(datafile(s)));
    }
    EXPECT_TRUE(readfile(dir + "/Content/Objects/globe.lwo") == readfile(datafile("Content/Objects/globe.lwo")));
}

// The die's pips, detail polygons in LWOB, come before their face in LWO2 and LWO3, where
// the LWOB reader puts them; the surface tags give the same surface words.
TEST(Samples, EveryFormReadsToTheSameObject)
{
    const std::string dir = scratchdir();
    for (const char* form : {"--lwo2", "--lwo3"}) {
        SCOPED_TRACE(form);
        ASSERT_TRUE(mkobj(std::string(form) + " " + dir));
        for (const char* s : SAMPLES) {
            SCOPED_TRACE(s);
            const Object want = readfrom(datafile(s));
            EXPECT_FALSE(want.words.empty());
            EXPECT_TRUE(readfrom(dir + "/" + s) == want);
        }
    }
}

// A torus of 65522 points: indices from 0xFF00 on take their 4-byte form in LWO2.
TEST(Samples, LongIndicesOfALargeTorus)
{
    const std::string dir = scratchdir();
    ASSERT_TRUE(mkobj("--torus 131000 " + dir + "/lwob.lwo"));
    ASSERT_TRUE(mkobj("--lwo2 --torus 131000 " + dir + "/lwo2.lwo"));
    const Object lwob = readfrom(dir + "/lwob.lwo");
    ASSERT_EQ(lwob.points.size(), size_t(65522 * 3));
    EXPECT_TRUE(readfrom(dir + "/lwo2.lwo") == lwob);

}

// The object at path read without a word on standard error, one of its surfaces wearing its
// one picture, of w x h texels.
void expectwearing(const std::string& path, int32_t w, int32_t h)
{
    resetprogram();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    testing::internal::CaptureStderr();
    readobject(f, path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(lwobj.imagecount, 1);
    EXPECT_EQ(lwobj.images[0].width, w);
    EXPECT_EQ(lwobj.images[0].height, h);
    int32_t worn = 0;
    for (int32_t k = 0; k < lwobj.surfacecount; k++)
        worn += lwobj.surfaces[k].imap >= 0;
    EXPECT_EQ(worn, 1);
}

// The benchmark's textured objects: in both forms the surface wears its picture, found
// beside the object, SIDE x SIDE; an LWO3 surface is taken by its name.
TEST(Samples, ImageObjectsWearTheirPictureInBothForms)
{
    const std::string dir = scratchdir();
    for (const char* form : {"--lwo2", "--lwo3"})
        for (const char* shape : {"--torus 200", "--sphere 200"}) {
            SCOPED_TRACE(std::string(form) + " " + shape);
            const std::string path = dir + "/worn.lwo";
            ASSERT_TRUE(mkobj(std::string(form) + " --image 32 " + shape + " " + path));
            expectwearing(path, 32, 32);
        }
    EXPECT_FALSE(mkobj("--image 32 --torus 200 " + dir + "/lwob.lwo")) << "LWOB has no clips of ours";
}

// The globe names its picture from its content folder ("Images/globe.png"), which the search
// finds above the object's Objects/ folder.
TEST(Samples, TheGlobeWearsItsPictureFromItsContentFolder)
{
    expectwearing(datafile("Content/Objects/globe.lwo"), 512, 256);
}

// Every frame of a style that does not read the point normals, on one picture.
std::vector<uint8_t> flatframes(const std::vector<uint8_t>& file)
{
    resetprogram();
    makebuffers(200, 160);
    maketexture();
    std::string message;
    EXPECT_TRUE(loadobject(file, &message)) << message;
    std::vector<uint8_t> all;
    for (int style : {2, 3, 5}) {
        objstyle = style;
        mousex = 30 * style;
        mousey = 50;
        renderframe();
        all.insert(all.end(), chunkybuf1, chunkybuf1 + width * height);
    }
    return all;
}

// Five runs of the tube, a layer each with its own points (those of the seams in two): the
// records keep their order and name the same places, so what does not depend on the
// normals draws as the torus of one layer does.
TEST(Samples, LayersDrawAsOne)
{
    const std::string dir = scratchdir();
    ASSERT_TRUE(mkobj("--torus 20000 " + dir + "/one.lwo"));
    ASSERT_TRUE(mkobj("--lwo3 --layers 5 --torus 20000 " + dir + "/five.lwo"));
    const Object one = readfrom(dir + "/one.lwo"), five = readfrom(dir + "/five.lwo");
    EXPECT_EQ(five.words.size(), one.words.size());
    EXPECT_GT(five.points.size(), one.points.size());
    EXPECT_TRUE(flatframes(readfile(dir + "/five.lwo")) == flatframes(readfile(dir + "/one.lwo")));
}

}  // namespace
