// test_mainloop.cpp - whole runs of the frame cycle on the headless backend, checked on the visible bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "display/screenmode.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "platform/headless/headless.h"
#include "tests/support/display.h"
#include "tests/support/support.h"

namespace {

// Every ElapsedTime call returns 1/64 s, so each pass measures 4/64 = 1/16 s: all the
// numbers below are exact.
constexpr double TICK = 1.0 / 64;

const char* const STATS_ONE =
    "number of frames: 1\n"
    "all time: 0.062500  average frametime: 0.062500\n"
    "average framerate: 16.000000 fps\n";

// A fresh program with a display to come and nothing to draw (a style past the table draws nothing), so a
// frame shows only the buffers as the test left them and the overlays.
void setuploop()
{
    resetprogram();
    objstyle = FRAMEFUNCS;
    headless_clock_step(TICK);
    headless_keep_frames(true);
}

RunResult runloop()
{
    return runcaptured([] {
        if (!screen)
            opendisplay();
        mainloop();
    });
}

bool startswith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool logged(const std::string& entry)
{
    const std::vector<std::string>& log = headless_log();
    return std::find(log.begin(), log.end(), entry) != log.end();
}

} // namespace

// The fps readings: pass 0 sees only its own render and output (1/32 s, 32 fps), every later
// pass a whole pass (1/16 s, 16 fps); the five slots start at 0.
TEST(MainLoop, ARunShowsItsMessagesAndMeterAndEndsWithTheStatistics)
{
    setuploop();
    rotate = 0.25;
    headless_queue_key(36, 'd');
    headless_queue_key(39, 'q');
    RunResult r = runloop();
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(startswith(r.out,
                           "number of frames: 40\n"
                           "all time: 2.500000  average frametime: 0.062500\n"
                           "average framerate: 16.000000 fps\n"))
        << r.out;
    EXPECT_EQ(rotangle, 10.0);

    const std::vector<std::vector<uint8_t>>& frames = headless_frames();
    ASSERT_EQ(frames.size(), 40u);
    const char* fpstexts[] = {"fps:6.40  ", "fps:9.60  ", "fps:12.80 ", "fps:16.00 ", "fps:19.20 "};
    for (size_t pass = 0; pass < frames.size(); pass++) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        std::vector<Label> labels;
        // "Kelmo" starts at 2.0 s and loses 1/16 s from the second pass on: it is drawn for
        // the last time in pass 32, when 1/16 s is left.
        if (pass <= 32)
            labels.push_back({1, 10, "Kelmo"});
        // Posted in the input step of pass 36, drawn from the next pass on.
        if (pass >= 37)
            labels.push_back({1, 10, "doubleside on"});
        labels.push_back({1, 246, pass < 5 ? fpstexts[pass] : "fps:16.00 "});
        EXPECT_EQ(frames[pass], textpicture(320, 256, labels));
    }
}

TEST(MainLoop, QuittingInTheFirstPassCountsOneFrame)
{
    struct Case {
        const char* what;
        uint32_t cls;
        uint16_t code;
    };
    const Case cases[] = {
        {"q", IDCMP_VANILLAKEY, 'q'},
        {"x", IDCMP_VANILLAKEY, 'x'},
        {"Esc", IDCMP_VANILLAKEY, 0x1B},
        {"left button", IDCMP_MOUSEBUTTONS, SELECTDOWN},
        {"close button", IDCMP_CLOSEWINDOW, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setuploop();
        headless_queue_message(0, c.cls, c.code);
        RunResult r = runloop();
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(startswith(r.out, STATS_ONE)) << r.out;
        EXPECT_EQ(headless_frames().size(), 1u);
        EXPECT_EQ(headless_replied(), 1);
    }
}

// The block drawn into in one pass is the one presented in the next, and the block just
// presented is the next drawing target.
TEST(MainLoop, TheBuffersTakeTurnsOnePassBehind)
{
    setuploop();
    fps = 0;
    ASSERT_EQ(runcaptured([] { opendisplay(); }).code, -1);
    const size_t n = 320 * 256;
    std::memset(chunkybuf1, 7, n);
    std::memset(chunkybuf2, 9, n);
    headless_queue_key(3, 'q');
    ASSERT_EQ(runloop().code, 0);
    const std::vector<std::vector<uint8_t>>& frames = headless_frames();
    ASSERT_EQ(frames.size(), 4u);
    const uint8_t shown[] = {9, 7, 9, 7};
    for (size_t pass = 0; pass < 4; pass++)
        EXPECT_EQ(frames[pass][n - 1], shown[pass]) << "pass " << pass;
}

// With a mode that draws, the first frame is the blank second buffer and the second frame is
// the first pass's picture under the overlay.
TEST(MainLoop, TheFirstPictureIsShownInTheSecondPass)
{
    setuploop();
    objstyle = 0;            // the effect figure needs no object
    fps = 0;
    dot = static_cast<uint8_t*>(AllocVec(DOTBYTES));
    ASSERT_NE(dot, nullptr);
    makesintab();
    makedot();

    makebuffers(320, 256);
    renderframe();
    std::vector<uint8_t> first(chunkybuf1, chunkybuf1 + 320 * 256);
    ASSERT_TRUE(shows(first));
    runcaptured([] { closedisplay(); });

    headless_queue_key(1, 'q');
    ASSERT_EQ(runloop().code, 0);
    const std::vector<std::vector<uint8_t>>& frames = headless_frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], textpicture(320, 256, {{1, 10, "Kelmo"}}));
    EXPECT_EQ(frames[1], overlaid(first, 320, 256, {{1, 10, "Kelmo"}}));
}

