// test_render.cpp - whole frames through kelmo-render: options, failures, the picture file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/settings.h"
#include "geometry/frames.h"
#include "platform/common/datafiles.h"
#include "tests/support/command.h"
#include "tests/support/support.h"
#include "tools/pngout.h"

namespace {

// Runs kelmo-render in dir with the arguments; stdout and stderr are kept apart.
CommandResult render(const std::string& dir, const std::vector<std::string>& args)
{
    return runcommand(dir, renderprogram(), args);
}

// Pixels are palette indices stored row by row, so the pixel at x, y is pixels[y * width + x].
// Palette entries hold one colour each as 0xRRGGBB.
struct Picture {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> palette;
};

// Renders a sample object with the default texture and reads the picture back.
Picture sample(const std::string& dir, const std::string& object, std::vector<std::string> options)
{
    // The object and the picture come first and the options are appended last. Every call in one
    // dir writes the same out.png, so a picture is compared through the copy read into memory, not
    // through its file.
    std::vector<std::string> args = {datafile(object), dir + "/out.png", "--texture",
                                      datafile("Kelmo_envmap.chunky")};
    args.insert(args.end(), options.begin(), options.end());
    CommandResult r = render(dir, args);
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void. After a failure the reading still goes on, but the test is already marked as failed.
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    Picture p;
    EXPECT_TRUE(readpng8(dir + "/out.png", p.pixels, p.width, p.height, p.palette));
    return p;
}

// The share of pixels, 0 to 1, whose index is not 0. It counts indices and not colours, so the
// gammas do not change it.
double covered(const Picture& p)
{
    // Without this an empty picture would give 0 / 0, which is NaN. As 0 it fails the lower bounds
    // the tests set.
    if (p.pixels.empty())
        return 0.0;
    size_t n = 0;
    for (uint8_t v : p.pixels)
        n += v != 0;
    return static_cast<double>(n) / static_cast<double>(p.pixels.size());
}

const char* const SAMPLES[] = {"torus.lwo", "sphere.lwo", "cube.lwo", "knot.lwo"};

}  // namespace

