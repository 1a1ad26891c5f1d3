// test_thumbnail.cpp - kelmo-render --thumbnail as a file manager runs it: good objects, damaged and hostile files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/colouredcube.h"
#include "tests/support/command.h"
#include "tests/support/support.h"
#include "tools/pngout.h"

namespace {

CommandResult thumbnail(const std::string& dir, int size, const std::string& in, const std::string& out,
                        std::vector<std::string> extra = {"--texture", datafile("Kelmo_envmap.chunky")})
{
    std::vector<std::string> args = {"--thumbnail", std::to_string(size), in, out};
    args.insert(args.end(), extra.begin(), extra.end());
    return runcommand(dir, renderprogram(), args);
}

struct Rgba {
    std::vector<uint8_t> px;
    int32_t w = 0, h = 0;
    uint8_t alpha(int32_t x, int32_t y) const { return px[(static_cast<size_t>(y) * w + x) * 4 + 3]; }
};

Rgba readthumbnail(const std::string& path)
{
    Rgba r;
    EXPECT_TRUE(readpngrgba(path, r.px, r.w, r.h)) << path;
    return r;
}

// Share of the pixels that are fully opaque, and of those partly transparent.
double opaqueshare(const Rgba& r)
{
    size_t n = 0;
    for (size_t i = 3; i < r.px.size(); i += 4)
        n += r.px[i] == 255;
    return r.px.empty() ? 0.0 : static_cast<double>(n) * 4 / static_cast<double>(r.px.size());
}

size_t partial(const Rgba& r)
{
    size_t n = 0;
    for (size_t i = 3; i < r.px.size(); i += 4)
        n += r.px[i] > 0 && r.px[i] < 255;
    return n;
}

// The names in dir, so that a test can see that a run left nothing behind.
std::set<std::string> names(const std::string& dir)
{
    std::set<std::string> n;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n.insert(e.path().filename().string());
    n.erase("stdout");
    n.erase("stderr");
    return n;
}

const char* const SAMPLES[] = {"torus.lwo", "sphere.lwo", "cube.lwo", "knot.lwo"};

}  // namespace

TEST(Thumbnail, SamplesGiveSquareRgbaCutToTheObjectOnATransparentGround)
{
    std::string dir = scratchdir();
    for (const char* sample : SAMPLES)
        for (int size : {16, 128, 256}) {
            SCOPED_TRACE(std::string(sample) + " at " + std::to_string(size));
            std::string out = dir + "/t.png";
            CommandResult r = thumbnail(dir, size, datafile(sample), out);
            ASSERT_EQ(r.code, 0) << r.out << r.err;
            EXPECT_EQ(names(dir), std::set<std::string>{"t.png"});
            Rgba t = readthumbnail(out);
            ASSERT_EQ(t.w, size);
            ASSERT_EQ(t.h, size);
            for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
                EXPECT_EQ(t.alpha(x, y), 0) << x << "," << y;
            // The object fills the square across one side, edges smoothed by the scaling down.
            int32_t x0 = size, x1 = -1, y0 = size, y1 = -1;
            for (int32_t y = 0; y < size; y++)
                for (int32_t x = 0; x < size; x++)
                    if (t.alpha(x, y)) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
            EXPECT_GE(std::max(x1 - x0, y1 - y0) + 1, size * 9 / 10);
            EXPECT_GT(opaqueshare(t), 0.2);
            EXPECT_GT(partial(t), static_cast<size_t>(size / 2));
            std::filesystem::remove(out);
        }
}

// Seen square-on, the die would fill its outline; turned to three quarters its outline has
// corners cut away and its faces come in different shades.
TEST(Thumbnail, TheViewIsThreeQuartersSoTheObjectReadsAsASolid)
{
    std::string dir = scratchdir();
    ASSERT_EQ(thumbnail(dir, 128, datafile("cube.lwo"), dir + "/t.png").code, 0);
    Rgba t = readthumbnail(dir + "/t.png");
    int32_t x0 = 128, x1 = -1, y0 = 128, y1 = -1;
    size_t drawn = 0;
    std::set<uint32_t> shades;
    for (int32_t y = 0; y < 128; y++)
        for (int32_t x = 0; x < 128; x++)
            if (t.alpha(x, y) == 255) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                drawn++;
                shades.insert(t.px[(static_cast<size_t>(y) * 128 + x) * 4] / 16u);
            }
    const double box = static_cast<double>(x1 - x0 + 1) * (y1 - y0 + 1);
    EXPECT_LT(static_cast<double>(drawn) / box, 0.85);
    EXPECT_GE(shades.size(), 3u);
}

// A lone face turned away from the viewer shows nothing as the viewer draws it; the thumbnail
// then draws both sides, so that it shows either way round.
TEST(Thumbnail, ALoneFaceShowsWhicheverWayItFaces)
{
    std::string dir = scratchdir();
    for (uint16_t second : {1, 2}) {
        const uint16_t third = second == 1 ? 2 : 1;
        writefile(dir + "/face.lwo", Lwob()
                                         .header()
                                         .pntschunk({-1, -1, 0, 1, -1, 0, 0, 1, 0})
                                         .polschunk({3, 0, second, third, 1})
                                         .done());
        CommandResult r = thumbnail(dir, 64, dir + "/face.lwo", dir + "/t.png");
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_GT(opaqueshare(readthumbnail(dir + "/t.png")), 0.2) << second;
    }
}

