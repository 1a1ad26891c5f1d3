// test_turntable.cpp - kelmo-render --turntable: the GIF read back with giflib, the frames, the folder of PNGs.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/colouredcube.h"
#include "tests/support/command.h"
#include "tests/support/support.h"
#include "tools/pngout.h"

namespace {

// Everything of a GIF a test looks at, read through giflib.
struct Gif {
    // True only after giflib has read the whole file; otherwise the fields below keep their
    // defaults.
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint32_t> palette;               // the global colour table, 0xRRGGBB
    // One palette index per pixel, row after row, each frame at the size of its own image
    // descriptor.
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> delays;                     // hundredths of a second
    bool loops = false;                          // NETSCAPE2.0 with a repeat count of 0
};

// giflib keeps the application name and the data after it as separate blocks, so a match at i is
// judged by block i + 1; the loop bound makes sure that one exists. The data is a 1, then the
// repeat count with its low byte first, where 0 means forever.
bool isloopblock(const ExtensionBlock* blocks, int count)
{
    for (int i = 0; i + 1 < count; i++)
        if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount == 11 &&
            std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11) == 0)
            return blocks[i + 1].Function == CONTINUE_EXT_FUNC_CODE && blocks[i + 1].ByteCount == 3 &&
                   blocks[i + 1].Bytes[0] == 1 && blocks[i + 1].Bytes[1] == 0 && blocks[i + 1].Bytes[2] == 0;
    return false;
}

// Needs a successful DGifSlurp, which fills SavedImages. The pixels are copied out, since the
// raster belongs to f and goes when f is closed.
void takegif(GifFileType* f, Gif& g)
{
    g.width = f->SWidth;
    g.height = f->SHeight;
    if (f->SColorMap)
        for (int i = 0; i < f->SColorMap->ColorCount; i++) {
            const GifColorType& c = f->SColorMap->Colors[i];
            g.palette.push_back(uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue);
        }
    for (int i = 0; i < f->ImageCount; i++) {
        const SavedImage& im = f->SavedImages[i];
        const size_t n = size_t(im.ImageDesc.Width) * size_t(im.ImageDesc.Height);
        g.frames.emplace_back(im.RasterBits, im.RasterBits + n);
        GraphicsControlBlock gcb{};
        // -1 marks a frame without a graphics control block; it equals none of the delays the
        // tests expect.
        g.delays.push_back(DGifSavedExtensionToGCB(f, i, &gcb) == GIF_OK ? gcb.DelayTime : -1);
        // giflib hangs an extension on the image that follows it, so every frame is searched and
        // one hit is enough.
        g.loops = g.loops || isloopblock(im.ExtensionBlocks, im.ExtensionBlockCount);
    }
}

Gif readgif(const std::string& path)
{
    Gif g;
    int error = 0;
    GifFileType* f = DGifOpenFileName(path.c_str(), &error);
    if (!f)
        return g;
    g.ok = DGifSlurp(f) == GIF_OK;
    if (g.ok)
        takegif(f, g);
    DGifCloseFile(f, &error);
    return g;
}

// Filled during static initialisation, before main, so datafile has to work that early.
const std::vector<std::string> TEXTURE = {"--texture", datafile("Kelmo_envmap.chunky")};

// args is a copy, so adding the texture leaves the caller's list as it was.
CommandResult render(const std::string& dir, std::vector<std::string> args)
{
    args.insert(args.end(), TEXTURE.begin(), TEXTURE.end());
    return runcommand(dir, renderprogram(), args);
}

// A still picture: its pixels and palette.
struct Still {
    std::vector<uint8_t> px;
    std::vector<uint32_t> palette;
};

// Each call overwrites still.png and reads it back before returning. The checks are EXPECT because
// gtest's ASSERT needs a function returning void, so a failed run still hands back whatever was
// read.
Still still(const std::string& dir, std::vector<std::string> args)
{
    Still s;
    args.insert(args.begin(), {datafile("knot.lwo"), dir + "/still.png"});
    CommandResult r = render(dir, args);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(readpng8(dir + "/still.png", s.px, w, h, s.palette));
    return s;
}

