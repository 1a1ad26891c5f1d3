// test_screenmode.cpp - changing the display mode and size through the screen-mode requester.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/screenmode.h"
#include "platform/headless/headless.h"
#include "tests/support/support.h"

namespace {

// Each test starts with a display already open at the default mode and size. A captured run gives
// code -1 when the function simply returned, and the exit code when it ended the program.
class ScreenMode : public testing::Test {
protected:
    void SetUp() override
    {
        resetprogram();
        ASSERT_EQ(runcaptured(opendisplay).code, -1);
        ASSERT_NE(screen, nullptr);
    }
    // Runs after every test, including the one that closes the display itself, so closedisplay has
    // to cope with having nothing open.
    void TearDown() override { runcaptured(closedisplay); }
};

// Where in the log the first entry starting with name stands (the log's size if none).
size_t logindex(const std::string& name, size_t from = 0)
{
    const std::vector<std::string>& log = headless_log();
    for (size_t i = from; i < log.size(); i++)
        if (log[i].rfind(name, 0) == 0)
            return i;
    // An entry that is missing thus sorts after all that are there, so a caller comparing
    // positions must also check against the log's size.
    return log.size();
}

// Every byte of the five frame buffers is written, so a buffer of the old size shows up
// under the address sanitizer.
void fillbuffers()
{
    // The chunky and planar buffers take one byte a pixel and zbuf takes two. At 640 x 480 that is
    // 307200 and 614400 bytes, so a buffer kept from 320 x 256, with 81920 pixels, would be
    // overrun.
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::memset(chunkybuf1, 1, n);
    std::memset(chunkybuf2, 2, n);
    std::memset(zbuf, 3, n * 2);
    std::memset(planarbuf1, 4, n);
    std::memset(planarbuf2, 5, n);
}

TEST_F(ScreenMode, AnswerReopensTheDisplayAtTheNewSize)
{
    // SetUp has already logged an OpenScreen. Searching from here keeps that entry from being
    // taken for the reopening.
    size_t start = headless_log().size();
    headless_answer_screenmode(0x1000, 640, 480);
    RunResult r = runcaptured(choosescreenmode);
    ASSERT_EQ(r.code, -1);
    EXPECT_NE(r.out.find("display parameters: 0x00001000, 640, 480\n"), std::string::npos);
    // The first and the last match are the same, so the line is printed exactly once.
    EXPECT_EQ(r.out.find("display parameters"), r.out.rfind("display parameters"));
    EXPECT_EQ(ModeID, 0x1000u);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Width, 640);
    EXPECT_EQ(screen->Height, 480);
    // The mode has to reach the screen that was opened, not just the ModeID setting.
    EXPECT_EQ(headless_last_screen().tags.SA_DisplayID, 0x1000u);
    EXPECT_EQ(headless_open_screens(), 1);
    ASSERT_NE(chunkybuf1, nullptr);
    ASSERT_NE(zbuf, nullptr);
    ASSERT_NE(planarbuf2, nullptr);
    fillbuffers();

    // closed first, then asked, then opened again
    size_t closed = logindex("CloseScreen", start);
    size_t asked = logindex("AslRequest screenmode", start);
    size_t opened = logindex("OpenScreen", start);
    EXPECT_LT(closed, asked);
    EXPECT_LT(asked, opened);
    // Together with the two checks above this shows that all three entries were found, as a
    // missing one would stand at the log's size.
    EXPECT_LT(opened, headless_log().size());
}

TEST_F(ScreenMode, NoRequesterReopensAtTheOldSizeAndPrintsNothing)
{
    headless_requester_unavailable(1);
    RunResult r = runcaptured(choosescreenmode);
    ASSERT_EQ(r.code, -1);
    EXPECT_EQ(r.out.find("display parameters"), std::string::npos);
    EXPECT_EQ(ModeID, 0u);
    // The old display is closed before the requester is asked for, so it has to be opened again
    // from settings that were left unchanged.
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 256);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Width, 320);
    EXPECT_EQ(screen->Height, 256);
    EXPECT_EQ(headless_open_screens(), 1);
    fillbuffers();
}

