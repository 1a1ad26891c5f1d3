// test_window.cpp - the viewer as a desktop window: no drawing while the picture stands still, the keys and object pages, the starting view, the title, the picture at the window's size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/main_68k.h"
#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/overlay.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "platform/headless/headless.h"
#include "tests/support/reliability.h"
#include "tests/support/support.h"
#include "tools/pngout.h"

namespace {

using Picture = std::vector<uint8_t>;

constexpr long LASTPASS = 24;            // "Kelmo" is gone after five passes of 0.4 s

Stage quiet(const VarFields& fields = {})
{
    VarFields all = {{"fps", "0"}};
    all.insert(all.end(), fields.begin(), fields.end());
    Stage s = stage(all);
    headless_clock_step(0.1);
    headless_keep_frames(true);
    return s;
}

RunResult runto(const Stage& s, long last = LASTPASS)
{
    headless_queue_key(last, 'q');
    return runstage(s);
}

Picture lastframe()
{
    return headless_frames().empty() ? Picture{} : headless_frames().back();
}

long count(const std::string& event)
{
    long n = 0;
    for (const std::string& e : headless_log())
        n += e == event;
    return n;
}

void key(uint16_t code)
{
    const IntuiMessage msg{IDCMP_RAWKEY, code, 0, 0};
    handlemessage(&msg);
}

// ---------------------------------------------------------------- quiet when nothing changes

// Once the picture stands, the passes wait instead of drawing, and the statistics count the
// drawn ones; the last picture is the one every pass would have drawn.
TEST(Idle, AStillPictureIsDrawnNoMoreAndTheFramesCountWhatWasDrawn)
{
    Stage drawn = quiet();
    ASSERT_EQ(runto(drawn).code, 0);
    const Picture still = lastframe();
    EXPECT_EQ(headless_passes(), LASTPASS + 1);

    Stage s = quiet();
    headless_waits(true);
    RunResult r = runto(s);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(lastframe(), still);
    EXPECT_GT(headless_waited(), 0);
    EXPECT_EQ(headless_passes() + headless_waited(), LASTPASS + 1);
    // Five passes of the message, one that shows it gone, one more before the picture stands.
    EXPECT_LE(headless_passes(), 8);
    EXPECT_NE(r.out.find("number of frames: " + std::to_string(headless_passes()) + "\n"), std::string::npos)
        << r.out;
}

// Whatever changes by itself keeps every pass drawing.
TEST(Idle, WhatMovesByItselfIsNeverIdle)
{
    const VarFields moving[] = {
        {{"rotate", "0.5"}}, {{"obj style", "0"}}, {{"clear style", "1"}}, {{"fps", "1"}},
    };
    for (const VarFields& fields : moving) {
        Stage s = quiet(fields);
        headless_waits(true);
        ASSERT_EQ(runto(s).code, 0) << fields[0].first;
        EXPECT_EQ(headless_waited(), 0) << fields[0].first;
        EXPECT_EQ(headless_passes(), LASTPASS + 1) << fields[0].first;
    }
}

// Input wakes the viewer: the passes after it draw until the new picture is shown and stands.
TEST(Idle, InputWakesItAndTheNewPictureIsShown)
{
    const long move = 15;
    Stage drawn = quiet();
    headless_queue_message(move, IDCMP_MOUSEMOVE, 0, 40, 10);
    ASSERT_EQ(runto(drawn).code, 0);
    const Picture turned = lastframe();

    Stage s = quiet();
    headless_waits(true);
    headless_queue_message(move, IDCMP_MOUSEMOVE, 0, 40, 10);
    ASSERT_EQ(runto(s).code, 0);
    const std::vector<Picture>& frames = headless_frames();
    ASSERT_GE(frames.size(), 3u);
    // Two passes after the move: the first shows the picture of the pass before it, the
    // second the one drawn with the new view; then it stands again.
    EXPECT_EQ(frames.back(), turned);
    EXPECT_NE(frames[frames.size() - 2], turned);
    EXPECT_LE(frames.size(), 10u);
    EXPECT_EQ(headless_passes() + headless_waited(), LASTPASS + 1);
}

// ---------------------------------------------------------------- F1, F2, Home

TEST(Pages, F1AndF2ShowTheirPageAndTakeItAwayAgain)
{
    resetprogram();
    const struct {
        uint16_t key;
        int32_t page;
    } steps[] = {
        {RAWKEY_F1, INFO_KEYS}, {RAWKEY_F1, INFO_NONE}, {RAWKEY_F2, INFO_OBJECT}, {RAWKEY_F1, INFO_KEYS},
        {RAWKEY_F2, INFO_OBJECT}, {RAWKEY_F2, INFO_NONE},
    };
    for (const auto& step : steps) {
        key(step.key);
        EXPECT_EQ(infopage, step.page) << step.key;
    }
    EXPECT_EQ(quitflag, 0);
}

// The page lies over the picture in the rows below the message; the picture under it and
// the saved settings are what they were.
TEST(Pages, ThePagesAreDrawnOverThePictureOnly)
{
    Stage plain = quiet();
    ASSERT_EQ(runto(plain).code, 0);
    const Picture still = lastframe();
    const int32_t w = headless_bitmap_width();

    for (uint16_t page : {RAWKEY_F1, RAWKEY_F2}) {
        Stage s = quiet();
        headless_queue_message(10, IDCMP_RAWKEY, page);
        ASSERT_EQ(runto(s).code, 0);
        const Picture shown = lastframe();
        ASSERT_EQ(shown.size(), still.size());
        size_t above = 0, within = 0, below = 0;
        for (size_t i = 0; i < shown.size(); i++) {
            const size_t row = i / size_t(w);
            if (shown[i] == still[i])
                continue;
            (row < 14 ? above : row < 14 + 19 * 9 ? within : below)++;
        }
        EXPECT_EQ(above, 0u) << page;
        EXPECT_GT(within, 100u) << page;
        EXPECT_EQ(below, 0u) << page;
    }
}

// F12 saves the picture without the page over it.
TEST(Pages, F12SavesThePictureWithoutThePage)
{
    Stage plain = quiet();
    ASSERT_EQ(runto(plain).code, 0);
    const Picture still = lastframe();

    Stage s = quiet();
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::create_directories(config);
    writetext(config + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"" + s.dir + "\"\n");
    headless_queue_message(8, IDCMP_RAWKEY, RAWKEY_F1);
    headless_queue_message(12, IDCMP_RAWKEY, RAWKEY_F12);
    ASSERT_EQ(runto(s).code, 0);
    EXPECT_NE(lastframe(), still);       // the page is on the screen
    Picture pixels;
    std::vector<uint32_t> palette;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(readpng8(s.dir + "/kelmo-0001.png", pixels, w, h, palette));
    EXPECT_EQ(pixels, still);
}

TEST(Pages, TheObjectPageTellsTheFileItsCountsAndItsSize)
{
    const ObjectFacts torus{"/some/where/torus.lwo", 1152, 1152, 1, 2, {4.0f, 1.0f, 4.25f}};
    char lines[OBJECTLINES][INFOCHARS + 1];
    objectlines(torus, lines);
    const std::vector<std::string> want = {"file: torus.lwo", "points: 1152", "polygons: 1152",
                                           "layers: 1", "surfaces: 2", "size: 4 x 1 x 4.25"};
    for (int k = 0; k < OBJECTLINES; k++)
        EXPECT_EQ(lines[k], want[size_t(k)]);

    const std::string longname(100, 'n');
    const ObjectFacts big{longname.c_str(), 16777216, 33554432, 1, 70000, {1e9f, 0.001f, 123456.0f}};
    objectlines(big, lines);
    EXPECT_EQ(std::string(lines[0]), "file: " + std::string(INFOCHARS - 6, 'n'));
    EXPECT_STREQ(lines[2], "polygons: 33554432");
    EXPECT_STREQ(lines[5], "size: 1e+09 x 0.001 x 1.235e+05");
}

// The stage's cube: 8 points, 6 faces of one surface, 2 units a side as read (the
// preparation makes it larger).
TEST(Pages, TheShownObjectsFactsAreCountedFromIt)
{
    Stage s = quiet();
    ASSERT_EQ(runto(s, 2).code, 0);
    const ObjectFacts f = shownobjectfacts();
    EXPECT_STREQ(f.file, s.object.c_str());
    EXPECT_EQ(f.points, 8);
    EXPECT_EQ(f.polygons, 6);
    EXPECT_EQ(f.layers, 1);
    EXPECT_EQ(f.surfaces, 1);
    for (float side : f.size)
        EXPECT_EQ(side, 2.0f);
}

// Home: the turn, the mouse's sums, the light and the zoom of the first pass; the settings
// stay.
TEST(Home, BringsBackTheStartingViewAndKeepsTheSettings)
{
    Stage s = quiet({{"rotate", "1.5"}, {"obj style", "3"}});
    headless_queue_message(2, IDCMP_MOUSEMOVE, 0, 55, -20);
    headless_queue_message(2, IDCMP_RAWKEY, RAWKEY_WHEELUP);
    headless_queue_key(3, 'l');
    headless_queue_message(6, IDCMP_RAWKEY, RAWKEY_HOME);
    headless_queue_key(6, 'r');          // the turn stops where Home put it
    ASSERT_EQ(runto(s, 14).code, 0);
    EXPECT_EQ(rotangle, 0.0);
    EXPECT_EQ(mousex, 0);
    EXPECT_EQ(mousey, 0);
    EXPECT_EQ(zoom, 1.0);
    EXPECT_EQ(zoomnotches, 0);
    EXPECT_EQ(objstyle, 3);
    EXPECT_EQ(lightrotate, 1);
    const float lit[3] = {light[0], light[1], light[2]};
    rotatelight();                       // from the mouse's sums of the first pass
    EXPECT_EQ(std::vector<float>(lit, lit + 3), std::vector<float>(light, light + 3));
    const Picture home = lastframe();

    Stage fresh = quiet({{"obj style", "3"}});
    headless_queue_key(3, 'l');
    ASSERT_EQ(runto(fresh, 14).code, 0);
    EXPECT_EQ(lastframe(), home);
}

// ---------------------------------------------------------------- the title

TEST(Title, TheWindowsTitleNamesTheObjectsFile)
{
    Stage s = quiet();
    writefile(s.dir + "/other.lwo", readfile(s.object));
    headless_queue_drop(4, s.dir + "/other.lwo");
    ASSERT_EQ(runto(s, 3).code, 0);
    EXPECT_EQ(headless_window_title(), "object.lwo - Kelmo");

    Stage t = quiet();
    writefile(t.dir + "/other.lwo", readfile(t.object));
    headless_queue_drop(4, t.dir + "/other.lwo");
    ASSERT_EQ(runto(t, 6).code, 0);
    EXPECT_EQ(headless_window_title(), "other.lwo - Kelmo");
}

// ---------------------------------------------------------------- the window's size

// A window resized by hand gets a picture of its size at the end of the pass, as "m" would
// give it; the vars file keeps its size until the settings are saved. A full screen, or the
// size the picture has already, opens nothing again.
TEST(Resize, TheWindowsNewSizeIsThePicturesSize)
{
    struct Case {
        const char* modeid;
        int16_t w, h;
        int32_t picturew, pictureh;
        long opens;
    } cases[] = {
        {"0", 200, 150, 200, 150, 2},
        {"0", 320, 256, 320, 256, 1},
        {"4096", 200, 150, 320, 256, 1},
    };
    for (const Case& c : cases) {
        Stage s = quiet({{"ModeID", c.modeid}});
        headless_queue_message(3, IDCMP_NEWSIZE, 0, c.w, c.h);
        RunResult r = runto(s, 8);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(headless_bitmap_width(), c.picturew) << c.modeid << " " << c.w;
        EXPECT_EQ(headless_bitmap_height(), c.pictureh) << c.modeid << " " << c.w;
        EXPECT_EQ(count("OpenScreen"), c.opens) << c.modeid << " " << c.w;
        char path[4096];
        ASSERT_TRUE(ResolvePath("ENV:Kelmo.vars", path, sizeof path));
        const std::vector<uint8_t> text = readfile(path);
        EXPECT_NE(std::string(text.begin(), text.end()).find("width: 320\n"), std::string::npos);
    }

    Stage saved = quiet();
    headless_queue_message(3, IDCMP_NEWSIZE, 0, 200, 150);
    headless_queue_key(5, 's');
    ASSERT_EQ(runto(saved, 8).code, 0);
    char path[4096];
    ASSERT_TRUE(ResolvePath("ENV:Kelmo.vars", path, sizeof path));
    const std::vector<uint8_t> text = readfile(path);
    EXPECT_NE(std::string(text.begin(), text.end()).find("width: 200\nheight: 150"), std::string::npos);
}

} // namespace