TEST(MainLoop, AllMessagesOfAPassAreHandledInTheirOrder)
{
    setuploop();
    headless_queue_key(0, 'b');
    headless_queue_key(0, 'b');
    headless_queue_key(0, 'e');
    headless_queue_message(0, IDCMP_MOUSEBUTTONS, MENUDOWN);
    headless_queue_message(0, IDCMP_MOUSEMOVE, 0, 5, -3);
    headless_queue_message(0, IDCMP_MOUSEMOVE, 0, 5, -3);
    headless_queue_key(0, 'q');
    ASSERT_EQ(runloop().code, 0);
    EXPECT_EQ(headless_frames().size(), 1u);
    EXPECT_EQ(headless_replied(), 7);
    EXPECT_EQ(clearstyle, 2);
    EXPECT_EQ(objstyle, 1);
    EXPECT_STREQ(messagetext, "mode: envmap");
    EXPECT_EQ(mousex, 10);
    EXPECT_EQ(mousey, -6);
}

TEST(MainLoop, AModeChangeAndAQuitInOnePassRunTheRequesterFirst)
{
    setuploop();
    headless_answer_screenmode(MODEID_WINDOW, 640, 480);
    headless_queue_key(0, 'm');
    headless_queue_key(0, 'q');
    RunResult r = runloop();
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(logged("AslRequest screenmode"));
    EXPECT_EQ(moderequest, 0);
    size_t params = r.out.find("display parameters: 0x00000000, 640, 480\n");
    size_t stats = r.out.find(STATS_ONE);
    ASSERT_NE(params, std::string::npos) << r.out;
    ASSERT_NE(stats, std::string::npos) << r.out;
    EXPECT_LT(params, stats);
}

// The pass after the change draws on the new screen: new blank buffers, the gamma message of
// the reopening, and the meter ten rows above the new bottom.
TEST(MainLoop, AfterAModeChangeThePassesUseTheNewDisplay)
{
    setuploop();
    headless_answer_screenmode(MODEID_FULLSCREEN, 640, 480);
    headless_queue_key(0, 'm');
    headless_queue_key(1, 'q');
    ASSERT_EQ(runloop().code, 0);
    const std::vector<std::vector<uint8_t>>& frames = headless_frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].size(), 320u * 256u);
    EXPECT_EQ(frames[1], textpicture(640, 480, {{1, 10, "R-gamma:1.00 G-gamma:1.00 B-gamma:1.00"},
                                                {1, 470, "fps:9.60  "}}));
}

// A mode and size that cannot be opened: the next pass draws on the display the session had,
// with the failure as the message, and the run ends normally.
TEST(MainLoop, AModeThatCannotBeOpenedBringsTheOldDisplayBack)
{
    setuploop();
    fps = 0;
    headless_answer_screenmode(MODEID_WINDOW, 99999, 1);
    headless_queue_key(0, 'm');
    headless_queue_key(2, 'q');
    RunResult r = runloop();
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("display parameters: 0x00000000, 99999, 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("number of frames: 3\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "kelmo: no screen of 99999 x 1 in mode 0x00000000; the display is opened again at "
                     "0x00000000, 320 x 256\n");
    const std::vector<std::vector<uint8_t>>& frames = headless_frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1], textpicture(320, 256, {{1, 10, "Couldn't open screen"}}));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 256);
}

std::string varsat(uint32_t modeid, int32_t w, int32_t h)
{
    return "gammas: 1.000000 1.000000 1.000000\nrotate: 0.000000\nobj style: 7\nclear style: 0\n"
           "fps: 0\ndots: 0\ndot lum: 25600\ndot lum in blur: 2560\ninternal c2p enabled: 0\n"
           "envmap filename: Kelmo_envmap.chunky\nModeID: " + std::to_string(int32_t(modeid)) +
           "\nwidth: " + std::to_string(w) + "\nheight: " + std::to_string(h) +
           "\n*** Please don't edit this file! ***";
}

