// test_envmap.cpp - the texture requester, its path join and line, and reading the texture file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/settings.h"
#include "display/envmap.h"
#include "platform/headless/headless.h"
#include "tests/support/support.h"

namespace {

class Envmap : public testing::Test {
protected:
    void SetUp() override
    {
        resetprogram();
        dir = scratchdir();
        envmapbuf = static_cast<uint8_t*>(AllocVec(ENVMAPSIZE));
        ASSERT_NE(envmapbuf, nullptr);
    }
    std::string dir;
};

std::vector<uint8_t> pattern(size_t n, int mul)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>(i * mul + 1);
    return b;
}

struct JoinCase {
    const char* drawer;
    const char* name;
};

const JoinCase joins[] = {
    {"Work:Textures", "Work:Textures/env.chunky"},
    {"RAM:", "RAM:env.chunky"},
    {"Work:Textures/", "Work:Textures/env.chunky"},
    {"", "env.chunky"},
};

TEST_F(Envmap, RequesterAnswerIsJoinedAndPrinted)
{
    for (const JoinCase& c : joins) {
        SCOPED_TRACE(c.drawer);
        headless_answer_file(c.drawer, "env.chunky");
        RunResult r = runcaptured(askenvmapfile);
        EXPECT_EQ(r.code, -1);
        EXPECT_STREQ(envmapfilename, c.name);
        EXPECT_EQ(r.out, std::string("envmap filename: ") + c.name + "\n");
    }
    ASSERT_EQ(headless_file_requests().size(), 4u);
    const HeadlessFileRequest& tags = headless_file_requests()[0];
    EXPECT_EQ(tags.title, "Select Kelmo_envmap.chunky file");
    EXPECT_EQ(tags.initialfile, "Kelmo_envmap.chunky");
    EXPECT_EQ(tags.initialdrawer, "");
    EXPECT_TRUE(tags.dopatterns);
}

TEST_F(Envmap, CancelledRequesterGivesTheDefaultName)
{
    std::strcpy(envmapfilename, "/somewhere/else.chunky");
    headless_answer_file("/ignored", "ignored.chunky", false);
    RunResult r = runcaptured(askenvmapfile);
    EXPECT_STREQ(envmapfilename, "Kelmo_envmap.chunky");
    EXPECT_EQ(r.out, "envmap filename: Kelmo_envmap.chunky\n");
}

TEST_F(Envmap, NoRequesterKeepsTheNameAndPrintsNothing)
{
    std::strcpy(envmapfilename, "/somewhere/else.chunky");
    headless_requester_unavailable(1);
    RunResult r = runcaptured(askenvmapfile);
    EXPECT_STREQ(envmapfilename, "/somewhere/else.chunky");
    EXPECT_EQ(r.out, "");
}

TEST_F(Envmap, JoinThatDoesNotFitKeepsTheOldName)
{
    std::strcpy(envmapfilename, "old.chunky");
    std::string drawer(1013, 'd');
    headless_answer_file(drawer, "env.chunky");            // 1013 + 1 + 10 + 1 > 1024
    RunResult r = runcaptured(askenvmapfile);
    EXPECT_STREQ(envmapfilename, "old.chunky");
    EXPECT_EQ(r.out, "envmap filename: old.chunky\n");

    std::string drawer2(1012, 'd');                        // 1012 + 1 + 10 + 1 = 1024: fits
    headless_answer_file(drawer2, "env.chunky");
    runcaptured(askenvmapfile);
    EXPECT_EQ(std::string(envmapfilename), drawer2 + "/env.chunky");

    headless_answer_file(std::string(2000, 'd'), "env.chunky");
    runcaptured(askenvmapfile);
    EXPECT_EQ(std::string(envmapfilename), drawer2 + "/env.chunky");
}

TEST_F(Envmap, ShortFileReplacesOnlyItsBytes)
{
    writefile(dir + "/full.chunky", std::vector<uint8_t>(ENVMAPSIZE, 0xAA));
    writefile(dir + "/short.chunky", pattern(1000, 7));
    headless_answer_file(dir, "full.chunky");
    headless_answer_file(dir + "/", "short.chunky");
    ASSERT_TRUE(runcaptured([] { EXPECT_TRUE(loadenvmap()); }).code == -1);
    ASSERT_TRUE(runcaptured([] { EXPECT_TRUE(loadenvmap()); }).code == -1);
    std::vector<uint8_t> want = pattern(1000, 7);
    want.resize(ENVMAPSIZE, 0xAA);
    EXPECT_EQ(std::vector<uint8_t>(envmapbuf, envmapbuf + ENVMAPSIZE), want);
    EXPECT_EQ(std::string(envmapfilename), dir + "/short.chunky");
}

TEST_F(Envmap, FirstShortLoadLeavesTheRestZeroAndLongFilesAreCut)
{
    writefile(dir + "/short.chunky", pattern(1000, 3));
    FILE* f = OpenFile((dir + "/short.chunky").c_str(), "r");
    ASSERT_NE(f, nullptr);
    readenvmap(f);
    std::vector<uint8_t> want = pattern(1000, 3);
    want.resize(ENVMAPSIZE, 0);
    EXPECT_EQ(std::vector<uint8_t>(envmapbuf, envmapbuf + ENVMAPSIZE), want);

    writefile(dir + "/long.chunky", pattern(ENVMAPSIZE + 5000, 5));
    f = OpenFile((dir + "/long.chunky").c_str(), "r");
    ASSERT_NE(f, nullptr);
    readenvmap(f);
    EXPECT_EQ(std::vector<uint8_t>(envmapbuf, envmapbuf + ENVMAPSIZE), pattern(ENVMAPSIZE, 5));
}

TEST_F(Envmap, FileThatCannotBeOpenedKeepsTextureAndName)
{
    writefile(dir + "/good.chunky", pattern(ENVMAPSIZE, 11));
    headless_answer_file(dir, "good.chunky");
    runcaptured([] { loadenvmap(); });
    headless_answer_file(dir, "missing.chunky");
    bool loaded = true;
    RunResult r = runcaptured([&] { loaded = loadenvmap(); });
    EXPECT_EQ(r.code, -1);                                 // the session goes on
    EXPECT_FALSE(loaded);
    EXPECT_EQ(r.out, "envmap filename: " + dir + "/missing.chunky\n");
    EXPECT_EQ(std::string(envmapfilename), dir + "/good.chunky");
    EXPECT_EQ(std::vector<uint8_t>(envmapbuf, envmapbuf + ENVMAPSIZE), pattern(ENVMAPSIZE, 11));
}

TEST_F(Envmap, WithoutRequesterTheStoredNameIsLoaded)
{
    writefile(dir + "/stored.chunky", pattern(ENVMAPSIZE, 13));
    std::strcpy(envmapfilename, (dir + "/stored.chunky").c_str());
    headless_requester_unavailable(-1);
    bool loaded = false;
    RunResult r = runcaptured([&] { loaded = loadenvmap(); });
    EXPECT_TRUE(loaded);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::vector<uint8_t>(envmapbuf, envmapbuf + ENVMAPSIZE), pattern(ENVMAPSIZE, 13));
}

}  // namespace