// A bad command line is said in one line that names the option and what it takes; the
// usage is for --help alone.
TEST(Render, BadOptionsSayWhatIsWrongInOneLineAndCodeTwo)
{
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{}, "takes OBJECT and OUT, given 0 names"},
        {{"a.lwo"}, "takes OBJECT and OUT, given 1 name"},
        {{"a.lwo", "b.png", "c"}, "takes OBJECT and OUT, given 3 names"},
        {{"a.lwo", "b.png", "--size", "0x0"}, "--size 0x0: out of range (1x1 to 16384x16384)"},
        {{"a.lwo", "b.png", "--size", "0x10"}, "--size 0x10: out of range (1x1 to 16384x16384)"},
        {{"a.lwo", "b.png", "--size", "320"}, "--size 320: not WIDTHxHEIGHT (as 320x256)"},
        {{"a.lwo", "b.png", "--size", "320x256x1"}, "--size 320x256x1: not WIDTHxHEIGHT (as 320x256)"},
        {{"a.lwo", "b.png", "--size", "16385x16"}, "--size 16385x16: out of range (1x1 to 16384x16384)"},
        {{"a.lwo", "b.png", "--size", "16x16385"}, "--size 16x16385: out of range (1x1 to 16384x16384)"},
        {{"a.lwo", "b.png", "--passes", "0"}, "--passes 0: out of range (1 or more)"},
        {{"a.lwo", "b.png", "--style"}, "--style: needs a value"},
        {{"a.lwo", "b.png", "--clear", "4"}, "--clear 4: out of range (0 to 3)"},
        {{"a.lwo", "b.png", "--mouse", "3"}, "--mouse 3: not X,Y (as 40,-25)"},
        {{"a.lwo", "b.png", "--rotate", "nan"}, "--rotate nan: not a number"},
        {{"a.lwo", "b.png", "--gammas", "1,2"}, "--gammas 1,2: not R,G,B (as 1,1.2,0.8)"},
        {{"a.lwo", "b.png", "--dotlum", "99999999999"}, "--dotlum 99999999999: not a whole number"},
        {{"a.lwo", "b.png", "--dotlumblur", "1.5"}, "--dotlumblur 1.5: not a whole number"},
        {{"a.lwo", "b.png", "--zoom", "20"}, "--zoom 20: out of range (0.1 to 10)"},
        {{"a.lwo", "b.png", "--zoom", "0.05"}, "--zoom 0.05: out of range (0.1 to 10)"},
        {{"a.lwo", "b.png", "--zoom", "x"}, "--zoom x: not a number"},
        {{"a.lwo", "b.png", "--threads", "-2"}, "--threads -2: out of range (0 for one a core, or more)"},
        {{"a.lwo", "b.png", "--texture", ""}, "--texture : an empty name"},
        {{"a.lwo", "b.png", "--texture", std::string(2000, 't')},
         "--texture " + std::string(2000, 't') + ": a name too long"},
        {{"a.lwo", "b.png", "--raw", ""}, "--raw : an empty name"},
        {{"a.lwo", "b.png", "--colour"}, "--colour: no such option"},
        {{"a.lwo", "b.png", "--colour", "red"}, "--colour: no such option"},
        {{"a.lwo", "b.png", "--time-limit", "5"}, "--time-limit does not go with a picture"},
        {{"a.lwo", "b.png", "--delay", "40"}, "--delay does not go with a picture"},
        {{"a.lwo", "b.png", "--frames-dir", "f"}, "--frames-dir does not go with a picture"},
        // Thumbnails take only the texture, the gammas, the threads and the time limit.
        {{"--thumbnail", "0", "a.lwo", "t.png"}, "--thumbnail 0: out of range (1 to 1024)"},
        {{"--thumbnail", "1025", "a.lwo", "t.png"}, "--thumbnail 1025: out of range (1 to 1024)"},
        {{"--thumbnail", "2048", "a.lwo", "t.png"}, "--thumbnail 2048: out of range (1 to 1024)"},
        {{"--thumbnail", "big", "a.lwo", "t.png"}, "--thumbnail big: not a whole number"},
        {{"--thumbnail", "128", "a.lwo"}, "takes OBJECT and OUT, given 1 name"},
        {{"--thumbnail", "128", "a.lwo", "t.png", "--style", "4"}, "--style does not go with --thumbnail"},
        {{"--thumbnail", "128", "a.lwo", "t.png", "--size", "64x64"}, "--size does not go with --thumbnail"},
        {{"--thumbnail", "128", "a.lwo", "t.png", "--turntable", "4"}, "--thumbnail does not go with --turntable"},
        {{"--thumbnail", "128", "a.lwo", "t.png", "--time-limit", "0"},
         "--time-limit 0: out of range (1 second or more)"},
        // Turntables set the rotation themselves and write one GIF or a folder of frames.
        {{"--turntable", "0", "a.lwo", "t.gif"}, "--turntable 0: out of range (1 to 100000)"},
        {{"--turntable", "100001", "a.lwo", "t.gif"}, "--turntable 100001: out of range (1 to 100000)"},
        {{"--turntable", "4", "a.lwo"}, "takes OBJECT and OUT, given 1 name"},
        {{"--turntable", "4", "a.lwo", "t.gif", "--frames-dir", "f"},
         "takes OBJECT alone, the frames going into --frames-dir, given 2 names"},
        {{"--turntable", "4", "a.lwo", "--frames-dir", ""}, "--frames-dir : an empty name"},
        {{"--turntable", "4", "a.lwo", "t.gif", "--passes", "3"}, "--passes does not go with --turntable"},
        {{"--turntable", "4", "a.lwo", "t.gif", "--rotate", "1"}, "--rotate does not go with --turntable"},
        {{"--turntable", "4", "a.lwo", "t.gif", "--raw", "t.raw"}, "--raw does not go with --turntable"},
        {{"--turntable", "4", "a.lwo", "t.gif", "--delay", "-1"}, "--delay -1: out of range (0 to 655350 ms)"},
        {{"--turntable", "4", "a.lwo", "t.gif", "--delay", "655351"},
         "--delay 655351: out of range (0 to 655350 ms)"},
    };
    std::string dir = scratchdir();
    for (const auto& c : cases) {
        CommandResult r = render(dir, c.args);
        EXPECT_EQ(r.code, 2) << c.line;
        EXPECT_EQ(r.err, "kelmo-render: " + c.line + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/t.png") || std::filesystem::exists(dir + "/t.gif") ||
                 std::filesystem::exists(dir + "/f"));
    CommandResult help = render(dir, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.starts_with("usage: kelmo-render OBJECT OUT.png")) << help.out;
}