// Whatever the file holds, the run ends at once with code 20 and leaves no file: not the
// thumbnail, not its temporary.
TEST(Thumbnail, DamagedAndHostileFilesFailAndLeaveNothing)
{
    std::string dir = scratchdir();
    std::string in = dir + "/in";
    std::filesystem::create_directories(in);
    const std::vector<uint8_t> torus = readfile(datafile("torus.lwo"));
    writefile(in + "/empty.lwo", {});
    writetext(in + "/text.lwo", "this is not an object at all");
    writefile(in + "/header.lwo", Lwob().header().done());
    writefile(in + "/cut.lwo", std::vector<uint8_t>(torus.begin(), torus.begin() + 11));
    writefile(in + "/nopolys.lwo", Lwob().header().pntschunk({0, 0, 0, 1, 0, 0, 0, 1, 0}).done());
    writefile(in + "/flat.lwo",
              Lwob().header().pntschunk({1, 1, 1, 1, 1, 1, 1, 1, 1}).polschunk({3, 0, 1, 2, 1}).done());
    writefile(in + "/badindex.lwo",
              Lwob().header().pntschunk({0, 0, 0, 1, 0, 0, 0, 1, 0}).polschunk({3, 0, 1, 9, 1}).done());
    std::filesystem::create_directories(in + "/folder.lwo");
    ASSERT_EQ(mkfifo((in + "/fifo.lwo").c_str(), 0600), 0);
    // Longer than a thumbnail reads; sparse, so it costs no disk.
    writefile(in + "/huge.lwo", torus);
    ASSERT_EQ(truncate((in + "/huge.lwo").c_str(), (128 << 20) + 1), 0);
    const std::set<std::string> inputs = names(in);

    const struct {
        std::string file, out;
    } cases[] = {
        {"missing.lwo", "File open error\n"},
        {"empty.lwo", "This is not a(n) LW object\n"},
        {"text.lwo", "This is not a(n) LW object\n"},
        {"header.lwo", "nincs polygon az objektben!\n"},
        {"cut.lwo", "This is not a(n) LW object\n"},
        {"nopolys.lwo", "nincs polygon az objektben!\n"},
        {"flat.lwo", "nothing drawn\n"},
        {"badindex.lwo", "nincs polygon az objektben!\n"},
        {"folder.lwo", "File open error\n"},
        {"fifo.lwo", "File open error\n"},
        {"huge.lwo", "File open error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CommandResult r = thumbnail(dir, 128, in + "/" + c.file, dir + "/t.png");
        EXPECT_EQ(r.code, 20) << r.err;
        EXPECT_EQ(r.out, c.out);
        // One line that names the file, as a picture of it would.
        EXPECT_TRUE(r.err.find(in + "/" + c.file) != std::string::npos && r.err.ends_with("\n") &&
                    r.err.find('\n') == r.err.size() - 1)
            << r.err;
        EXPECT_EQ(names(dir), std::set<std::string>{"in"});
        EXPECT_EQ(names(in), inputs);
    }
    // A folder the thumbnail cannot be written into.
    CommandResult r = thumbnail(dir, 128, datafile("torus.lwo"), dir + "/nowhere/t.png");
    EXPECT_EQ(r.code, 20);
    EXPECT_EQ(names(dir), std::set<std::string>{"in"});
}

// A file whose every triangle covers most of the frame would keep the drawing busy for
// minutes; the time limit ends the run with nothing written.
TEST(Thumbnail, TheTimeLimitEndsAFileThatWouldTakeTooLong)
{
    std::string dir = scratchdir();
    std::vector<uint16_t> words;
    for (int k = 0; k < 300000; k++)
        words.insert(words.end(), {3, 0, 1, 2, 1});
    writefile(dir + "/heavy.lwo", Lwob().header().pntschunk({-1, -1, 0, 1, -1, 0, 0, 1, 0}).polschunk(words).done());
    CommandResult r = thumbnail(dir, 1024, dir + "/heavy.lwo", dir + "/t.png",
                                {"--texture", datafile("Kelmo_envmap.chunky"), "--time-limit", "1"});
    EXPECT_EQ(r.code, 20);
    EXPECT_NE(r.err.find("time limit"), std::string::npos) << r.err;
    EXPECT_EQ(names(dir), std::set<std::string>{"heavy.lwo"});
}

// The thumbnail shows the object in its surfaces' colours: a red die is red, a blue one blue.
TEST(Thumbnail, TheObjectShowsInItsOwnColours)
{
    std::string dir = scratchdir();
    for (int channel : {0, 2}) {
        SCOPED_TRACE(channel);
        std::array<uint8_t, 3> c = {0, 0, 0};
        c[size_t(channel)] = 230;
        writefile(dir + "/die.lwo", colouredcube({c}));
        CommandResult r = thumbnail(dir, 64, dir + "/die.lwo", dir + "/t.png");
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        Rgba t = readthumbnail(dir + "/t.png");
        uint64_t sum[3] = {0, 0, 0}, opaque = 0;
        for (size_t i = 0; i < t.px.size(); i += 4)
            if (t.px[i + 3] == 255) {
                opaque++;
                for (int k = 0; k < 3; k++)
                    sum[k] += t.px[i + size_t(k)];
            }
        ASSERT_GT(opaque, 400u);
        for (int k = 0; k < 3; k++) {
            if (k != channel) {
                EXPECT_GT(sum[channel], 4 * sum[k] + 40 * opaque) << "channel " << k;
            }
        }
    }
}
