// test_oddsettings.cpp - vars files with values the commands never make: sizes, modes, styles, brightness, gammas, rotation, texture path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/mainloop.h"
#include "core/settings.h"
#include "display/palette.h"
#include "display/screenmode.h"
#include "platform/headless/headless.h"
#include "tests/support/display.h"
#include "tests/support/reliability.h"

namespace {

const std::string INT32MAX = "2147483647";
const std::string INT32MIN = "-2147483648";

// Every style with every clear style, one after the other from pass 1 on: "e" gives the
// effect, each "b" the next clear style, and every fourth one the right button the next
// style. Ends with "q" in pass 28, so 29 passes are run.
void queueeverystyle()
{
    headless_queue_key(0, 'e');
    for (long c = 1; c < 28; c++) {
        headless_queue_key(c, 'b');
        if (c % 4 == 0)
            headless_queue_message(c, IDCMP_MOUSEBUTTONS, MENUDOWN);
    }
    headless_queue_key(28, 'q');
}

// A run whose message is gone from the third pass on (a second a phase) and whose fps meter
// is off, so that from then on the screen shows nothing but the picture.
RunResult runquiet(const Stage& s)
{
    headless_clock_step(1.0);
    headless_keep_frames(true);
    return runstage(s);
}

// A mode or size that cannot be opened would end every start: it is put back to its start
// value on loading, with a line on standard error naming the file and the value, and the
// viewer runs. The other display fields stay as loaded where they can be opened.
TEST(OddSettings, DisplaysThatCannotBeOpenedStartAtTheStartValues)
{
    struct Case {
        VarFields fields;
        DisplayMode opened;
        std::vector<std::string> lines;      // on standard error, after "kelmo: <file>: "
    };
    const std::string width0 = "width 0 cannot be used; the start value 320 is used instead";
    const std::string height0 = "height 0 cannot be used; the start value 256 is used instead";
    const Case cases[] = {
        {{{"width", "0"}}, {0, 320, 256}, {width0}},
        {{{"height", "0"}, {"width", "640"}}, {0, 640, 256}, {height0}},
        {{{"width", "-1"}}, {0, 320, 256}, {"width -1 cannot be used; the start value 320 is used instead"}},
        {{{"width", "-320"}, {"height", "-256"}}, {0, 320, 256},
         {"width -320 cannot be used; the start value 320 is used instead",
          "height -256 cannot be used; the start value 256 is used instead"}},
        {{{"width", INT32MAX}, {"height", INT32MAX}}, {0, 320, 256},
         {"width 2147483647 cannot be used; the start value 320 is used instead",
          "height 2147483647 cannot be used; the start value 256 is used instead"}},
        {{{"width", "99999999999"}}, {0, 320, 256},
         {"width 2147483647 cannot be used; the start value 320 is used instead"}},
        {{{"width", "16385"}, {"height", "16"}}, {0, 320, 16},
         {"width 16385 cannot be used; the start value 320 is used instead"}},
        {{{"ModeID", "74565"}, {"width", "640"}, {"height", "480"}}, {0, 640, 480},
         {"ModeID 0x00012345 cannot be used; the start value 0x00000000 is used instead"}},
        {{{"ModeID", "-1"}, {"width", "0"}}, {0, 320, 256},
         {"ModeID 0xffffffff cannot be used; the start value 0x00000000 is used instead", width0}},
        {{{"ModeID", "4096"}, {"width", "16384"}, {"height", "16"}}, {MODEID_FULLSCREEN, 16384, 16}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(varswith(c.fields));
        Stage s = stage(c.fields);
        headless_queue_key(0, 'q');
        RunResult r = runstage(s);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("number of frames: 1\n"), std::string::npos) << r.out;
        EXPECT_EQ(headless_last_screen().tags.SA_DisplayID, c.opened.modeid);
        EXPECT_EQ(headless_last_screen().tags.SA_Width, c.opened.width);
        EXPECT_EQ(headless_last_screen().tags.SA_Height, c.opened.height);
        std::string want;
        for (const std::string& line : c.lines)
            want += "kelmo: " + s.dir + "/run/kelmo/Kelmo.vars: " + line + "\n";
        EXPECT_EQ(r.err, want);
        expectallreleased(2);
    }
}

// Sizes far below any screen: nothing breaks, and where no row is drawable and the text
// falls outside, the screen stays black.
TEST(OddSettings, TinyDisplaysRunEveryStyleAndClearStyle)
{
    struct Case {
        int32_t w, h;
        bool shows;
    };
    const Case cases[] = {
        {1, 1, false}, {320, 1, false}, {2, 2, false}, {37, 4, false},
        {1, 256, true}, {37, 23, true}, {3, 17, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        Stage s = stage({{"width", std::to_string(c.w)}, {"height", std::to_string(c.h)},
                         {"fps", "0"}, {"dots", "1"}});
        queueeverystyle();
        RunResult r = runquiet(s);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("number of frames: 29\n"), std::string::npos) << r.out;
        ASSERT_EQ(headless_frames().size(), 29u);
        bool any = false;
        for (size_t k = 2; k < headless_frames().size(); k++) {
            ASSERT_EQ(headless_frames()[k].size(), size_t(c.w) * size_t(c.h));
            any = any || shows(headless_frames()[k]);
        }
        EXPECT_EQ(any, c.shows);
        expectallreleased(2);
    }
}

TEST(OddSettings, StylesOutsideTheTableDrawNothing)
{
    struct Case {
        std::string objstyle;
        std::string clearstyle;
        bool shows;
    };
    const Case cases[] = {
        {"8", "0", false}, {"-1", "2", false}, {INT32MAX, "1", false}, {INT32MIN, "3", false},
        {"5", "0", true},           // the same run with a style in the table draws
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("obj style " + c.objstyle + ", clear style " + c.clearstyle);
        Stage s = stage({{"obj style", c.objstyle}, {"clear style", c.clearstyle}, {"fps", "0"}, {"dots", "1"}});
        headless_queue_key(5, 'q');
        RunResult r = runquiet(s);
        ASSERT_EQ(r.code, 0) << r.out;
        ASSERT_EQ(headless_frames().size(), 6u);
        bool any = false;
        for (size_t k = 2; k < 6; k++)
            any = any || shows(headless_frames()[k]);
        EXPECT_EQ(any, c.shows);
    }
}

// A clear style outside 0 to 3 leaves the render target as it was, so each picture holds
// everything the one two passes before it held, while the object turns.
TEST(OddSettings, ClearStylesOutsideTheTableKeepEveryTrail)
{
    struct Case {
        std::string clearstyle;
        bool keeps;
    };
    const Case cases[] = {{"4", true}, {"-1", true}, {INT32MIN, true}, {INT32MAX, true}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("clear style " + c.clearstyle);
        Stage s = stage({{"obj style", "5"}, {"clear style", c.clearstyle}, {"fps", "0"}});
        for (long p = 0; p < 8; p++)
            headless_queue_message(p, IDCMP_MOUSEMOVE, 0, 40, 13);
        headless_queue_key(8, 'q');
        RunResult r = runquiet(s);
        ASSERT_EQ(r.code, 0) << r.out;
        const auto& frames = headless_frames();
        ASSERT_EQ(frames.size(), 9u);
        bool keeps = true;
        for (size_t k = 4; k < frames.size(); k++)
            for (size_t p = 0; p < frames[k].size(); p++)
                keeps = keeps && (frames[k - 2][p] == 0 || frames[k][p] != 0);
        EXPECT_EQ(keeps, c.keeps);
        EXPECT_TRUE(shows(frames.back()));
    }
}

// A negative brightness darkens no further than black; a huge one saturates every lit pixel.
TEST(OddSettings, BrightnessBeyondItsRange)
{
    struct Case {
        std::string clearstyle, dotlum, dotluminblur;
        bool shows;
        bool onlyfull;           // every pixel either 0 or 255
    };
    const Case cases[] = {
        {"0", "-131072", "2560", false, true},
        {"0", INT32MIN, "2560", false, true},
        {"0", INT32MAX, "2560", true, true},
        {"1", "25600", "-1", false, true},
        {"2", "25600", INT32MIN, false, true},
        {"0", "25600", "2560", true, false},      // the usual brightness has shades
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("clear style " + c.clearstyle + ", dot lum " + c.dotlum + ", in blur " + c.dotluminblur);
        Stage s = stage({{"obj style", "6"}, {"clear style", c.clearstyle}, {"dot lum", c.dotlum},
                         {"dot lum in blur", c.dotluminblur}, {"fps", "0"}});
        headless_queue_key(5, 'q');
        RunResult r = runquiet(s);
        ASSERT_EQ(r.code, 0) << r.out;
        bool any = false, onlyfull = true;
        for (size_t k = 2; k < headless_frames().size(); k++) {
            any = any || shows(headless_frames()[k]);
            for (uint8_t v : headless_frames()[k])
                onlyfull = onlyfull && (v == 0 || v == 255);
        }
        EXPECT_EQ(any, c.shows);
        EXPECT_EQ(onlyfull, c.onlyfull);
    }
}

// Gammas of 0 or below or huge: the palette loaded is each channel's value kept in 0..255,
// and the gamma message is cut to what its buffer holds. Gammas that are not finite (NaN made
// the picture black, infinite ones yellow) load as their start value, 1.0.
TEST(OddSettings, GammasOutOfRangeKeepThePaletteAndTheMessageInBounds)
{
    struct Case {
        const char* gammas;
        double r, g, b;
        int replaced;            // lines on standard error
    };
    const Case cases[] = {
        {"0 -1 nan", 0.0, -1.0, 1.0, 1},
        {"-inf inf -0", 1.0, 1.0, -0.0, 2},
        {"0.000001 -0.5 1e-300", 0.000001, -0.5, 1e-300, 0},
        {"1e300 1e300 1e300", 1e300, 1e300, 1e300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gammas);
        Stage s = stage({{"gammas", c.gammas}});
        // The screen-mode change opens the display again, and nothing posts after its palette.
        headless_answer_screenmode(MODEID_WINDOW, 320, 256);
        headless_queue_key(0, 'm');
        headless_queue_key(2, 'q');
        RunResult r = runstage(s);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(rgamma, c.r);
        EXPECT_EQ(ggamma, c.g);
        EXPECT_EQ(bgamma, c.b);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.replaced) << r.err;
        const uint32_t* loaded = headless_palette();
        for (int i = 0; i < 256; i++) {
            uint32_t want = uint32_t(gammavalue(i, rgamma)) << 16 | uint32_t(gammavalue(i, ggamma)) << 8 |
                            uint32_t(gammavalue(i, bgamma));
            ASSERT_EQ(loaded[i], want) << "index " << i;
        }
        char full[1200];
        std::snprintf(full, sizeof full, "R-gamma:%1.2f G-gamma:%1.2f B-gamma:%1.2f", rgamma, ggamma, bgamma);
        EXPECT_EQ(std::string(messagetext), std::string(full).substr(0, 99));
    }
    EXPECT_EQ(std::strlen(messagetext), 99u);
}