// Each row spoils one input and keeps the other good, so the message shows which of the two was
// reported. The last two rows name a directory: on Linux opening one for reading can succeed and
// only the read fails, yet it has to count as an open error.
TEST(Render, FailuresEndWithTheViewerMessages)
{
    std::string dir = scratchdir();
    writetext(dir + "/text.lwo", "not an object at all");
    const struct {
        std::string object, texture, message;
    } cases[] = {
        {dir + "/missing.lwo", datafile("Kelmo_envmap.chunky"), "File open error\n"},
        {dir + "/text.lwo", datafile("Kelmo_envmap.chunky"), "This is not a(n) LW object\n"},
        {datafile("torus.lwo"), dir + "/missing.chunky", "envmap file open error\n"},
        {dir, datafile("Kelmo_envmap.chunky"), "File open error\n"},
        {datafile("torus.lwo"), dir, "envmap file open error\n"},
    };
    for (const auto& c : cases) {
        CommandResult r = render(dir, {c.object, dir + "/out.png", "--texture", c.texture});
        EXPECT_EQ(r.code, 20) << c.message;
        // The whole of stdout is compared, so nothing may be printed besides the message. The
        // detail goes to stderr after the kelmo: prefix.
        EXPECT_EQ(r.out, c.message);
        EXPECT_TRUE(r.err.starts_with("kelmo: ")) << r.err;
    }
}

// What is no regular file is refused on what opened, without waiting for a writer to a
// pipe, wherever it is given; the line on standard error names it and says why.
TEST(Render, APipeOrADeviceIsRefusedWithItsReason)
{
    std::string dir = scratchdir();
    const std::string pipe = dir + "/pipe.lwo";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string texture = datafile("Kelmo_envmap.chunky");
    const std::string torus = datafile("torus.lwo");
    const struct {
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {{pipe, dir + "/out.png"}, "File open error\n", "kelmo: " + pipe + ": not a regular file\n"},
        {{"--turntable", "3", pipe, dir + "/out.gif"}, "File open error\n",
         "kelmo: " + pipe + ": not a regular file\n"},
        {{"--turntable", "3", pipe, "--frames-dir", dir + "/frames"}, "File open error\n",
         "kelmo: " + pipe + ": not a regular file\n"},
        {{"--thumbnail", "64", pipe, dir + "/out.png"}, "File open error\n",
         "kelmo: " + pipe + ": not a regular file\n"},
        {{"/dev/zero", dir + "/out.png"}, "File open error\n", "kelmo: /dev/zero: not a regular file\n"},
        {{torus, dir + "/out.png", "--texture", pipe}, "envmap file open error\n",
         "kelmo: " + pipe + ": not a regular file\n"},
        {{"--turntable", "3", torus, dir + "/out.gif", "--texture", "/dev/zero"}, "envmap file open error\n",
         "kelmo: /dev/zero: not a regular file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        std::vector<std::string> args = c.args;
        if (std::find(args.begin(), args.end(), "--texture") == args.end()) {
            args.push_back("--texture");
            args.push_back(texture);
        }
        CommandResult r = render(dir, args);
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/out.png") || std::filesystem::exists(dir + "/out.gif") ||
                 std::filesystem::exists(dir + "/frames"));
}

// A write that fails says which file and why: a full disk is ENOSPC, a pipe that nobody
// reads is refused at once.
TEST(Render, AFailedWriteNamesTheFileAndTheReason)
{
    std::string dir = scratchdir();
    const std::string pipe = dir + "/pipe.png";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string full = std::string("cannot write /dev/full: ") + std::strerror(ENOSPC);
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{datafile("torus.lwo"), "/dev/full"}, full},
        {{datafile("torus.lwo"), dir + "/out.png", "--raw", "/dev/full"}, full},
        {{"--turntable", "3", "--quiet", datafile("torus.lwo"), "/dev/full"}, full},
        {{"--thumbnail", "64", datafile("torus.lwo"), "/dev/full"}, full},
        {{datafile("torus.lwo"), pipe}, "cannot write " + pipe + ": " + std::strerror(ENXIO)},
        {{datafile("torus.lwo"), dir + "/no/out.png"},
         "cannot write " + dir + "/no/out.png: " + std::strerror(ENOENT)},
        {{"--turntable", "3", "--quiet", datafile("torus.lwo"), "--frames-dir", dir + "/no/frames"},
         "cannot make the folder " + dir + "/no/frames: " + std::strerror(ENOENT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = c.args;
        args.push_back("--texture");
        args.push_back(datafile("Kelmo_envmap.chunky"));
        CommandResult r = render(dir, args);
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, "picture write error\n");
        EXPECT_EQ(r.err, "kelmo-render: " + c.line + "\n");
    }
}

