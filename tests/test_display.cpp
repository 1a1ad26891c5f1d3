// test_display.cpp - opening and closing the display, the palette load, the frame output and the overlays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/output.h"
#include "display/overlay.h"
#include "display/palette.h"
#include "platform/headless/headless.h"
#include "tests/support/display.h"
#include "tests/support/support.h"

namespace {

// Drives the display code against the headless backend, from opening through palette load, frame
// output and overlays to closing, and checks what it leaves on the screen and in the call log.
// Each test starts from resetprogram(), because buffers, gammas, phase times and the message are
// program-wide state that would otherwise carry over. Tests that need a screen then go through
// opentestdisplay(), whose result has code -1 when opening came back and 20 when it ended the
// program. The backend can be told to fail its nth allocation, and its counts of live blocks,
// screens and windows show whether closedisplay() gave everything back.
long logcount(const std::string& entry)
{
    const std::vector<std::string>& log = headless_log();
    return std::count(log.begin(), log.end(), entry);
}

// Gives the place of the first matching entry, or -1 if there is none. A missing entry therefore
// sorts before every logged one, so an order check with "less than" also needs proof that the
// earlier call was made.
long logindex(const std::string& entry)
{
    const std::vector<std::string>& log = headless_log();
    auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : static_cast<long>(it - log.begin());
}

// Looks at the pointers only: true when the five frame buffers, the screen, the window and the
// three screen buffers are all null. It cannot see a block whose pointer was cleared without
// freeing it, which is why tests pair it with headless_live_blocks().
bool nothingheld()
{
    return !chunkybuf1 && !chunkybuf2 && !zbuf && !planarbuf1 && !planarbuf2 && !screen && !window &&
           !screenbuffers[0] && !screenbuffers[1] && !screenbuffers[2];
}

} // namespace

// ------------------------------------------------------------------ opening and closing

TEST(Display, OpensEverythingAtTheSettingsSize)
{
    resetprogram();
    RunResult r = opentestdisplay(320, 256);
    ASSERT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(r.out, "");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Width, 320);
    EXPECT_EQ(screen->Height, 256);
    EXPECT_EQ(headless_bitmap_width(), 320);
    EXPECT_EQ(headless_bitmap_height(), 256);
    ASSERT_NE(window, nullptr);
    for (ScreenBuffer* sb : screenbuffers)
        EXPECT_NE(sb, nullptr);
    EXPECT_TRUE(chunkybuf1 && chunkybuf2 && zbuf && planarbuf1 && planarbuf2);

    // The frame rastport draws straight into the visible bitmap, white over black.
    ASSERT_NE(screenbuffers[0], nullptr);
    EXPECT_EQ(framerp.bitmap, screenbuffers[0]->sb_BitMap);
    EXPECT_EQ(framerp.bitmap, screen->bitmap);
    EXPECT_EQ(framerp.FgPen, 255);
    EXPECT_EQ(framerp.BgPen, 0);
    EXPECT_EQ(framerp.DrawMode, JAM2);

    EXPECT_LT(logindex("OpenScreen"), logindex("OpenWindow"));
    // Without this line the order check above would also pass when OpenScreen was never logged,
    // since its index would be -1.
    EXPECT_GE(logindex("OpenScreen"), 0);
}

TEST(Display, OpeningLoadsThePaletteAndShowsTheGammas)
{
    resetprogram();
    // The gammas are set before opening because the palette is computed and loaded while the
    // display opens.
    rgamma = 3.0;
    ggamma = 1.0;
    bgamma = 0.5;
    ASSERT_EQ(opentestdisplay(320, 256).code, -1);
    const uint32_t* pal = headless_palette();
    EXPECT_EQ(pal[0], 0x000000u);
    // Each channel is 255 * (64/255)^(1/gamma), rounded down. Gamma 3.0 gives 160.8, so A0; gamma
    // 1.0 leaves 64, which is 40; gamma 0.5 squares the ratio and gives 16.06, so 10. Entries 0
    // and 255 are the same for every positive gamma, as 0 and 1 do not change under a power.
    EXPECT_EQ(pal[64], 0xA04010u);
    EXPECT_EQ(pal[255], 0xFFFFFFu);
    EXPECT_STREQ(messagetext, "R-gamma:3.00 G-gamma:1.00 B-gamma:0.50");
    EXPECT_EQ(messagetimer, 2.0);
}

