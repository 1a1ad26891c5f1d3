// test_refinejob.cpp - the level keys' refinement in the background: the frames meanwhile, the swap, later keys, a reload, the wake, the way out, no memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/lwobject.h"
#include "core/mainloop.h"
#include "core/refinejob.h"
#include "core/reload.h"
#include "core/subdivide.h"
#include "display/display.h"
#include "geometry/frames.h"
#include "platform/headless/headless.h"
#include "tests/support/reliability.h"
#include "tests/support/support.h"

namespace {

using Words = std::vector<uint32_t>;
using Picture = std::vector<uint8_t>;

// Three linked rings, one of them a cage (tools/mkobj).
std::vector<uint8_t> chain()
{
    return readfile(datafile("chain.lwo"));
}

// A fresh program showing the chain read at `level`.
void showchain(int32_t level)
{
    resetprogram();
    makebuffers(160, 128);
    subdivlevel = level;
    ASSERT_TRUE(loadobject(chain()));
    ASSERT_NE(lwobj.cage, nullptr);
    ASSERT_EQ(lwobj.cage->level, level);
}

void key(char c)
{
    IntuiMessage m{IDCMP_VANILLAKEY, static_cast<uint16_t>(static_cast<unsigned char>(c)), 0, 0};
    handlemessage(&m);
}

void keys(const char* typed)
{
    for (const char* c = typed; *c; c++)
        key(*c);
}

Picture frame()
{
    renderframe();
    Picture p(chunkybuf1, chunkybuf1 + 160 * 128);     // makebuffers(160, 128)
    swapbuffers();
    return p;
}

// What the chain read at each level shows: its words and a frame, and the key's message.
struct Shown {
    Words words;
    Picture picture;
    std::string message;
};

Shown shownat(int32_t level)
{
    showchain(level);
    Shown s{polwords(), frame(), ""};
    saylevel(level);
    s.message = messagetext;
    return s;
}

bool logged(const std::string& entry)
{
    const std::vector<std::string>& log = headless_log();
    return std::find(log.begin(), log.end(), entry) != log.end();
}

}  // namespace

// The frames go on with the shown object while the refinement runs; once it is swapped in,
// the object, its picture and the message are those of the file read at the new level.
TEST(RefineJob, TheShownObjectIsDrawnUntilTheRefinedOneIsSwappedIn)
{
    const Shown one = shownat(1), two = shownat(2);
    ASSERT_NE(one.words, two.words);
    showchain(1);
    key(']');
    EXPECT_STREQ(messagetext, "subdivision level 2: refining");
    EXPECT_EQ(frame(), one.picture);
    EXPECT_EQ(polwords(), one.words);
    EXPECT_EQ(lwobj.cage->level, 1);
    EXPECT_EQ(subdivlevel, 1);
    finishrefine();
    EXPECT_EQ(messagetext, two.message);
    EXPECT_EQ(polwords(), two.words);
    EXPECT_EQ(lwobj.cage->level, 2);
    EXPECT_EQ(subdivlevel, 2);
    EXPECT_EQ(frame(), two.picture);
}