// The pose of frame k of n, as a rotation value that a still picture's second pass reaches.
std::string rotationof(int k, int n)
{
    char text[40];
    // A whole turn is 2 pi and one unit of rotation is 0.004 radians: k = 1, n = 6 gives about
    // 261.8, or 1.047 radians, a sixth of a turn. Seventeen significant digits carry a double
    // through text unchanged.
    std::snprintf(text, sizeof text, "%.17g", static_cast<double>(k) * 6.283185307179586 / (0.004 * n));
    return text;
}

}  // namespace

TEST(Turntable, TheGifHoldsOneWholeTurnThatLoops)
{
    std::string dir = scratchdir();
    const int n = 6;
    const std::vector<std::string> look = {"--style", "5", "--size", "96x80", "--mouse", "10,30", "--gammas", "2,1,0.5"};
    std::vector<std::string> args = {"--turntable", std::to_string(n), datafile("knot.lwo"), dir + "/t.gif"};
    args.insert(args.end(), look.begin(), look.end());
    CommandResult r = render(dir, args);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    Gif g = readgif(dir + "/t.gif");
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.width, 96);
    EXPECT_EQ(g.height, 80);
    ASSERT_EQ(g.frames.size(), size_t(n));
    EXPECT_TRUE(g.loops);
    // No --delay is given, so this is the default: 4 hundredths for each frame.
    EXPECT_EQ(g.delays, std::vector<int>(n, 4));
    // Frame k is the still picture turned k / n of the way round, pixel for pixel, under
    // the same palette: nothing is lost on the way into the GIF.
    for (int k : {0, 1, 4}) {
        std::vector<std::string> pose = look;
        pose.insert(pose.end(), {"--passes", "2", "--rotate", rotationof(k, n)});
        Still s = still(dir, pose);
        // Both sides are palette indices, so equal pixels mean equal colours only together with
        // the palette check below.
        EXPECT_EQ(g.frames[size_t(k)], s.px) << "frame " << k;
        EXPECT_EQ(g.palette, s.palette);
    }
    // These two are half a turn apart; a GIF that repeated one pose would fail here.
    EXPECT_NE(g.frames[0], g.frames[3]);
}