TEST(Display, ClosingReleasesEverythingOnce)
{
    resetprogram();
    ASSERT_EQ(opentestdisplay(320, 256).code, -1);
    RunResult first = runcaptured([] { closedisplay(); });
    EXPECT_EQ(first.out, "changescreenbuffer done\n");
    EXPECT_TRUE(nothingheld());
    EXPECT_EQ(framerp.bitmap, nullptr);
    EXPECT_EQ(headless_live_blocks(), 0);
    // Two frame waits follow the switch back to buffer 0, and the first must come before the
    // window closes.
    EXPECT_EQ(logcount("WaitTOF"), 2);
    EXPECT_EQ(logcount("CloseWindow"), 1);
    EXPECT_EQ(logcount("CloseScreen"), 1);
    EXPECT_LT(logindex("WaitTOF"), logindex("CloseWindow"));
    EXPECT_LT(logindex("CloseWindow"), logindex("CloseScreen"));

    // A second close must find nothing to do: it prints nothing and adds no log entry. Other tests
    // rely on this when they call closedisplay() after an opening that failed.
    size_t logged = headless_log().size();
    RunResult second = runcaptured([] { closedisplay(); });
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(headless_log().size(), logged);
}

TEST(Display, ClosingWhatWasNeverOpenedDoesNothing)
{
    resetprogram();
    RunResult r = runcaptured([] { closedisplay(); });
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(headless_log().empty());
}

TEST(Display, EachFrameBufferFailureHasItsMessage)
{
    struct Case {
        // Counts memory allocations from 1 in the order the display makes them, so the number also
        // fixes that order: 3 must be the depth buffer.
        long nth;
        const char* message;
    };
    const Case cases[] = {
        {1, "Couldn't allocate *chunkybuf1 memory\n"},
        {2, "Couldn't allocate *chunkybuf2 memory\n"},
        {3, "Couldn't allocate *zbuf memory\n"},
        {4, "Couldn't allocate *planarbuf1 memory\n"},
        {5, "Couldn't allocate *planarbuf2 memory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        resetprogram();
        headless_fail_alloc_at(c.nth);
        RunResult r = opentestdisplay(320, 256);
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, c.message);
        // The frame buffers come before the screen, so a failure among them means that OpenScreen
        // was not reached.
        EXPECT_EQ(logindex("OpenScreen"), -1);
        // What was allocated before the failure goes with the display.
        EXPECT_EQ(runcaptured([] { closedisplay(); }).out, "");
        EXPECT_TRUE(nothingheld());
        EXPECT_EQ(headless_live_blocks(), 0);
    }
}