// A short texture is accepted, what it lacks read as 0, as the viewer reads it.
TEST(Render, ShortTextureIsReadAsIfFilledWithZero)
{
    std::string dir = scratchdir();
    std::vector<uint8_t> full = readfile(datafile("Kelmo_envmap.chunky"));
    // The lengths below rest on this size: cutting to 40000 drops 25536 bytes.
    ASSERT_EQ(full.size(), 65536u);
    full.resize(40000);
    writefile(dir + "/short.chunky", full);
    // Growing the vector again keeps the first 40000 bytes and appends 25536 zeros, so the two
    // files differ only in whether the zeros are there.
    full.resize(65536, 0);
    writefile(dir + "/filled.chunky", full);
    Picture pictures[2];
    const char* names[2] = {"/short.chunky", "/filled.chunky"};
    // Both runs write the same out.png, so each picture is read into its own slot before the next
    // run replaces the file.
    for (int k = 0; k < 2; k++) {
        CommandResult r = render(dir, {datafile("torus.lwo"), dir + "/out.png", "--texture", dir + names[k],
                                 "--mouse", "300,140"});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        ASSERT_TRUE(readpng8(dir + "/out.png", pictures[k].pixels, pictures[k].width, pictures[k].height,
                             pictures[k].palette));
    }
    EXPECT_EQ(pictures[0].pixels, pictures[1].pixels);
    // Two black pictures would be equal as well. At 320 x 256 this asks for more than 4096 of the
    // 81920 pixels to be drawn.
    EXPECT_GT(covered(pictures[0]), 0.05);
}

// The values of the pixels a picture draws (those that are not 0).
std::set<uint8_t> drawnvalues(const Picture& p)
{
    std::set<uint8_t> v(p.pixels.begin(), p.pixels.end());
    v.erase(0);
    return v;
}

Picture renderin(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
                 int code, const std::string& out)
{
    CommandResult r = runcommand(dir, program, args);
    EXPECT_EQ(r.code, code) << program << " " << args.back() << ": " << r.out << r.err;
    EXPECT_EQ(r.out, out) << program << " " << args.back();
    Picture p;
    if (code == 0) {
        EXPECT_TRUE(readpng8(dir + "/out.png", p.pixels, p.width, p.height, p.palette));
    }
    return p;
}

