// test_allocfail.cpp - every allocation of whole runs failing in turn: its message, exit code 20 (or the way back to the old display after a mode change), and everything given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objreader.h"
#include "platform/headless/headless.h"
#include "tests/support/reliability.h"

namespace {

const char* const FRAMEBUFFERS[] = {
    "Couldn't allocate *chunkybuf1 memory\n", "Couldn't allocate *chunkybuf2 memory\n",
    "Couldn't allocate *zbuf memory\n", "Couldn't allocate *planarbuf1 memory\n",
    "Couldn't allocate *planarbuf2 memory\n",
};
const char* const OBJECTBLOCKS[] = {
    "Couldn't allocate PNTS chunk memory\n", "Couldn't allocate POLS chunk memory\n",
};
const char* const WORKARRAYS[] = {
    "Couldn't allocate *lwopoints2 memory\n", "Couldn't allocate *lwopoints3 memory\n",
    "Couldn't allocate *lwonormals2 memory\n", "Couldn't allocate *lwonormals3 memory\n",
    "Couldn't allocate *lwofis memory\n",
};
const char* const TEXTUREANDDOT[] = {
    "Couldn't allocate envmap filebuffer memory\n",
    "Couldn't allocate 'dot' memory\n",
};

// A run that opens the display, changes the screen mode in its second pass (the display is
// opened again, smaller), loads a new texture in its third, and quits in its fourth.
struct Scenario {
    bool firststart;                     // no vars file: the display opens before the object
    std::vector<std::string> messages;   // of each allocation, in the order they are made
    size_t survived;                     // from this allocation on (the mode change's), a
                                         // failure opens the old display again and the run goes on
};

// The display's five frame buffers or five platform objects, made again at the old size.
constexpr long REOPENING = 5;

// After a failed mode change: the run ends normally at the display it had, and says why on
// standard error.
void expectwayback(const RunResult& r)
{
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("number of frames: 4\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("; the display is opened again at 0x00000000, 320 x 256\n"), std::string::npos) << r.err;
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

template <size_t N> std::vector<std::string> list(const char* const (&m)[N])
{
    return std::vector<std::string>(m, m + N);
}

Stage setup(const Scenario& run)
{
    Stage s = run.firststart ? stage() : stage({});
    if (run.firststart)
        headless_answer_screenmode(MODEID_WINDOW, 320, 256);
    headless_answer_screenmode(MODEID_FULLSCREEN, 160, 128);
    headless_answer_file(s.dir, "Kelmo_envmap.chunky");
    headless_queue_key(1, 'm');
    headless_queue_key(2, 't');
    headless_queue_key(3, 'q');
    headless_clock_step(0.01);
    return s;
}

// The blocks an end leaves held: pnts and pols, once they were had.
long objectblocksbefore(const std::vector<std::string>& messages, size_t failing)
{
    long n = 0;
    for (size_t k = 0; k < failing; k++)
        for (const char* m : OBJECTBLOCKS)
            n += messages[k] == m;
    return n;
}

TEST(AllocFail, EveryAllocationOfAWholeRunFailsWithItsMessage)
{
    const std::vector<std::string> display = list(FRAMEBUFFERS);
    const std::vector<std::string> object = join({list(OBJECTBLOCKS), list(WORKARRAYS), list(TEXTUREANDDOT)});
    const Scenario runs[] = {
        {false, join({object, display, display}), object.size() + display.size() + 1},
        {true, join({display, object, display}), object.size() + display.size() + 1},
    };
    for (const Scenario& run : runs) {
        SCOPED_TRACE(run.firststart ? "first start" : "with settings");
        RunResult clean = runstage(setup(run));
        ASSERT_EQ(clean.code, 0) << clean.out;
        ASSERT_EQ(headless_alloc_count(), long(run.messages.size()));

        for (size_t n = 1; n <= run.messages.size(); n++) {
            SCOPED_TRACE("allocation " + std::to_string(n) + ": " + run.messages[n - 1]);
            Stage s = setup(run);
            const int files = openfiles();
            headless_fail_alloc_at(long(n));
            RunResult r = runstage(s);
            if (n >= run.survived) {
                expectwayback(r);
                EXPECT_EQ(headless_alloc_count(), long(n) + REOPENING);
                expectallreleased(2);
            } else {
                EXPECT_EQ(r.code, 20);
                EXPECT_TRUE(r.out.ends_with(run.messages[n - 1])) << r.out;
                EXPECT_EQ(r.out.find("number of frames"), std::string::npos);
                EXPECT_EQ(headless_alloc_count(), long(n));
                EXPECT_TRUE(r.err.starts_with("kelmo: ")) << r.err;
                expectallreleased(objectblocksbefore(run.messages, n - 1));
            }
            EXPECT_EQ(openfiles(), files);
        }
    }
}

// The screen, the window and the screen buffers are the backend's own allocations; each one
// failing at the first opening ends the run with its message and gives everything back; at
// the opening after the screen-mode change it brings the old display back.
TEST(AllocFail, EveryDisplayObjectFailsWithItsMessage)
{
    const char* screen = "Couldn't open screen\n";
    const char* window = "Couldn't open window\n";
    const char* buffers = "AllocScreenBuffer() failed";
    const std::vector<std::string> opening = {screen, window, buffers, buffers, buffers};
    const Scenario runs[] = {
        {false, join({opening, opening}), opening.size() + 1},
        {true, join({opening, opening}), opening.size() + 1},
    };
    for (const Scenario& run : runs) {
        SCOPED_TRACE(run.firststart ? "first start" : "with settings");
        RunResult clean = runstage(setup(run));
        ASSERT_EQ(clean.code, 0) << clean.out;
        ASSERT_EQ(headless_platform_alloc_count(), long(run.messages.size()));

        for (size_t n = 1; n <= run.messages.size(); n++) {
            SCOPED_TRACE("display allocation " + std::to_string(n));
            Stage s = setup(run);
            const int files = openfiles();
            headless_fail_platform_alloc_at(long(n));
            RunResult r = runstage(s);
            if (n >= run.survived) {
                expectwayback(r);
                // the three screen buffers are all tried before any is looked at
                const long tried = run.messages[n - 1] == buffers ? long(run.messages.size()) : long(n);
                EXPECT_EQ(headless_platform_alloc_count(), tried + REOPENING);
                expectallreleased(2);
                EXPECT_EQ(openfiles(), files);
                continue;
            }
            EXPECT_EQ(r.code, 20);
            EXPECT_TRUE(r.out.ends_with(run.messages[n - 1])) << r.out;
            if (run.messages[n - 1] == buffers) {
                EXPECT_NE(r.out.find("AllocScreenBuffer() failed\n"), std::string::npos) << r.out;
            }
            EXPECT_EQ(r.out.find("number of frames"), std::string::npos);
            // The object is read by now, unless the first start's display came before it.
            expectallreleased(run.firststart && n <= opening.size() ? 0 : 2);
            EXPECT_EQ(openfiles(), files);
        }
    }
}

}  // namespace