TEST(Display, OpensInItsFixedOrderWithItsAttributes)
{
    resetprogram();
    ASSERT_EQ(opentestdisplay(640, 480, MODEID_FULLSCREEN).code, -1);
    // The log is compared whole, so an extra, missing or moved call fails the test. Change this
    // list together with the opening sequence.
    const std::vector<std::string> opening = {
        "OpenScreen", "OpenWindow", "AllocScreenBuffer", "AllocScreenBuffer", "AllocScreenBuffer",
        "LoadRGB32", "SetPointer",
    };
    EXPECT_EQ(headless_log(), opening);
    EXPECT_TRUE(headless_pointer_hidden());

    const HeadlessScreenOpen& s = headless_last_screen();
    EXPECT_EQ(s.tags.SA_DisplayID, MODEID_FULLSCREEN);
    EXPECT_EQ(s.tags.SA_Overscan, OSCAN_TEXT);
    EXPECT_EQ(s.tags.SA_Width, 640);
    EXPECT_EQ(s.tags.SA_Height, 480);
    EXPECT_EQ(s.tags.SA_Depth, 8);
    EXPECT_TRUE(s.tags.SA_AutoScroll);
    EXPECT_EQ(s.pens, (std::vector<uint16_t>{0, 1, 1, 2, 1, 3, 2, 0, 2, 1, 2, 1}));
    EXPECT_EQ(s.title, "<Esc> to quit.");
    EXPECT_FALSE(s.tags.SA_ShowTitle);
    EXPECT_TRUE(s.tags.SA_Quiet);
    EXPECT_TRUE(s.tags.SA_Interleaved);
    EXPECT_EQ(s.fontname, "topaz.font");
    EXPECT_EQ(s.fontsize, 8);

    // Buttons, moves as deltas, cursor keys, characters, and the desktop's close button.
    const WindowTags& w = headless_last_window();
    EXPECT_EQ(w.WA_CustomScreen, screen);
    EXPECT_TRUE(w.WA_Activate && w.WA_ReportMouse && w.WA_Borderless && w.WA_RMBTrap && w.WA_NoCareRefresh);
    EXPECT_EQ(w.WA_IDCMP, 0x00300418u | IDCMP_CLOSEWINDOW);

    runcaptured([] { closedisplay(); });
    const std::vector<std::string> closing = {
        "ChangeScreenBuffer", "WaitTOF", "WaitTOF", "FreeScreenBuffer", "FreeScreenBuffer",
        "FreeScreenBuffer", "CloseWindow", "CloseScreen",
    };
    // The log still begins with the seven opening entries; skipping them leaves what closing
    // added. The screen buffers are freed after both waits and before the window and screen they
    // belong to.
    EXPECT_EQ(std::vector<std::string>(headless_log().begin() + opening.size(), headless_log().end()), closing);
}

// The screen opened, the window did not: the exit closes the screen and frees the buffers.
TEST(Display, AWindowThatDoesNotOpenEndsTheProgram)
{
    resetprogram();
    // The backend counts its own objects apart from memory blocks: 1 is the screen and 2 is the
    // window.
    headless_fail_platform_alloc_at(2);
    RunResult r = opentestdisplay(320, 256);
    EXPECT_EQ(r.code, 20);
    EXPECT_EQ(r.out, "Couldn't open window\n");
    runcaptured([] { closedisplay(); });
    EXPECT_EQ(headless_open_screens(), 0);
    EXPECT_EQ(headless_live_blocks(), 0);
    EXPECT_TRUE(nothingheld());
}

// All three are asked for before any is looked at; the line is printed, then the exit
// (which shows buffer 0 again if it exists) prints the same text without a line end.
TEST(Display, AScreenBufferFailureIsReportedTwice)
{
    struct Case {
        long nth;                // of the backend's allocations: screen, window, then the buffers
        const char* out;
    };
    // With count 3 it is buffer 0 that fails, so there is nothing to switch back to and no
    // "changescreenbuffer done". Counts 4 and 5 leave buffer 0 in place, and the line appears
    // between the two messages.
    const Case cases[] = {
        {3, "AllocScreenBuffer() failed\nAllocScreenBuffer() failed"},
        {4, "AllocScreenBuffer() failed\nchangescreenbuffer done\nAllocScreenBuffer() failed"},
        {5, "AllocScreenBuffer() failed\nchangescreenbuffer done\nAllocScreenBuffer() failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nth);
        resetprogram();
        headless_fail_platform_alloc_at(c.nth);
        RunResult r = opentestdisplay(320, 256);
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, c.out);
        // Screen, window and three buffers make 5 even when the first buffer fails, which shows
        // that the requests do not stop at the first null.
        EXPECT_EQ(headless_platform_alloc_count(), 5);
        runcaptured([] { closedisplay(); });
        EXPECT_EQ(headless_live_screenbuffers(), 0);
        EXPECT_EQ(headless_open_windows(), 0);
        EXPECT_EQ(headless_open_screens(), 0);
        EXPECT_EQ(headless_live_blocks(), 0);
    }
}