// A key pressed while a refinement runs steps on from the level on its way, and the last
// level asked for is the one shown; back at the shown level, nothing is swapped in.
TEST(RefineJob, TheLastLevelAskedForWins)
{
    Shown at[4];
    for (int32_t level = 0; level < 4; level++)
        at[level] = shownat(level);
    const struct {
        const char* keys;
        const char* atonce;
        int32_t level;
    } cases[] = {
        {"]]", "subdivision level 3: refining", 3},
        {"][", at[1].message.c_str(), 1},
        {"]][", "subdivision level 2: refining", 2},
        {"[", "subdivision level 0: refining", 0},
        {"[]", at[1].message.c_str(), 1},
        {"[[", "subdivision level 0: refining", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        showchain(1);
        keys(c.keys);
        EXPECT_STREQ(messagetext, c.atonce);
        finishrefine();
        EXPECT_EQ(refiningto(), -1);
        EXPECT_EQ(messagetext, at[c.level].message);
        EXPECT_EQ(lwobj.cage->level, c.level);
        EXPECT_EQ(subdivlevel, c.level);
        EXPECT_EQ(polwords(), at[c.level].words);
        EXPECT_EQ(frame(), at[c.level].picture);
    }
}

// Another object opened while a refinement runs (or waits behind a cancelled one) is not
// replaced by it: what was made from the object before is dropped.
TEST(RefineJob, AReloadDropsWhatIsBeingRefined)
{
    const std::string dir = scratchdir();
    writefile(dir + "/chain.lwo", chain());
    writefile(dir + "/cube.lwo", readfile(datafile("cube.lwo")));
    for (const char* name : {"chain.lwo", "cube.lwo"}) {
        resetprogram();
        std::vector<uint8_t> bytes = readfile(dir + "/" + name);
        subdivlevel = 1;
        makebuffers(160, 128);
        ASSERT_TRUE(loadobject(bytes));
        const Words reread = polwords();
        for (const char* typed : {"]", "]]"}) {
            SCOPED_TRACE(std::string(name) + " after " + typed);
            showchain(1);
            keys(typed);
            ASSERT_TRUE(openobject((dir + "/" + name).c_str()));
            finishrefine();
            EXPECT_STREQ(messagetext, name);
            EXPECT_EQ(polwords(), reread);
            EXPECT_EQ(subdivlevel, 1);
            EXPECT_EQ(refiningto(), -1);
            frame();
        }
    }

    // A key for the object opened meanwhile is its own, and is kept.
    const Shown two = shownat(2);
    for (const char* typed : {"]", "]]"}) {
        SCOPED_TRACE(std::string("] after a reload that came after ") + typed);
        showchain(1);
        keys(typed);
        ASSERT_TRUE(openobject((dir + "/chain.lwo").c_str()));
        key(']');
        EXPECT_STREQ(messagetext, "subdivision level 2: refining");
        finishrefine();
        EXPECT_EQ(messagetext, two.message);
        EXPECT_EQ(polwords(), two.words);
    }
}

// A refinement that ends wakes the viewer waiting for input, so that the swap does not wait
// for the next key.
TEST(RefineJob, ItsEndWakesTheWait)
{
    showchain(1);
    ASSERT_EQ(runcaptured([] { opendisplay(); }).code, -1);
    headless_waits(true);
    ASSERT_TRUE(WaitInput(window, 0));
    EXPECT_FALSE(logged("WaitInput woken"));
    key(']');
    finishrefine();
    ASSERT_TRUE(WaitInput(window, 0));
    EXPECT_TRUE(logged("WaitInput woken"));
}

// Quitting while a refinement runs, waits behind another or has just ended: the run ends
// cleanly and nothing it made is left.
TEST(RefineJob, QuittingWhileItRunsLeavesNothing)
{
    const struct {
        long pass;
        const char* keys;
        long quitpass;
    } cases[] = {{1, "]", 1}, {1, "]]", 1}, {1, "][]", 1}, {1, "]", 3}, {1, "[", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + " then q in pass " + std::to_string(c.quitpass));
        Stage s = stage({{"fps", "0"}});
        writefile(s.object, chain());
        for (const char* k = c.keys; *k; k++)
            headless_queue_key(c.pass, *k);
        headless_queue_key(c.quitpass, 'q');
        RunResult r = runstage(s);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        expectallreleased(2);
    }
}

// Whichever block of a step cannot be had, the step says "no memory" and the shown object
// stays as it was, drawn, with nothing of the step left behind; or it is had after all.
TEST(RefineJob, NoMemoryLeavesTheShownObject)
{
    const Shown one = shownat(1), two = shownat(2);
    showchain(1);
    const long before = headless_alloc_count();
    key(']');
    finishrefine();
    const long blocks = headless_alloc_count() - before;
    ASSERT_GT(blocks, 0);
    bool refused = false;
    for (long n = 1; n <= blocks; n++) {
        SCOPED_TRACE("block " + std::to_string(n));
        showchain(1);
        const long live = headless_live_blocks();
        headless_fail_alloc_at(n);
        key(']');
        finishrefine();
        headless_fail_alloc_at(0);
        EXPECT_EQ(headless_bad_frees(), 0);
        if (std::strcmp(messagetext, "subdivision level 2: no memory") == 0) {
            refused = true;
            EXPECT_EQ(lwobj.cage->level, 1);
            EXPECT_EQ(polwords(), one.words);
            EXPECT_EQ(headless_live_blocks(), live);
            EXPECT_EQ(frame(), one.picture);
        } else {
            EXPECT_EQ(messagetext, two.message);
            EXPECT_EQ(lwobj.cage->level, 2);
        }
    }
    EXPECT_TRUE(refused);
}