TEST(Turntable, DelayIsInHundredthsOfASecond)
{
    std::string dir = scratchdir();
    // Milliseconds round to the nearest hundredth, halves up: 33 gives 3, 35 gives 4. 65535 is the
    // largest delay the format's 16 bits hold.
    const struct {
        std::string ms;
        int hundredths;
    } cases[] = {{"100", 10}, {"0", 0}, {"33", 3}, {"35", 4}, {"655350", 65535}};
    for (const auto& c : cases) {
        CommandResult r = render(dir, {"--turntable", "2", datafile("cube.lwo"), dir + "/t.gif", "--size",
                                       "32x24", "--delay", c.ms, "--quiet"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(readgif(dir + "/t.gif").delays, std::vector<int>(2, c.hundredths)) << c.ms;
    }
}

TEST(Turntable, FramesDirGetsNumberedPngsOfTheSameFrames)
{
    std::string dir = scratchdir();
    const std::vector<std::string> look = {"--size", "64x48", "--dots"};
    std::vector<std::string> gifargs = {"--turntable", "3", datafile("torus.lwo"), dir + "/t.gif"};
    gifargs.insert(gifargs.end(), look.begin(), look.end());
    ASSERT_EQ(render(dir, gifargs).code, 0);
    std::vector<std::string> dirargs = {"--turntable", "3", datafile("torus.lwo"), "--frames-dir", dir + "/frames"};
    dirargs.insert(dirargs.end(), look.begin(), look.end());
    ASSERT_EQ(render(dir, dirargs).code, 0);
    Gif g = readgif(dir + "/t.gif");
    ASSERT_EQ(g.frames.size(), 3u);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/frames"))
        names.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order; sorting puts them in frame order, so
    // that names[k] pairs with g.frames[k].
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame-0000.png", "frame-0001.png", "frame-0002.png"}));
    for (size_t k = 0; k < names.size(); k++) {
        std::vector<uint8_t> px;
        std::vector<uint32_t> palette;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(readpng8(dir + "/frames/" + names[k], px, w, h, palette));
        EXPECT_EQ(px, g.frames[k]) << names[k];
        EXPECT_EQ(palette, g.palette);
    }
}

TEST(Turntable, ProgressGoesToStandardErrorUnlessQuiet)
{
    std::string dir = scratchdir();
    const std::vector<std::string> base = {"--turntable", "3", datafile("cube.lwo"), dir + "/t.gif", "--size", "32x24"};
    CommandResult loud = render(dir, base);
    ASSERT_EQ(loud.code, 0);
    EXPECT_EQ(loud.err, "frame 1 of 3\nframe 2 of 3\nframe 3 of 3\n");
    EXPECT_EQ(loud.out, "");
    std::vector<std::string> quiet = base;
    quiet.push_back("--quiet");
    CommandResult hush = render(dir, quiet);
    ASSERT_EQ(hush.code, 0);
    EXPECT_EQ(hush.err, "");
}

// With trails, frame 0 already carries the fading end of the turn, as every later frame
// carries the ones before it: the loop shows no jump where it starts again.
TEST(Turntable, TrailsRunOnAcrossTheLoop)
{
    std::string dir = scratchdir();
    auto frames = [&](const char* clear) {
        CommandResult r = render(dir, {"--turntable", "8", datafile("knot.lwo"), dir + "/t.gif", "--size", "80x64",
                                       "--style", "5", "--clear", clear, "--quiet"});
        EXPECT_EQ(r.code, 0) << r.err;
        return readgif(dir + "/t.gif").frames;
    };
    std::vector<std::vector<uint8_t>> plain = frames("0"), trails = frames("1");
    ASSERT_EQ(plain.size(), 8u);
    ASSERT_EQ(trails.size(), 8u);
    for (size_t k : {size_t(0), size_t(5)}) {
        // The frame before k, going round the loop: 7 for k = 0, 4 for k = 5. Frame 0 tests the
        // wrap, frame 5 the ordinary case.
        const std::vector<uint8_t>& before = plain[(k + 7) % 8];
        size_t behind = 0, trailed = 0;
        // Counts the pixels lit one frame earlier and dark now when no trail is kept; the trail
        // must still show each of them.
        for (size_t i = 0; i < before.size(); i++)
            if (before[i] && !plain[k][i]) {
                behind++;
                trailed += trails[k][i] != 0;
            }
        // Without enough such pixels the equality below could hold for two zeros and prove
        // nothing.
        ASSERT_GT(behind, 50u);
        EXPECT_EQ(trailed, behind) << "frame " << k;
    }
}

// Without --style the turn is drawn in the object's own colours, with the colour map's
// palette: the still picture of the surfaces style, pixel for pixel; --style keeps the grey.
TEST(Turntable, TheObjectsOwnColoursUnlessAStyleIsGiven)
{
    std::string dir = scratchdir();
    writefile(dir + "/red.lwo", colouredcube({{255, 0, 0}, {255, 40, 40}}));
    const std::vector<std::string> look = {"--size", "96x80", "--mouse", "10,30"};
    std::vector<std::string> args = {"--turntable", "3", dir + "/red.lwo", dir + "/t.gif"};
    args.insert(args.end(), look.begin(), look.end());
    ASSERT_EQ(render(dir, args).code, 0);
    Gif g = readgif(dir + "/t.gif");
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.frames.size(), 3u);
    std::vector<std::string> pose = {dir + "/red.lwo", dir + "/still.png", "--style", "7", "--passes", "2", "--rotate", "0"};
    pose.insert(pose.end(), look.begin(), look.end());
    ASSERT_EQ(render(dir, pose).code, 0);
    Still s;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(readpng8(dir + "/still.png", s.px, w, h, s.palette));
    EXPECT_EQ(g.frames[0], s.px);
    EXPECT_EQ(g.palette, s.palette);
    size_t reds = 0;
    for (uint8_t p : g.frames[0])
        reds += (g.palette[p] >> 16) > 2 * ((g.palette[p] >> 8) & 0xFF) + 40;
    EXPECT_GT(reds, g.frames[0].size() / 10);

    args.insert(args.end(), {"--style", "4"});
    ASSERT_EQ(render(dir, args).code, 0);
    g = readgif(dir + "/t.gif");
    ASSERT_TRUE(g.ok);
    for (uint32_t i = 0; i < 256; i++)
        ASSERT_EQ(g.palette[i], i << 16 | i << 8 | i) << i;
}