// A size that gives no display, or more pixels than the buffers can be indexed with, fails
// like an allocation: the screen is never asked for it.
TEST(Display, UnusableSizesFailAtTheFirstBuffer)
{
    const int32_t big = std::numeric_limits<int32_t>::max();
    // Both sides must be checked, not just their product: -1 x -1 gives 1 and would look like a
    // usable size.
    const int32_t sizes[][2] = {
        {0, 256}, {320, 0}, {0, 0}, {-320, 256}, {320, -256}, {-1, -1},
        {65536, 65536},         // the product is 2^32: 0 in 32 bits
        {46341, 46341},         // just past 2^31 pixels
        {big, big}, {std::numeric_limits<int32_t>::min(), -1},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + " x " + std::to_string(s[1]));
        resetprogram();
        RunResult r = opentestdisplay(s[0], s[1]);
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, "Couldn't allocate *chunkybuf1 memory\n");
        // The message is that of a failed allocation, yet the allocator was not called: the size
        // is turned down first.
        EXPECT_EQ(headless_alloc_count(), 0);
        EXPECT_EQ(logindex("OpenScreen"), -1);
    }
}

TEST(Display, AScreenThatDoesNotOpenEndsTheProgram)
{
    resetprogram();
    RunResult r = opentestdisplay(320, 256, 0x00012345);
    EXPECT_EQ(r.code, 20);
    EXPECT_EQ(r.out, "Couldn't open screen\n");
    EXPECT_EQ(window, nullptr);
    runcaptured([] { closedisplay(); });
    // By the time the screen is refused the five frame buffers exist, so a count of 0 shows that
    // they were freed as well.
    EXPECT_EQ(headless_live_blocks(), 0);
}

TEST(Display, TheSmallestScreenOpens)
{
    resetprogram();
    RunResult r = opentestdisplay(1, 1);
    EXPECT_EQ(r.code, -1) << r.out;
    EXPECT_EQ(headless_bitmap_width(), 1);
    EXPECT_EQ(headless_bitmap_height(), 1);
}

TEST(Display, ReopeningAtANewSizeMakesNewBuffers)
{
    resetprogram();
    ASSERT_EQ(opentestdisplay(320, 256).code, -1);
    // Four byte buffers and the 16-bit depth buffer.
    EXPECT_EQ(headless_live_bytes(), 320u * 256u * 6u);
    runcaptured([] { closedisplay(); });
    ASSERT_EQ(opentestdisplay(640, 480).code, -1);
    EXPECT_EQ(headless_bitmap_width(), 640);
    EXPECT_EQ(headless_bitmap_height(), 480);
    // Five blocks, not ten: the buffers of the first size are gone and were not kept beside the
    // new ones.
    EXPECT_EQ(headless_live_blocks(), 5);
    EXPECT_EQ(headless_live_bytes(), 640u * 480u * 6u);
    // The last element of each is inside its block (the sanitizer build sees the rest).
    const size_t last = 640 * 480 - 1;
    chunkybuf1[last] = chunkybuf2[last] = planarbuf1[last] = planarbuf2[last] = 1;
    zbuf[last] = 1;
    // Only the last elements were written, so the first ones show that new buffers start out as
    // zero.
    EXPECT_EQ(chunkybuf1[0] + chunkybuf2[0] + zbuf[0] + planarbuf1[0] + planarbuf2[0], 0);
}

// ------------------------------------------------------------------ palette

