// test_threads.cpp - the worker pool, and frames drawn by many threads against one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "geometry/frames.h"
#include "platform/platform.h"
#include "tests/support/drawing.h"
#include "tests/support/geometry.h"
#include "tests/support/support.h"

namespace {

struct Tally {
    std::vector<std::atomic<int>> runs;
    std::atomic<int> badparts{0};
    explicit Tally(int parts) : runs(parts) {}
};

void count(int part, int parts, void* arg)
{
    Tally& t = *static_cast<Tally*>(arg);
    if (parts != static_cast<int>(t.runs.size()) || part < 0 || part >= parts)
        t.badparts++;
    else
        t.runs[part]++;
}

}  // namespace

TEST(Workers, EveryPartRunsExactlyOnce)
{
    KeepPlatform keep;
    struct { int threads, parts; } cases[] = {
        {1, 1}, {1, 7}, {2, 1}, {2, 2}, {2, 9}, {3, 3}, {3, 64}, {8, 5}, {0, 1}, {0, 200},
    };
    for (auto c : cases) {
        platform_setthreads(c.threads);
        // Many rounds in a row, so a worker late for one round would show in the next.
        for (int round = 0; round < 50; round++) {
            Tally t(c.parts);
            platform_parallel(c.parts, count, &t);
            ASSERT_EQ(t.badparts.load(), 0) << c.threads << " threads, " << c.parts << " parts";
            for (int p = 0; p < c.parts; p++)
                ASSERT_EQ(t.runs[p].load(), 1) << c.threads << " threads, part " << p << " of " << c.parts;
        }
    }
}

namespace {

// A part that runs outside the call that handed it out, or twice, shows here.
struct Stray {
    std::atomic<bool> open{false};
    std::atomic<int> outside{0};
    std::vector<std::atomic<int>> runs = std::vector<std::atomic<int>>(64);
};

void strayjob(int part, int, void* arg)
{
    Stray& s = *static_cast<Stray*>(arg);
    if (!s.open.load())
        s.outside++;
    s.runs[part]++;
}

}  // namespace

// Rounds one after the other with ever other counts of parts, while workers come and go to
// sleep: a worker late for one round must never take a part of the next.
TEST(Workers, ALateWorkerTakesNothingOfTheNextRound)
{
    KeepPlatform keep;
    Stray s;
    for (int round = 0; round < 4000; round++) {
        platform_setthreads(2 + round % 23);
        const int parts = 2 + (round * 7919) % 60;
        for (auto& r : s.runs)
            r = 0;
        s.open = true;
        platform_parallel(parts, strayjob, &s);
        s.open = false;
        for (int p = 0; p < 64; p++)
            ASSERT_EQ(s.runs[p].load(), p < parts ? 1 : 0) << "round " << round << " part " << p;
        if (round % 500 == 0)
            std::this_thread::yield();
    }
    EXPECT_EQ(s.outside.load(), 0);
}

TEST(Workers, NoPartsOrNoJobDoNothing)
{
    KeepPlatform keep;
    platform_setthreads(4);
    Tally t(1);
    platform_parallel(0, count, &t);
    platform_parallel(-3, count, &t);
    platform_parallel(5, nullptr, &t);
    EXPECT_EQ(t.runs[0].load(), 0);
    EXPECT_EQ(t.badparts.load(), 0);
}

TEST(Workers, SettingTheCount)
{
    KeepPlatform keep;
    platform_setthreads(1);
    EXPECT_EQ(platform_threads(), 1);
    platform_setthreads(5);
    EXPECT_EQ(platform_threads(), 5);
    platform_setthreads(0);
    EXPECT_GE(platform_threads(), 1);
    const int percore = platform_threads();
    platform_setthreads(-2);
    EXPECT_EQ(platform_threads(), percore);
}

namespace {

struct Seen {
    std::thread::id ids[16];
};

void whoruns(int part, int, void* arg)
{
    static_cast<Seen*>(arg)->ids[part] = std::this_thread::get_id();
}

}  // namespace

TEST(Workers, OneThreadMeansTheCallerAlone)
{
    KeepPlatform keep;
    platform_setthreads(1);
    Seen s;
    platform_parallel(16, whoruns, &s);
    for (const std::thread::id& id : s.ids)
        EXPECT_EQ(id, std::this_thread::get_id());
}

namespace {

struct Nest {
    std::atomic<int> inner{0};
    Tally* tallies[4];
};

void outer(int part, int, void* arg)
{
    Nest& n = *static_cast<Nest*>(arg);
    platform_parallel(6, count, n.tallies[part]);
    n.inner++;
}

}  // namespace

TEST(Workers, AJobMayHandOutPartsItself)
{
    KeepPlatform keep;
    platform_setthreads(3);
    Tally a(6), b(6), c(6), d(6);
    Nest n;
    n.tallies[0] = &a, n.tallies[1] = &b, n.tallies[2] = &c, n.tallies[3] = &d;
    platform_parallel(4, outer, &n);
    EXPECT_EQ(n.inner.load(), 4);
    for (Tally* t : n.tallies)
        for (auto& r : t->runs)
            EXPECT_EQ(r.load(), 1);
}

// ---------------------------------------------------------------- frames on many threads

namespace {

}  // namespace

// Every frame the same, pixel for pixel, whatever the number of threads: each band of rows
// sees the same triangles and dots in the same order as one thread alone.
TEST(ThreadedFrames, SamePixelsOnOneThreadAndOnMany)
{
    KeepPlatform keep;
    const Shape sheet = wavysheet(90);
    struct { int32_t w, h; } sizes[] = {{640, 480}, {1920, 1080}, {203, 97}};
    for (auto size : sizes)
        for (int style = 0; style < FRAMEFUNCS; style++)
            for (int clear : {0, 2}) {
                SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + " style " +
                             std::to_string(style) + " clear " + std::to_string(clear));
                const bool overlay = style % 2 == 1;
                platform_setthreads(1);
                const std::vector<uint8_t> one = drawframes(sheet, size.w, size.h, style, clear, overlay);
                EXPECT_GT(std::count_if(one.begin(), one.end(), [](uint8_t p) { return p != 0; }), 1000);
                for (int threads : {2, 3, 8}) {
                    platform_setthreads(threads);
                    ASSERT_EQ(drawframes(sheet, size.w, size.h, style, clear, overlay), one) << threads << " threads";
                }
            }
}
