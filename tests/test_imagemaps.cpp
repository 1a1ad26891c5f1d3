// test_imagemaps.cpp - image maps: the layers read and stacked, the pictures found and decoded, each corner's texture coordinates.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "core/imagedecode.h"
#include "core/imagefind.h"
#include "core/lwobject.h"
#include "core/objreader.h"
#include "tests/support/iffbytes.h"
#include "tests/support/imagemapbytes.h"
#include "tests/support/support.h"
#include "tools/pngout.h"

namespace {

using namespace iff;

constexpr float PI = std::numbers::pi_v<float>;

void makedirs(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); at++)
        if (at == path.size() || path[at] == '/')
            ::mkdir(path.substr(0, at).c_str(), 0755);
}

struct Read {
    LwObject obj;
    std::string err;
    ~Read() { freeobject(obj); }
};

// The bytes as an object file in dir, read with its path.
void readin(const std::string& dir, const Bytes& file, Read& r, const char* name = "object.lwo")
{
    const std::string path = dir + "/" + name;
    writefile(path, file);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    testing::internal::CaptureStderr();
    const char* failed = readobjectinto(f, r.obj, path.c_str());
    r.err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(failed, nullptr);
}

// The (u, v) of corner k of the record at word `at`.
std::pair<float, float> uvat(const LwObject& o, int64_t at, uint32_t k)
{
    return {o.texcoords[2 * (at + 1 + k)], o.texcoords[2 * (at + 1 + k) + 1]};
}

const Bytes SIZE2 = vec12(2, 2, 2);
const Bytes ORIGIN = vec12(0, 0, 0);

struct ProjectionCase {
    const char* what;
    Bytes attributes;
    std::vector<float> point;    // the triangle's first corner; the others lie apart from it
    float u, v;
};

TEST(ImageMaps, EachProjectionPlacesAPointAsWorkedOutByHand)
{
    auto proj = [](int p, int axis) { return sub("PROJ", u2(uint32_t(p))) + sub("AXIS", u2(uint32_t(axis))); };
    const std::vector<ProjectionCase> cases = {
        {"planar Z: x right, y up", proj(0, 2) + tmap(ORIGIN, SIZE2), {1, 1, 0}, 1.0f, 1.0f},
        {"planar Z at its centre", proj(0, 2) + tmap(ORIGIN, SIZE2), {0, 0, 5}, 0.5f, 0.5f},
        {"planar X: z right, y up", proj(0, 0) + tmap(ORIGIN, vec12(1, 2, 4)), {5, 1, 2}, 1.0f, 1.0f},
        {"planar Y moved: x right, z up", proj(0, 1) + tmap(vec12(1, 0, 1), SIZE2), {2, 7, 0}, 1.0f, 0.0f},
        {"front is planar Z", proj(4, 1) + tmap(ORIGIN, SIZE2), {-1, 0, 3}, 0.0f, 0.5f},
        {"cylindrical Y at -Z", proj(1, 1) + tmap(ORIGIN, SIZE2), {0, 0.5f, -1}, 0.5f, 0.75f},
        {"cylindrical Y at +X", proj(1, 1) + tmap(ORIGIN, SIZE2), {1, 0, 0}, 0.75f, 0.5f},
        {"cylindrical Y, two wraps", proj(1, 1) + tmap(ORIGIN, SIZE2) + sub("WRPW", f4(2) + u2(0)), {1, 0, 0},
         1.5f, 0.5f},
        {"cylindrical X at +Y: a = z, c = -y", proj(1, 0) + tmap(ORIGIN, SIZE2), {0.5f, 1, 0}, 0.5f, 0.75f},
        {"spherical Y on the equator at +X", proj(2, 1) + tmap(ORIGIN, SIZE2), {1, 0, 0}, 0.75f, 0.5f},
        {"spherical Y: the north pole is the top", proj(2, 1) + tmap(ORIGIN, SIZE2), {0, 1, -0.0001f}, 0.5f, 1.0f},
        {"spherical Y, 45 degrees up at -Z", proj(2, 1) + tmap(ORIGIN, SIZE2), {0, 1, -1}, 0.5f, 0.75f},
        {"spherical Y, two height wraps", proj(2, 1) + tmap(ORIGIN, SIZE2) + sub("WRPH", f4(2) + u2(0)),
         {0, 1, -1}, 0.5f, 0.5f},
        {"planar Z turned 90 degrees in heading", proj(0, 2) + tmap(ORIGIN, SIZE2, vec12(PI / 2, 0, 0)), {0, 0, 1},
         0.0f, 0.5f},
        {"planar Z turned 90 degrees in bank", proj(0, 2) + tmap(ORIGIN, SIZE2, vec12(0, 0, PI / 2)), {0, 1, 0},
         1.0f, 0.5f},
    };
    const std::string dir = scratchdir();
    writepicture(dir + "/pic.png");
    for (const ProjectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> pts = {c.point[0], c.point[1], c.point[2], 9, 9, 9, 9, -9, 9};
        Read r;
        readin(dir, texobject(pts, {{0, 1, 2}}, imageblock(c.attributes + sub("IMAG", u2(1)))), r);
        ASSERT_NE(r.obj.texcoords, nullptr) << r.err;
        const auto [u, v] = uvat(r.obj, 0, 0);
        EXPECT_NEAR(u, c.u, 1e-4);
        EXPECT_NEAR(v, c.v, 1e-4);
    }
}