TEST(Palette, RebuildReloadsTheScreenAndPostsTheGammas)
{
    resetprogram();
    ASSERT_EQ(opentestdisplay(320, 256).code, -1);
    EXPECT_EQ(headless_palette()[64], 0x404040u);
    rgamma = 2.0;
    ggamma = 0.02;
    bgamma = 1.0;
    // A message already running down must start again at the full 2 seconds, so the timer is set
    // to something else first.
    messagetimer = 0.5;
    buildpalette();
    // For entry 64, gamma 2.0 gives 255 * sqrt(64/255) = 127.7, so 7F. Gamma 0.02 means a power of
    // 50, which falls to 0, and gamma 1.0 keeps 40.
    EXPECT_EQ(headless_palette()[64], 0x7F0040u);
    EXPECT_STREQ(messagetext, "R-gamma:2.00 G-gamma:0.02 B-gamma:1.00");
    EXPECT_EQ(messagetimer, 2.0);
}

// Only an edited vars file can hold such gammas; the text is cut, never overrun.
TEST(Palette, AnOverlongGammaMessageIsCutTo99Characters)
{
    resetprogram();
    // 1e95 prints as 96 digits and ".00"; with the 8 characters of "R-gamma:" that is 107, so the
    // cut falls inside the first number. No display is open here, and buildpalette() must still
    // post its message.
    rgamma = 1e95;
    buildpalette();
    char full[400];
    std::snprintf(full, sizeof full, "R-gamma:%1.2f G-gamma:%1.2f B-gamma:%1.2f", rgamma, ggamma, bgamma);
    ASSERT_GT(std::strlen(full), 99u);
    EXPECT_EQ(std::strlen(messagetext), 99u);
    EXPECT_EQ(std::string(messagetext), std::string(full, 99));
}

// ------------------------------------------------------------------ frame output

TEST(Output, PresentsTheWholeOfChunkybuf2)
{
    // 37 is no multiple of 8, so a conversion that handles pixels in groups has a remainder in
    // each row; 1 x 1 has nothing but a remainder.
    const int32_t sizes[][2] = {{320, 256}, {37, 23}, {1, 1}};
    for (const auto& s : sizes)
        for (int32_t c2p : {0, 1}) {
            SCOPED_TRACE(std::to_string(s[0]) + " x " + std::to_string(s[1]) + " c2p " + std::to_string(c2p));
            resetprogram();
            ASSERT_EQ(opentestdisplay(s[0], s[1]).code, -1);
            internalc2p = c2p;
            size_t n = static_cast<size_t>(s[0]) * static_cast<size_t>(s[1]);
            std::vector<uint8_t> expect(n);
            for (size_t i = 0; i < n; i++) {
                // Values run from 1 to 251 and are never 0, so a pixel left unwritten on a blank
                // screen shows up. The period does not divide the row width: at 320 the pixel
                // below differs by 69 steps, which exposes shifted or repeated rows.
                expect[i] = static_cast<uint8_t>(i % 251 + 1);
                chunkybuf2[i] = expect[i];
            }
            // A frame taken from the wrong buffer would come out as a flat 0xEE and fail at each
            // size.
            std::memset(chunkybuf1, 0xEE, n);
            presentframe();
            EXPECT_EQ(screenpicture(), expect);
        }
}

// ------------------------------------------------------------------ overlays

TEST(Overlay, TheMessageIsDrawnAtTheTopLeft)
{
    resetprogram();
    ASSERT_EQ(opentestdisplay(320, 256).code, -1);
    postmessage("Kelmo");
    drawmessage();
    std::vector<uint8_t> expect = textpicture(320, 256, {{1, 10, "Kelmo"}});
    ASSERT_TRUE(shows(expect));
    EXPECT_EQ(screenpicture(), expect);
}

