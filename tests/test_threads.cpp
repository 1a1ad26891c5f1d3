// test_threads.cpp - the worker pool, and frames drawn by many threads against one.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

// Restores the thread setting a test changed.
struct ThreadSetting {
    int saved = platform_threads();
    ~ThreadSetting() { platform_setthreads(saved); }
};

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
    ThreadSetting keep;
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

TEST(Workers, NoPartsOrNoJobDoNothing)
{
    ThreadSetting keep;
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
    ThreadSetting keep;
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
    ThreadSetting keep;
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
    ThreadSetting keep;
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