TEST_F(ScreenMode, CancelKeepsTheCurrentModeAndSize)
{
    // Moves away from the defaults first, so that keeping the current mode can be told from
    // falling back to 320 x 256.
    headless_answer_screenmode(0x1000, 800, 600);
    runcaptured(choosescreenmode);
    // The last argument makes this a cancel; the 1024 x 768 that comes with it must not be taken
    // over.
    headless_answer_screenmode(0, 1024, 768, false);
    RunResult r = runcaptured(choosescreenmode);
    ASSERT_EQ(r.code, -1);
    // A cancelled requester still prints the line, with the values that were kept, unlike one that
    // could not be shown.
    EXPECT_NE(r.out.find("display parameters: 0x00001000, 800, 600\n"), std::string::npos);
    EXPECT_EQ(ModeID, 0x1000u);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(screen->Width, 800);
}

// An answer that cannot be opened brings back the display the session had, with the failure
// as the message and the reason on standard error.
TEST_F(ScreenMode, AnswerThatCannotBeOpenedBringsTheOldDisplayBack)
{
    struct Case {
        DisplayMode answer;
        const char* why;
    };
    // The first three rows fail at opening the screen, for the size or for an unknown mode. The
    // last one has a width of 0 and is reported as a buffer that could not be allocated.
    const Case cases[] = {
        {{MODEID_WINDOW, 20000, 2000}, "no screen of 20000 x 2000 in mode 0x00000000"},
        {{MODEID_WINDOW, 99999, 1}, "no screen of 99999 x 1 in mode 0x00000000"},
        {{0x1234, 640, 480}, "no screen of 640 x 480 in mode 0x00001234"},
        {{MODEID_FULLSCREEN, 0, 480}, "a display of 0 x 480 pixels cannot be made"},
    };
    headless_answer_screenmode(MODEID_FULLSCREEN, 800, 600);
    runcaptured(choosescreenmode);
    // Nothing is reset between rows, so each one also relies on the row before having brought 800
    // x 600 back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        headless_answer_screenmode(c.answer.modeid, c.answer.width, c.answer.height);
        RunResult r = runcaptured(choosescreenmode);
        ASSERT_EQ(r.code, -1);
        char params[80];
        // The answer is printed as it was given, before it turns out to be unusable. With the
        // longest numbers the line takes under 60 characters, so 80 is enough.
        std::snprintf(params, sizeof params, "display parameters: 0x%08x, %d, %d\n",
                      static_cast<unsigned>(c.answer.modeid), c.answer.width, c.answer.height);
        EXPECT_NE(r.out.find(params), std::string::npos) << r.out;
        EXPECT_EQ(r.err, std::string("kelmo: ") + c.why + "; the display is opened again at 0x00001000, 800 x 600\n");
        EXPECT_EQ(ModeID, MODEID_FULLSCREEN);
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->Width, 800);
        EXPECT_EQ(headless_open_screens(), 1);
        EXPECT_STREQ(messagetext, c.answer.width == 0 ? "Couldn't allocate *chunkybuf1 memory" : "Couldn't open screen");
        // The buffers must be back at the old size too: 480000 pixels for 800 x 600.
        fillbuffers();
    }
}

// At the first start there is no display to go back to: the program ends as before.
TEST_F(ScreenMode, AtStartUpAnAnswerThatCannotBeOpenedEndsTheProgram)
{
    // Undoes what SetUp opened, which gives the state of a first start.
    runcaptured(closedisplay);
    headless_answer_screenmode(0, 20000, 100);
    RunResult r = runcaptured(choosescreenmode);
    EXPECT_EQ(r.code, 20);
    EXPECT_NE(r.out.find("display parameters: 0x00000000, 20000, 100\n"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("Couldn't open screen\n")) << r.out;
    // The whole text is compared, so the part about opening the display again must be absent.
    EXPECT_EQ(r.err, "kelmo: no screen of 20000 x 100 in mode 0x00000000\n");
}

}  // namespace