// Without --texture the default name is tried in the current directory, then beside the
// program: the build folder's program takes the source tree's texture, so that it works from
// any directory; a copy of it elsewhere finds only an installed one, which the host may have.
// A style that draws without the texture needs none.
TEST(Render, TextureComesFromTheCurrentDirectoryThenBesideTheProgram)
{
    const std::string dir = scratchdir();
    const std::string here = dir + "/here", copy = dir + "/copy/kelmo-render";
    std::filesystem::create_directories(here);
    std::filesystem::create_directories(dir + "/copy");
    std::filesystem::copy_file(renderprogram(), copy);
    const std::string object = datafile("knot.lwo"), out = here + "/out.png";
    const Picture given = sample(here, "knot.lwo", {});
    std::filesystem::remove(out);
    ASSERT_GT(drawnvalues(given).size(), 10u);

    EXPECT_EQ(renderin(here, renderprogram(), {object, "out.png"}, 0, "").pixels, given.pixels);
    CommandResult turn = runcommand(here, renderprogram(), {"--turntable", "2", object, "out.gif", "--quiet"});
    EXPECT_EQ(turn.code, 0) << turn.out << turn.err;
    EXPECT_TRUE(std::filesystem::exists(here + "/out.gif")) << "a turntable finds it too";

    setdataplaces(copy.c_str(), KELMO_INSTALLED_DATADIR);
    char installed[4096];
    const bool hostcopy = finddatafile(ENVMAP_DEFAULT, installed, sizeof installed);
    resetprogram();
    renderin(here, copy, {object, "out.png"}, hostcopy ? 0 : 20, hostcopy ? "" : "envmap file open error\n");
    renderin(here, copy, {object, "out.png", "--style", "2"}, hostcopy ? 0 : 20,
             hostcopy ? "" : "envmap file open error\n");
    for (const char* style : {"0", "3", "4", "5", "6"}) {
        const Picture built = renderin(here, renderprogram(), {object, "out.png", "--style", style}, 0, "");
        const Picture copied = renderin(here, copy, {object, "out.png", "--style", style}, 0, "");
        EXPECT_EQ(copied.pixels, built.pixels) << "style " << style;
        EXPECT_FALSE(drawnvalues(copied).empty()) << "style " << style;
    }
    renderin(here, copy, {object, "out.png", "--style", "3", "--texture", dir + "/missing.chunky"}, 20,
             "envmap file open error\n");

    // Every texel 77: every pixel the env map draws is 77, from either program.
    writefile(here + "/" ENVMAP_DEFAULT, std::vector<uint8_t>(65536, 77));
    for (const std::string& program : {renderprogram(), copy})
        EXPECT_EQ(drawnvalues(renderin(here, program, {object, "out.png"}, 0, "")), std::set<uint8_t>{77})
            << program;
}

TEST(Render, PictureIsTheChunkyBytesUnderTheGammaPalette)
{
    std::string dir = scratchdir();
    Picture p = sample(dir, "torus.lwo", {"--gammas", "3,1,0.5", "--raw", dir + "/out.raw"});
    // These three are fatal because the palette entries up to 255 and the index y * 320 + x below
    // would otherwise read outside the vectors.
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 256);
    ASSERT_EQ(p.palette.size(), 256u);
    // Each gamma acts on its own byte, the first on the top one. 255 * (64/255)^(1/3) is about
    // 160.9, giving 0xA0; a gamma of 1 leaves 64, which is 0x40; 255 * (64/255)^2 is about 16.1,
    // giving 0x10.
    EXPECT_EQ(p.palette[64], 0xA04010u);
    // 0 and 1 stay what they are under any positive power, so black and white do not move whatever
    // the gammas.
    EXPECT_EQ(p.palette[0], 0x000000u);
    EXPECT_EQ(p.palette[255], 0xFFFFFFu);
    // The raw file is the same indices with no header, and the gammas leave them alone: they only
    // change the palette.
    EXPECT_EQ(readfile(dir + "/out.raw"), p.pixels);
    // Rows 0 to 5 and the last five are never drawn.
    for (int y : {0, 5, 251, 255})
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(p.pixels[y * 320 + x], 0) << x << "," << y;
}

TEST(Render, EverySampleInEveryStyleAndClearStyleDrawsSomething)
{
    std::string dir = scratchdir();
    for (const char* object : SAMPLES)
        for (int style = 0; style < FRAMEFUNCS; style++)
            for (int clear = 0; clear <= 3; clear++) {
                Picture p = sample(dir, object,
                                   {"--style", std::to_string(style), "--clear", std::to_string(clear),
                                    "--passes", "3", "--rotate", "2", "--mouse", "17,-9"});
                EXPECT_GT(covered(p), 0.005) << object << " style " << style << " clear " << clear;
            }
}

TEST(Render, LargeScreensShowTheSameShapes)
{
    std::string dir = scratchdir();
    for (int style = 0; style < FRAMEFUNCS; style++) {
        Picture p = sample(dir, "knot.lwo", {"--size", "1920x1080", "--style", std::to_string(style)});
        EXPECT_EQ(p.width, 1920);
        EXPECT_EQ(p.height, 1080);
        EXPECT_GT(covered(p), 0.002) << "style " << style;
    }
    // The projection stretches with the screen: the depth-lit torus covers the same share.
    double small = covered(sample(dir, "torus.lwo", {"--style", "5"}));
    double large = covered(sample(dir, "torus.lwo", {"--style", "5", "--size", "1920x1080"}));
    EXPECT_GT(small, 0.35);
    EXPECT_LT(small, 0.45);
    EXPECT_NEAR(large, small, 0.01);
}