TEST(ImageMaps, CubicTakesThePlaneOfThePolygonsLargestNormalComponent)
{
    const std::string dir = scratchdir();
    writepicture(dir + "/pic.png");
    // A triangle in the plane y = 0 (planar Y: u = x/2 + 1/2, v = z/2 + 1/2) and one in x = 3
    // (planar X: u = z/2 + 1/2, v = y/2 + 1/2).
    const std::vector<float> pts = {1, 0, 0, 0, 0, 1, -1, 0, -1, 3, 1, 0, 3, 0, 1, 3, -1, -1};
    const Bytes attrs = sub("PROJ", u2(3)) + tmap(ORIGIN, SIZE2) + sub("IMAG", u2(1));
    Read r;
    readin(dir, texobject(pts, {{0, 1, 2}, {3, 4, 5}}, imageblock(attrs)), r);
    ASSERT_NE(r.obj.texcoords, nullptr);
    EXPECT_EQ(uvat(r.obj, 0, 0), std::make_pair(1.0f, 0.5f));
    EXPECT_EQ(uvat(r.obj, 0, 2), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(uvat(r.obj, 5, 0), std::make_pair(0.5f, 1.0f));
    EXPECT_EQ(uvat(r.obj, 5, 1), std::make_pair(1.0f, 0.5f));
}

TEST(ImageMaps, APolygonAcrossTheCylindersSeamRunsOverIt)
{
    const std::string dir = scratchdir();
    writepicture(dir + "/pic.png");
    // About Y the seam lies at +Z: a corner just left of it (u near 1) and one just right (u near 0).
    const std::vector<float> pts = {-0.1f, 0, 1, 0.1f, 0, 1, 0, 1, 1};
    const Bytes attrs = sub("PROJ", u2(1)) + sub("AXIS", u2(1)) + tmap(ORIGIN, SIZE2) + sub("IMAG", u2(1));
    Read r;
    readin(dir, texobject(pts, {{0, 1, 2}}, imageblock(attrs)), r);
    ASSERT_NE(r.obj.texcoords, nullptr);
    const float u0 = uvat(r.obj, 0, 0).first, u1 = uvat(r.obj, 0, 1).first;
    EXPECT_NEAR(u0, std::atan2(0.1, 1) / (2 * std::numbers::pi), 1e-5);
    EXPECT_NEAR(u1 - u0, -2 * std::atan2(0.1, 1) / (2 * std::numbers::pi), 1e-5) << "not across the picture";
}

TEST(ImageMaps, UVMapsGivePointsTheirCoordinatesAndVMADCornersWin)
{
    const std::string dir = scratchdir();
    writepicture(dir + "/pic.png");
    // Two triangles sharing points 1 and 2; the second gives point 1 its own (u, v): a seam.
    const std::vector<float> pts = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    Bytes vmap = id("TXUV") + u2(2) + s0("UVs");
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (uint32_t p = 0; p < 4; p++)
        vmap += u2(p) + f4(uv[p][0]) + f4(uv[p][1]);
    const Bytes other = chunk("VMAP", id("TXUV") + u2(2) + s0("Other") + u2(0) + f4(7) + f4(7));
    const Bytes vmad = chunk("VMAD", id("TXUV") + u2(2) + s0("UVs") + u2(1) + u2(1) + f4(0.25f) + f4(0.75f));
    const Bytes attrs = sub("PROJ", u2(5)) + sub("VMAP", s0("UVs")) + sub("IMAG", u2(1));
    Read r;
    readin(dir, texobject(pts, {{0, 1, 2}, {1, 3, 2}}, imageblock(attrs), chunk("VMAP", vmap) + other + vmad), r);
    ASSERT_NE(r.obj.texcoords, nullptr);
    EXPECT_EQ(uvat(r.obj, 0, 0), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(uvat(r.obj, 0, 1), std::make_pair(1.0f, 0.0f)) << "the first polygon keeps the point's";
    EXPECT_EQ(uvat(r.obj, 0, 2), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(uvat(r.obj, 5, 0), std::make_pair(0.25f, 0.75f)) << "the second has its corner's";
    EXPECT_EQ(uvat(r.obj, 5, 1), std::make_pair(1.0f, 1.0f));
}

TEST(ImageMaps, TheCutTrianglesOfAConcavePolygonKeepTheirCornersCoordinates)
{
    const std::string dir = scratchdir();
    writepicture(dir + "/pic.png");
    // A U in the plane z = 0 whose fan from its first point crosses the notch, planar Z of
    // size 4: u = x/4 + 1/2, v = y/4 + 1/2 at every corner.
    const std::vector<float> pts = {1, 2, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 3, 2, 0, 2, 2, 0, 2, 1, 0, 1, 1, 0};
    const Bytes attrs = sub("PROJ", u2(0)) + sub("AXIS", u2(2)) + tmap(ORIGIN, vec12(4, 4, 4)) + sub("IMAG", u2(1));
    Read r;
    readin(dir, texobject(pts, {{0, 1, 2, 3, 4, 5, 6, 7}}, imageblock(attrs)), r);
    ASSERT_NE(r.obj.texcoords, nullptr);
    const int64_t words = r.obj.polssize / 4;
    ASSERT_EQ(words, 6 * 5) << "the U is six triangles";
    for (int64_t at = 0; at < words; at += 5)
        for (uint32_t k = 0; k < 3; k++) {
            const float* p = r.obj.pnts + 3 * r.obj.pols[at + 1 + k];
            EXPECT_EQ(uvat(r.obj, at, k), std::make_pair(p[0] / 4 + 0.5f, p[1] / 4 + 0.5f)) << at << " " << k;
        }
}

TEST(ImageMaps, TheLayersValuesAreReadAndTheFirstEnabledOrdinalWins)
{
    const std::string dir = scratchdir();
    writepicture(dir + "/pic.png");
    const Bytes wraps = sub("WRAP", u2(2) + u2(3)) + sub("WRPW", f4(3) + u2(0)) + sub("WRPH", f4(2) + u2(0));
    const Bytes second = imageblock(sub("PROJ", u2(1)) + wraps + sub("IMAG", u2(1)), "\x90");
    const Bytes first = imageblock(sub("PROJ", u2(2)) + sub("IMAG", u2(1)) + sub("NEGA", u2(1)), "\x80\x80");
    const Bytes disabled = imageblock(sub("IMAG", u2(1)), "\x70", "COLR", 0);
    const Bytes bump = imageblock(sub("IMAG", u2(1)), "\x60", "BUMP");
    Read r;
    readin(dir, texobject({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}}, second + first + disabled + bump), r);
    ASSERT_EQ(r.obj.imapcount, 3) << "the bump layer is not read";
    const lwsurface& s = r.obj.surfaces[1];
    ASSERT_GE(s.imap, 0);
    const lwimagemap& m = r.obj.imaps[s.imap];
    EXPECT_EQ(m.projection, PROJ_SPHERICAL) << "\\x80\\x80 comes before \\x90; \\x70 is disabled";
    EXPECT_TRUE(m.negative);
    const lwimagemap& w = r.obj.imaps[s.imap + 1];
    EXPECT_EQ(w.projection, PROJ_CYLINDRICAL);
    EXPECT_EQ(w.wrapu, WRAP_MIRROR);
    EXPECT_EQ(w.wrapv, WRAP_EDGE);
    EXPECT_EQ(w.wrapsu, 3.0f);
    EXPECT_EQ(w.wrapsv, 2.0f);
    ASSERT_EQ(r.obj.imagecount, 1) << "one picture for the clip, however many layers use it";
    const lwimage& img = r.obj.images[m.image];
    ASSERT_EQ(img.width, 2);
    ASSERT_EQ(img.height, 2);
    EXPECT_EQ(img.rgba[0], 255) << "the top row first";
    EXPECT_EQ(img.rgba[4 * 2 + 2], 255) << "blue at the bottom left";
}

// Two surfaces of the same clip, and a second clip of another picture: one decoded picture a
// clip, each layer pointing at its clip's.
TEST(ImageMaps, APictureIsHeldOnceForEveryClipHoweverManySurfacesWearIt)
{
    const std::string dir = scratchdir();
    writepicture(dir + "/pic.png");
    const uint8_t grey[4] = {90, 90, 90, 255};
    FILE* f = std::fopen((dir + "/other.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(writepngrgba(f, grey, 1, 1));
    std::fclose(f);
    const Bytes ofclip1 = imageblock(sub("PROJ", u2(1)) + sub("IMAG", u2(1)));
    const Bytes ofclip2 = imageblock(sub("PROJ", u2(1)) + sub("IMAG", u2(2)));
    auto surf = [](const char* name, const Bytes& blocks) {
        return chunk("SURF", s0(name) + s0("") + sub("COLR", vec12(1, 1, 1) + u2(0)) + blocks);
    };
    const Bytes clips = chunk("CLIP", u4(1) + sub("STIL", s0("pic.png"))) + chunk("CLIP", u4(2) + sub("STIL", s0("other.png")));
    const Bytes ptag = id("SURF") + u2(0) + u2(0) + u2(1) + u2(1) + u2(2) + u2(2);
    const Bytes file = objectfile(
        "LWO2", chunk("TAGS", s0("A") + s0("B") + s0("C")) + clips +
                    chunk("PNTS", points({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0})) + faces({{0, 1, 2}, {1, 3, 2}, {0, 3, 2}}) +
                    chunk("PTAG", ptag) + surf("A", ofclip1) + surf("B", ofclip1 + ofclip2) + surf("C", ofclip2));
    Read r;
    readin(dir, file, r);
    ASSERT_EQ(r.obj.imapcount, 4) << r.err;
    ASSERT_EQ(r.obj.imagecount, 2) << "one picture a clip";
    int32_t ofclip[3] = {-1, -1, -1};
    for (int32_t k = 0; k < r.obj.imapcount; k++) {
        const lwimagemap& m = r.obj.imaps[k];
        ASSERT_LT(m.clip, 3u);
        if (ofclip[m.clip] < 0)
            ofclip[m.clip] = m.image;
        EXPECT_EQ(m.image, ofclip[m.clip]) << "layer " << k << " of clip " << m.clip;
    }
    ASSERT_GE(ofclip[1], 0);
    ASSERT_GE(ofclip[2], 0);
    EXPECT_EQ(r.obj.images[ofclip[1]].width, 2);
    EXPECT_EQ(r.obj.images[ofclip[2]].width, 1);
}

// ---------------------------------------------------------------- layers stacked

namespace {

void writepng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(writepngrgba(f, rgba.data(), w, h));
    std::fclose(f);
}

// The pictures of the stacks: a.png 2 x 1 of (1, 0.4, 0) and black; b.png 1 x 1 of
// (0.2, 0.8, 1); m.png 1 x 1 of grey 0.4, for an alpha layer.
void writestackpictures(const std::string& dir)
{
    writepng(dir + "/a.png", {255, 102, 0, 255, 0, 0, 0, 255}, 2, 1);
    writepng(dir + "/b.png", {51, 204, 255, 255}, 1, 1);
    writepng(dir + "/m.png", {102, 102, 102, 255}, 1, 1);
}

const Bytes STACKCLIPS = chunk("CLIP", u4(2) + sub("STIL", s0("b.png"))) + chunk("CLIP", u4(3) + sub("STIL", s0("m.png"))) +
                         chunk("CLIP", u4(4) + sub("STIL", s0("gone.png")));

// A layer of clip `clip`, planar Z over the triangle, by these OPAC values.
Bytes stacklayer(uint32_t clip, const char* ordinal, uint32_t type = 0, float opacity = 1.0f, const Bytes& more = {},
                 int enabled = 1)
{
    return imageblock(tmap(ORIGIN, SIZE2) + sub("PROJ", u2(0)) + sub("AXIS", u2(2)) + sub("IMAG", u2(clip)) + more,
                      ordinal, "COLR", enabled, type, opacity);
}

// The surface's layers read from a file that holds them top first, so that only their
// ordinals put them in order.
void readstack(const std::string& dir, const std::vector<Bytes>& topfirst, Read& r)
{
    Bytes blocks;
    for (const Bytes& b : topfirst)
        blocks += b;
    readin(dir, texobject({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}}, blocks, STACKCLIPS, "a.png"), r);
}

}  // namespace

// Two layers of one mapping baked over the surface's white onto the larger picture's grid:
// each texel of a.png under b.png by the top layer's type, opacity and NEGA.
TEST(ImageMaps, LayersOfOneMappingAreBakedIntoOnePictureByTheirTypes)
{
    const std::string dir = scratchdir();
    writestackpictures(dir);
    const Bytes bottom = stacklayer(1, "\x80");
    const struct Case {
        const char* what;
        std::vector<Bytes> topfirst;
        std::vector<int> texels;   // the composite's two texels, RGB 0..255
    } cases[] = {
        {"normal", {stacklayer(2, "\x90"), bottom}, {51, 204, 255, 51, 204, 255}},
        {"normal at half opacity", {stacklayer(2, "\x90", 0, 0.5f), bottom}, {153, 153, 128, 26, 102, 128}},
        {"negative", {stacklayer(2, "\x90", 0, 1.0f, sub("NEGA", u2(1))), bottom}, {204, 51, 0, 204, 51, 0}},
        {"subtractive", {stacklayer(2, "\x90", 1), bottom}, {204, 0, 0, 0, 0, 0}},
        {"difference", {stacklayer(2, "\x90", 2), bottom}, {204, 102, 255, 51, 204, 255}},
        {"multiply", {stacklayer(2, "\x90", 3), bottom}, {51, 82, 0, 0, 0, 0}},
        {"multiply at half opacity", {stacklayer(2, "\x90", 3, 0.5f), bottom}, {153, 92, 0, 0, 0, 0}},
        {"divide", {stacklayer(2, "\x90", 4), bottom}, {255, 128, 0, 0, 0, 0}},
        {"additive", {stacklayer(2, "\x90", 7), bottom}, {255, 255, 255, 51, 204, 255}},
        {"an alpha layer's brightness is the opacity of the layer above it",
         {stacklayer(2, "\xA0"), stacklayer(3, "\x90", 5), bottom}, {173, 143, 102, 20, 82, 102}},
        {"the lowest layer over the surface's colour at half opacity",
         {stacklayer(2, "\x90", 3), stacklayer(1, "\x80", 0, 0.5f)}, {51, 143, 128, 26, 102, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read r;
        readstack(dir, c.topfirst, r);
        const int32_t base = r.obj.surfaces[1].imap;
        ASSERT_GE(base, 0) << r.err;
        const lwimagemap& m = r.obj.imaps[base];
        EXPECT_EQ(m.image, r.obj.clips[0].image) << "the lowest layer is the base: its mapping is drawn";
        ASSERT_EQ(r.obj.compositecount, 1);
        ASSERT_EQ(m.composite, 0);
        const lwimage& img = r.obj.composites[0];
        ASSERT_EQ(img.width, 2) << "the larger picture's grid";
        ASSERT_EQ(img.height, 1);
        for (int k = 0; k < 6; k++)
            EXPECT_NEAR(img.rgba[k / 3 * 4 + k % 3], c.texels[size_t(k)], 1) << "texel " << k / 3 << " channel " << k % 3;
        EXPECT_EQ(img.rgba[3], 255);
        const lwimage& b = r.obj.images[r.obj.clips[1].image];
        EXPECT_EQ(b.width * b.height, 1) << "the clip's own picture stays as decoded beside the composite";
        EXPECT_EQ(b.rgba[1], 204);
    }
}

// A layer that changes nothing leaves the base layer alone, with no composite; one that
// cannot be baked into the base layer's coordinates is left out with a line naming it.
TEST(ImageMaps, LayersThatChangeNothingOrCannotBeBakedAreLeftOut)
{
    const std::string dir = scratchdir();
    writestackpictures(dir);
    const Bytes bottom = stacklayer(1, "\x80");
    const Bytes plane = tmap(ORIGIN, SIZE2) + sub("AXIS", u2(2)) + sub("IMAG", u2(2));
    const struct Case {
        const char* what;
        Bytes top;
        const char* said;          // what standard error says of it after the surface, or ""
    } cases[] = {
        {"disabled", stacklayer(2, "\x90", 7, 1.0f, {}, 0), ""},
        {"of opacity 0", stacklayer(2, "\x90", 7, 0.0f), ""},
        {"another projection", imageblock(plane + sub("PROJ", u2(1)), "\x90"),
         "colour layer 2 (image \"b.png\") left out: its mapping is not that of the surface's base layer"},
        {"another centre", imageblock(tmap(vec12(0, 0, 1), SIZE2) + sub("PROJ", u2(0)) + sub("AXIS", u2(2)) +
                                      sub("IMAG", u2(2)), "\x90"),
         "colour layer 2 (image \"b.png\") left out: its mapping is not that of the surface's base layer"},
        {"another wrap", stacklayer(2, "\x90", 0, 1.0f, sub("WRAP", u2(3) + u2(1))),
         "colour layer 2 (image \"b.png\") left out: its mapping is not that of the surface's base layer"},
        {"a displacement", stacklayer(2, "\x90", 6),
         "colour layer 2 (image \"b.png\") left out: texture displacement is not shown"},
        {"its picture missing", stacklayer(4, "\x90"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read r;
        readstack(dir, {c.top, bottom}, r);
        const int32_t base = r.obj.surfaces[1].imap;
        ASSERT_GE(base, 0) << r.err;
        EXPECT_EQ(r.obj.imaps[base].image, r.obj.clips[0].image);
        EXPECT_EQ(r.obj.imaps[base].composite, -1);
        EXPECT_EQ(r.obj.compositecount, 0);
        const std::string layerline = "kelmo: " + dir + "/object.lwo: surface \"Tex\": ";
        if (*c.said) {
            EXPECT_EQ(r.err, layerline + c.said + "\n");
        } else if (std::strcmp(c.what, "its picture missing") == 0) {
            EXPECT_NE(r.err.find("image \"gone.png\" not found"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find(layerline), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(ImageMaps, LWOBImageMapTexturesAreRead)
{
    const std::string dir = scratchdir();
    makedirs(dir + "/maps");
    writepicture(dir + "/maps/wood.png");
    // A cylindrical map about Y: -Z is the picture's middle column.
    const Bytes surf = chunk("SURF", s0("Tex") + sub("COLR", Bytes{200, 100, 50, 0}) +
                                         sub("DTEX", s0("Planar Image Map")) + sub("TSIZ", vec12(5, 5, 5)) +
                                         sub("CTEX", s0("Cylindrical Image Map")) + sub("TIMG", s0("maps\\wood.png")) +
                                         sub("TFLG", u2(2 | 16)) + sub("TSIZ", vec12(2, 4, 2)) +
                                         sub("TCTR", vec12(0, 1, 0)) + sub("TFP0", f4(2)) +
                                         sub("TWRP", u2(1) + u2(3)) + sub("TOPC", f4(0.5f)));
    const Bytes pols = u2(3) + u2(0) + u2(1) + u2(2) + u2(1);
    const Bytes file = objectfile("LWOB", chunk("SRFS", s0("Tex")) + chunk("PNTS", points({0, 3, -1, 1, 0, 0, 0, 1, 1})) +
                                              chunk("POLS", pols) + surf);
    Read r;
    readin(dir, file, r);
    ASSERT_EQ(r.obj.imapcount, 1) << r.err;
    const lwimagemap& m = r.obj.imaps[0];
    EXPECT_EQ(m.axis, 1);
    EXPECT_TRUE(m.negative);
    EXPECT_EQ(m.wrapu, WRAP_EDGE);
    EXPECT_EQ(m.wrapv, WRAP_MIRROR);
    EXPECT_EQ(m.opacity, 0.5f);
    EXPECT_EQ(m.size[0], 2.0f) << "the DTEX's size is not the colour layer's";
    ASSERT_EQ(r.obj.surfaces[1].imap, 0) << r.err;
    // (0, 3, -1): q = (0, 2, -1), at -Z: u = 1/2 turn x 2 wraps, v = 2/4 + 1/2.
    EXPECT_NEAR(uvat(r.obj, 0, 0).first, 1.0f, 1e-5);
    EXPECT_NEAR(uvat(r.obj, 0, 0).second, 1.0f, 1e-5);
}

TEST(ImageMaps, PicturesAreFoundAsLightWaveUsersKeepThem)
{
    const std::string root = scratchdir() + "/Content";
    makedirs(root + "/Objects/Ships");
    makedirs(root + "/Images/Hull");
    makedirs(root + "/Textures");
    const std::string object = root + "/Objects/Ships/ship.lwo";
    for (const char* f : {"/Images/Hull/Panels.PNG", "/Textures/deck.tga", "/Objects/Ships/paint.bmp",
                          "/Images/flag.png"})
        writetext(root + f, "x");
    struct Case {
        const char* name;
        const char* found;       // under root, or "" for none
    } cases[] = {
        {"C:Users/me/Documents/LightWave/Images/Hull/panels.png", "/Images/Hull/Panels.PNG"},
        {"D:\\Work\\Images\\hull\\PANELS.png", "/Images/Hull/Panels.PNG"},
        {"Images/Hull/Panels.PNG", "/Images/Hull/Panels.PNG"},
        {"../../Textures/deck.tga", "/Textures/deck.tga"},
        {"..\\..\\TEXTURES\\Deck.TGA", "/Textures/deck.tga"},
        {"paint.bmp", "/Objects/Ships/paint.bmp"},
        {"E:/elsewhere/flag.png", "/Images/flag.png"},
        {"nothere.png", ""},
    };
    for (const Case& c : cases) {
        std::string looked;
        const std::string at = findimage(object.c_str(), c.name, &looked);
        EXPECT_EQ(at, c.found[0] ? root + c.found : std::string()) << c.name;
        if (!c.found[0]) {
            EXPECT_NE(looked.find(root + "/Objects/Ships"), std::string::npos) << looked;
            EXPECT_NE(looked.find("content folder " + root), std::string::npos) << looked;
        }
    }
    std::string looked;
    EXPECT_EQ(findimage(object.c_str(), (root + "/Textures/deck.tga").c_str(), &looked), root + "/Textures/deck.tga")
        << "a path of the host";
}

TEST(ImageMaps, AMissingAndADamagedPictureLeaveTheColourAndSayWhereAndWhy)
{
    const std::string dir = scratchdir();
    writefile(dir + "/broken.png", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0});
    for (const char* clip : {"missing.png", "broken.png"}) {
        SCOPED_TRACE(clip);
        Read r;
        const Bytes attrs = sub("PROJ", u2(0)) + sub("IMAG", u2(1));
        readin(dir, texobject({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}}, imageblock(attrs + attrs), {}, clip), r);
        EXPECT_EQ(r.obj.surfaces[1].imap, -1);
        EXPECT_EQ(r.obj.texcoords, nullptr);
        EXPECT_EQ(r.obj.surfaces[1].colour[0], 1.0f);
        const std::string line = "kelmo: " + dir + "/object.lwo: image \"" + clip + "\" ";
        EXPECT_EQ(r.err.rfind(line, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(std::strcmp(clip, "missing.png") == 0 ? "not found; looked next to the object in " + dir
                                                                    : dir + "/broken.png: "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(std::string(imagenotice).find(clip), std::string::npos) << imagenotice;
    }
}

// ---------------------------------------------------------------- ILBM

// A FORM ILBM of these planes' rows (each plane's row of `rowbytes`), packed with ByteRun1 or not.
Bytes ilbm(uint32_t w, uint32_t h, int planes, const std::vector<std::vector<uint8_t>>& rows, bool packed,
           const Bytes& cmap = {})
{
    Bytes body;
    for (const auto& row : rows) {
        if (!packed) {
            body += row;
            continue;
        }
        // Runs of one repeated byte where two or more repeat, literals else.
        for (size_t at = 0; at < row.size();) {
            size_t run = 1;
            while (at + run < row.size() && row[at + run] == row[at] && run < 128)
                run++;
            if (run >= 2) {
                body += Bytes{uint8_t(int8_t(1 - int(run))), row[at]};
            } else {
                body += Bytes{0, row[at]};
            }
            at += run;
        }
    }
    const Bytes bmhd = u2(w) + u2(h) + u2(0) + u2(0) + Bytes{uint8_t(planes), 0, uint8_t(packed ? 1 : 0), 0} + u2(0) +
                       Bytes{1, 1} + u2(w) + u2(h);
    Bytes chunks = chunk("BMHD", bmhd);
    if (!cmap.empty())
        chunks += chunk("CMAP", cmap);
    chunks += chunk("BODY", body);
    return form("ILBM", chunks);
}

TEST(ImageMaps, ILBMPicturesOfPaletteAndTrueColourDecode)
{
    // 3 x 2, two planes: indices 0 1 2 / 3 0 1 in the palette black, red, green, blue.
    const uint8_t idx[2][3] = {{0, 1, 2}, {3, 0, 1}};
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < 2; y++) {
        std::vector<uint8_t> row(2 * 2, 0);          // two planes of 2 bytes (16 pixels)
        for (int x = 0; x < 3; x++)
            for (int b = 0; b < 2; b++)
                row[size_t(b) * 2] |= uint8_t(((idx[y][x] >> b) & 1) << (7 - x));
        rows.push_back(row);
    }
    const Bytes cmap = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    // 2 x 1 true colour: (10, 20, 30) and (200, 100, 50); planes 0-7 red, 8-15 green, 16-23 blue.
    const uint8_t rgb[2][3] = {{10, 20, 30}, {200, 100, 50}};
    std::vector<uint8_t> row24(24 * 2, 0);
    for (int x = 0; x < 2; x++)
        for (int c = 0; c < 3; c++)
            for (int b = 0; b < 8; b++)
                row24[size_t(c * 8 + b) * 2] |= uint8_t(((rgb[x][c] >> b) & 1) << (7 - x));
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "ByteRun1" : "plain");
        lwimage img;
        const Bytes pal = ilbm(3, 2, 2, rows, packed, cmap);
        ASSERT_EQ(decodeimage(pal.data(), pal.size(), &img), nullptr);
        ASSERT_EQ(img.width, 3);
        ASSERT_EQ(img.height, 2);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++)
                for (int c = 0; c < 3; c++)
                    EXPECT_EQ(img.rgba[4 * (y * 3 + x) + c], cmap[3 * idx[y][x] + c]) << x << "," << y;
        std::free(img.rgba);
        const Bytes tc = ilbm(2, 1, 24, {row24}, packed);
        ASSERT_EQ(decodeimage(tc.data(), tc.size(), &img), nullptr);
        for (int x = 0; x < 2; x++)
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(img.rgba[4 * x + c], rgb[x][c]);
        EXPECT_EQ(img.rgba[3], 255);
        std::free(img.rgba);
        // The body cut short is damaged, not read past.
        Bytes cut = ilbm(3, 2, 2, rows, packed, cmap);
        cut.resize(cut.size() - 3);
        EXPECT_NE(decodeimage(cut.data(), cut.size(), &img), nullptr);
        EXPECT_EQ(img.rgba, nullptr);
    }
    const Bytes huge = ilbm(9000, 1, 1, {}, false);
    lwimage img;
    EXPECT_STREQ(decodeimage(huge.data(), huge.size(), &img), "larger than 8192 x 8192");
}

}  // namespace