// The turn accumulates the rotation each pass: one that is not finite would leave every
// point undefined, so it loads as 0 and the object is drawn; a huge one still turns.
TEST(OddSettings, RotationThatIsNoNumberOrHuge)
{
    struct Case {
        const char* rotate;
        const char* objstyle;
        bool replaced;
    };
    const Case cases[] = {
        {"nan", "0", true}, {"nan", "1", true}, {"inf", "4", true}, {"-inf", "0", true},
        {"1e300", "0", false}, {"-1e300", "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("rotate ") + c.rotate + ", obj style " + c.objstyle);
        Stage s = stage({{"rotate", c.rotate}, {"obj style", c.objstyle}, {"fps", "0"}});
        headless_queue_key(5, 'q');
        RunResult r = runquiet(s);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("number of frames: 6\n"), std::string::npos);
        EXPECT_EQ(r.err.find(std::string(": rotate ") + c.rotate + " cannot be used; the start value 0.000000") !=
                      std::string::npos,
                  c.replaced)
            << r.err;
        bool any = false;
        for (size_t k = 3; k < headless_frames().size(); k++)
            any = any || shows(headless_frames()[k]);
        EXPECT_TRUE(any);
    }
}

// A texture path that starts with a 0 byte would be an empty path, which a save writes as
// nothing, so that the next load took the ModeID line for the path: the path is kept.
TEST(OddSettings, ATexturePathStartingWithAZeroByteKeepsThePath)
{
    Stage s = stage({{"envmap filename", std::string("\0junk", 5)}, {"ModeID", "4096"},
                     {"width", "640"}, {"height", "480"}});
    std::strcpy(envmapfilename, "previous.chunky");
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "as written" : "saved and loaded again");
        ASSERT_EQ(loadvars(VARS_ENV), 1);
        EXPECT_STREQ(envmapfilename, "previous.chunky");
        EXPECT_EQ(ModeID, 4096u);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
        savevars(VARS_ENV);
        width = height = 0;
        ModeID = 0;
    }
    std::vector<uint8_t> saved = readfile(s.dir + "/run/kelmo/Kelmo.vars");
    EXPECT_NE(std::string(saved.begin(), saved.end()).find("envmap filename: previous.chunky\n"), std::string::npos);
}

}  // namespace