// A style the table does not have would draw nothing: it is refused with one line that
// names it, not the whole usage, and no picture is written.
TEST(Render, StyleOutsideTheTableIsRefused)
{
    const std::string range = "(0 to " + std::to_string(FRAMEFUNCS - 1) + ")";
    std::string dir = scratchdir();
    for (const std::string& style :
         {std::to_string(FRAMEFUNCS), std::to_string(FRAMEFUNCS + 2), std::string("100"), std::string("-1"),
          std::string("x"), std::string("one")}) {
        CommandResult r = render(dir, {datafile("torus.lwo"), dir + "/out.png", "--style", style, "--dots"});
        EXPECT_EQ(r.code, 2) << style;
        EXPECT_EQ(r.err, "kelmo-render: --style " + style + ": no such style " + range + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir + "/out.png")) << style;
    }
    CommandResult help = render(dir, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--style N: " + stylelist() + "\n"), std::string::npos) << help.out;
}

TEST(Render, FlippedCullsTheOtherWinding)
{
    std::string dir = scratchdir();
    Picture front = sample(dir, "sphere.lwo", {"--style", "5"});
    Picture back = sample(dir, "sphere.lwo", {"--style", "5", "--flipped"});
    EXPECT_NE(front.pixels, back.pixels);
    // With both sides drawn no face is dropped for its winding, so --flipped has nothing left to
    // change.
    Picture both = sample(dir, "sphere.lwo", {"--style", "5", "--doubleside"});
    Picture bothflipped = sample(dir, "sphere.lwo", {"--style", "5", "--doubleside", "--flipped"});
    EXPECT_EQ(both.pixels, bothflipped.pixels);
    EXPECT_EQ(both.pixels, front.pixels) << "from outside, the near side is what shows";
}

// 250 units of rotangle are one radian, as 80 counts of the mouse the other way: the second
// pass after a rotate of 250 shows the pose of the mouse at -80.
TEST(Render, PassesAdvanceTheAutoRotation)
{
    std::string dir = scratchdir();
    // Two passes advance the rotation once: 250 / 250 is one radian, and so is 80 / 80. An advance
    // before the first pass as well would give 500, the pose of the mouse at -160.
    Picture rotated = sample(dir, "knot.lwo", {"--style", "5", "--passes", "2", "--rotate", "250"});
    Picture bymouse = sample(dir, "knot.lwo", {"--style", "5", "--mouse", "-80,0"});
    Picture rest = sample(dir, "knot.lwo", {"--style", "5"});
    EXPECT_EQ(rotated.pixels, bymouse.pixels);
    // Without this the test would also pass if neither the rotation nor the mouse had any effect.
    EXPECT_NE(rotated.pixels, rest.pixels);
}

// A picture is renamed into place only over a regular file: a device such as /dev/null stays
// what it was, and a symbolic link keeps leading to the picture it names.
TEST(Render, OutputThatIsNotAPlainFileIsWrittenInPlace)
{
    std::string dir = scratchdir();
    namespace fs = std::filesystem;
    const std::vector<std::string> texture = {"--texture", datafile("Kelmo_envmap.chunky")};
    std::vector<std::string> args = {datafile("torus.lwo"), "/dev/null"};
    args.insert(args.end(), texture.begin(), texture.end());
    CommandResult r = render(dir, args);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // A rename over the name would have left a regular file here.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    fs::create_directory(dir + "/pictures");
    // The target is relative, so it is resolved from the folder the link is in. Only pictures/
    // exists so far, so the link leads nowhere yet and the run has to create real.png through it.
    fs::create_symlink("pictures/real.png", dir + "/link.png");
    args = {datafile("torus.lwo"), dir + "/link.png"};
    args.insert(args.end(), texture.begin(), texture.end());
    r = render(dir, args);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // is_symlink looks at the link itself and does not follow it, so a picture renamed over the
    // link would fail here.
    EXPECT_TRUE(fs::is_symlink(dir + "/link.png"));
    Picture p;
    EXPECT_TRUE(readpng8(dir + "/pictures/real.png", p.pixels, p.width, p.height, p.palette));
    EXPECT_EQ(p.width, 320);
}