// "w" with a file of another mode and size: at the end of its pass the display is opened at
// them, as after "m", so that a save writes a mode and size that were open together. When
// they cannot be had, the display comes back as it was.
TEST(MainLoop, LoadedSettingsOpenTheirDisplayAtTheEndOfThePass)
{
    struct Case {
        const char* name;
        DisplayMode loaded;
        bool nomemory;
        DisplayMode shown;       // from the pass after the load
        const char* message;     // drawn in that pass
    };
    const Case cases[] = {
        // the opening's palette posts the gammas, as after "m"
        {"another mode and size", {MODEID_FULLSCREEN, 640, 480}, false, {MODEID_FULLSCREEN, 640, 480},
         "R-gamma:1.00 G-gamma:1.00 B-gamma:1.00"},
        {"the same", {MODEID_WINDOW, 320, 256}, false, {MODEID_WINDOW, 320, 256}, "loading vars from ENV:Kelmo.vars"},
        {"no memory for it", {MODEID_FULLSCREEN, 640, 480}, true, {MODEID_WINDOW, 320, 256},
         "Couldn't allocate *chunkybuf1 memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setuploop();
        std::string dir = scratchdir();
        std::filesystem::create_directories(dir + "/run/kelmo");
        writetext(dir + "/run/kelmo/Kelmo.vars", varsat(c.loaded.modeid, c.loaded.width, c.loaded.height));
        fps = 0;
        ASSERT_EQ(opentestdisplay(320, 256).code, -1);
        const size_t opened = headless_log().size();
        if (c.nomemory)
            headless_fail_alloc_at(1);
        headless_queue_key(1, 'w');
        headless_queue_key(2, 's');
        headless_queue_key(3, 'q');
        RunResult r = runloop();
        ASSERT_EQ(r.code, 0) << r.out;
        const std::vector<std::vector<uint8_t>>& frames = headless_frames();
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_EQ(frames[1].size(), 320u * 256u);
        EXPECT_EQ(frames[2], textpicture(c.shown.width, c.shown.height, {{1, 10, c.message}}));
        const bool reopened = std::count(headless_log().begin() + long(opened), headless_log().end(), "OpenScreen") > 0;
        EXPECT_EQ(reopened, c.loaded.width != 320);
        EXPECT_EQ(r.out.find("display parameters:") != std::string::npos, c.loaded.width != 320) << r.out;
        std::vector<uint8_t> saved = readfile(dir + "/run/kelmo/Kelmo.vars");
        EXPECT_EQ(std::string(saved.begin(), saved.end()), varsat(c.shown.modeid, c.shown.width, c.shown.height));
    }
}

// Time in the "t" requester counts in the pass and the statistics, but the message after it
// still shows for its two seconds of passes.
TEST(MainLoop, TimeInARequesterDoesNotUseUpTheMessage)
{
    setuploop();
    fps = 0;
    std::string dir = scratchdir();
    writefile(dir + "/tex.chunky", std::vector<uint8_t>(16, 1));
    envmapbuf = static_cast<uint8_t*>(AllocVec(ENVMAPSIZE));
    headless_requester_seconds(30.0);
    headless_answer_file(dir, "tex.chunky");
    headless_queue_key(3, 't');
    headless_queue_key(40, 'q');
    RunResult r = runloop();
    ASSERT_EQ(r.code, 0) << r.out;
    // 41 passes of 4/64 s and the 30 s of the requester
    EXPECT_TRUE(startswith(r.out, "envmap filename: " + dir + "/tex.chunky\nnumber of frames: 41\n"
                                  "all time: 32.562500  average frametime: 0.794207\n")) << r.out;
    const std::vector<std::vector<uint8_t>>& frames = headless_frames();
    ASSERT_EQ(frames.size(), 41u);
    // Posted in pass 3; pass 4 takes off pass 3 without the requester's time: 3/64 s (the
    // requester's own clock saw one step of the pass), then 4/64 s a pass: 1/64 s is left
    // after pass 35, so pass 36 is the last to draw it.
    for (size_t pass = 4; pass < frames.size(); pass++) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        std::vector<Label> labels;
        if (pass <= 36)
            labels.push_back({1, 10, "new texture loaded"});
        EXPECT_EQ(frames[pass], textpicture(320, 256, labels));
    }
}

// Pass times too short for the timer: the meter keeps its empty average instead of showing
// an infinite one, and the statistics still print.
TEST(MainLoop, AClockThatNeverAdvancesStillEndsCleanly)
{
    setuploop();
    headless_clock_step(0.0);
    headless_queue_key(2, 'q');
    RunResult r = runloop();
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(startswith(r.out, "number of frames: 3\nall time: 0.000000  average frametime: 0.000000\n")) << r.out;
    ASSERT_EQ(headless_frames().size(), 3u);
    EXPECT_EQ(headless_frames()[2], textpicture(320, 256, {{1, 10, "Kelmo"}, {1, 246, "fps:0.00  "}}));
}