TEST(Overlay, TheFpsMeterClimbsOverItsFirstFiveReadings)
{
    resetprogram();
    ASSERT_EQ(opentestdisplay(320, 256).code, -1);
    // Four phases of 0.005 make a pass of 0.02 seconds, so each reading is 50. The meter divides
    // by five from the start, with the unfilled places at 0: one reading shows 50/5 = 10, two show
    // 20, and so on.
    for (double& t : phasetimes)
        t = 0.005;
    const char* texts[] = {"fps:10.00 ", "fps:20.00 ", "fps:30.00 ", "fps:40.00 ", "fps:50.00 "};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(texts[i]);
        presentframe();
        drawfps();
        std::vector<uint8_t> expect = textpicture(320, 256, {{1, 246, texts[i]}});
        ASSERT_TRUE(shows(expect));
        EXPECT_EQ(screenpicture(), expect);
        EXPECT_DOUBLE_EQ(fpshistory[0], 10.0 * (i + 1));
    }
    // Element 0 holds the average and elements 1 to 5 the readings, so after five passes the
    // oldest place is filled too.
    EXPECT_DOUBLE_EQ(fpshistory[1], 50.0);
    EXPECT_DOUBLE_EQ(fpshistory[5], 50.0);
}

// The text is cut to ten characters, whatever the number of digits.
TEST(Overlay, TheFpsTextShowsTenCharacters)
{
    struct Case {
        double sum;              // of the four phase times, the same at every call
        const char* text;        // shown once the five readings are all 1 / sum
    };
    // Short texts are padded with spaces and long ones cut: 8.00 needs two spaces, while 1024.00
    // loses its last 0 and 65536.00 both decimals.
    const Case cases[] = {
        {0.125, "fps:8.00  "},
        {0.02, "fps:50.00 "},
        {1.0 / 1024, "fps:1024.0"},
        {1.0 / 65536, "fps:65536."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        resetprogram();
        ASSERT_EQ(opentestdisplay(320, 256).code, -1);
        phasetimes[PHASE_RENDER] = c.sum;
        // Five calls are needed before the average equals the reading. No frame is presented
        // between them: the fixed ten-character width and the JAM2 background let each text cover
        // the last.
        for (int i = 0; i < 5; i++)
            drawfps();
        EXPECT_EQ(screenpicture(), textpicture(320, 256, {{1, 246, c.text}}));
    }
}

TEST(Overlay, TheFpsBaselineIsTenRowsAboveTheBottom)
{
    const int32_t cases[][2] = {{256, 246}, {480, 470}, {11, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        resetprogram();
        ASSERT_EQ(opentestdisplay(320, c[0]).code, -1);
        phasetimes[PHASE_RENDER] = 0.125;
        drawfps();
        // One reading of 1 / 0.125 = 8 averaged over five places is 1.60. At height 11 the
        // baseline is row 1, so the upper part of the text is clipped.
        EXPECT_EQ(screenpicture(), textpicture(320, c[0], {{1, c[1], "fps:1.60  "}}));
    }
}

// A pass that the timer could not measure would read as infinitely fast; it is left out.
TEST(Overlay, AnUnmeasuredPassLeavesTheMeterAsItWas)
{
    resetprogram();
    ASSERT_EQ(opentestdisplay(320, 256).code, -1);
    // With all phase times at 0 there is nothing to divide by; the meter still draws, showing its
    // untouched average.
    drawfps();
    EXPECT_EQ(screenpicture(), textpicture(320, 256, {{1, 246, "fps:0.00  "}}));
    for (double h : fpshistory)
        EXPECT_EQ(h, 0.0);

    phasetimes[PHASE_OUTPUT] = 0.02;
    for (int i = 0; i < 5; i++)
        drawfps();
    phasetimes[PHASE_OUTPUT] = 0.0;
    drawfps();
    // Had the pass been stored as a reading of 0, the average would have dropped to 40.
    EXPECT_EQ(fpshistory[0], 50.0);
    EXPECT_EQ(screenpicture(), textpicture(320, 256, {{1, 246, "fps:50.00 "}}));
}
