// test_envmap.cpp - the texture requester, its path join and line, and reading the texture file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "core/settings.h"
#include "display/envmap.h"
#include "platform/headless/headless.h"
#include "tests/support/support.h"

namespace {

// Scripts the answers of the headless file requester and checks what askenvmapfile() and
// loadenvmap() make of them. The first settles only the name: it joins drawer and file into
// envmapfilename and prints the result. The second asks as well, then reads the file into
// envmapbuf and tells whether a texture was loaded, kept or failed. Name and buffer are shared
// program state and must change together, so the tests look at both after each load. The fixture
// supplies a fresh state, a scratch directory and the ENVMAPSIZE bytes that the load fills.
class Envmap : public testing::Test {
protected:
    void SetUp() override
    {
        resetprogram();
        dir = scratchdir();
        envmapbuf = static_cast<uint8_t*>(AllocVec(ENVMAPSIZE));
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
        // a null buffer.
        ASSERT_NE(envmapbuf, nullptr);
    }
    std::string dir;
};

// Byte i is i * mul + 1 cut to 8 bits; with mul 7 that is 1, 8, 15. Files made with different
// factors differ from the second byte on, so a comparison tells which one is in the buffer.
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

// A slash goes between drawer and name unless the drawer is empty or already ends in a colon or
// slash.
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
    // A name is stored beforehand so that the test can tell a cancel, which replaces it with the
    // default, from a call that does nothing.
    std::strcpy(envmapfilename, "/somewhere/else.chunky");
    headless_answer_file("/ignored", "ignored.chunky", false);
    RunResult r = runcaptured(askenvmapfile);
    EXPECT_STREQ(envmapfilename, "Kelmo_envmap.chunky");
    EXPECT_EQ(r.out, "envmap filename: Kelmo_envmap.chunky\n");
}

TEST_F(Envmap, NoRequesterKeepsTheNameAndPrintsNothing)
{
    std::strcpy(envmapfilename, "/somewhere/else.chunky");
    // A requester that cannot be had is not the same as a cancelled one: the stored name stays and
    // no line is printed.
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
    // The line is printed even though the join was refused, and it names the file still in force.
    EXPECT_EQ(r.out, "envmap filename: old.chunky\n");

    std::string drawer2(1012, 'd');                        // 1012 + 1 + 10 + 1 = 1024: fits
    headless_answer_file(drawer2, "env.chunky");
    runcaptured(askenvmapfile);
    EXPECT_EQ(std::string(envmapfilename), drawer2 + "/env.chunky");

    // Here the drawer alone is longer than the 1024 bytes, whatever name follows it.
    headless_answer_file(std::string(2000, 'd'), "env.chunky");
    runcaptured(askenvmapfile);
    EXPECT_EQ(std::string(envmapfilename), drawer2 + "/env.chunky");
}

// A short file after a full one: what it lacks is 0, as at a start with it, not the old
// texture's bytes.
TEST_F(Envmap, ShortFileFillsWhatItLacksWithZero)
{
    writefile(dir + "/full.chunky", std::vector<uint8_t>(ENVMAPSIZE, 0xAA));
    writefile(dir + "/short.chunky", pattern(1000, 7));
    writefile(dir + "/empty.chunky", {});
    // Answers queue up and are used in order: the first load gets the full file, the second the
    // short one.
    headless_answer_file(dir, "full.chunky");
    headless_answer_file(dir + "/", "short.chunky");
    ASSERT_EQ(runcaptured([] { EXPECT_EQ(loadenvmap(), ENVMAP_LOADED); }).code, -1);
    ASSERT_EQ(runcaptured([] { EXPECT_EQ(loadenvmap(), ENVMAP_LOADED); }).code, -1);
    std::vector<uint8_t> want = pattern(1000, 7);
    want.resize(ENVMAPSIZE, 0);
    EXPECT_EQ(std::vector<uint8_t>(envmapbuf, envmapbuf + ENVMAPSIZE), want);
    EXPECT_EQ(std::string(envmapfilename), dir + "/short.chunky");

    // An empty file counts as loaded and leaves a texture of zeros; it is not treated as a read
    // failure.
    headless_answer_file(dir, "empty.chunky");
    ASSERT_EQ(runcaptured([] { EXPECT_EQ(loadenvmap(), ENVMAP_LOADED); }).code, -1);
    EXPECT_EQ(std::vector<uint8_t>(envmapbuf, envmapbuf + ENVMAPSIZE), std::vector<uint8_t>(ENVMAPSIZE, 0));
}

// Whatever cannot be read as a texture (missing, a directory, a pipe, which would block the
// open) keeps the texture and its name, and says why on standard error.
TEST_F(Envmap, WhatCannotBeReadKeepsTextureAndName)
{
    writefile(dir + "/good.chunky", pattern(ENVMAPSIZE, 11));
    std::filesystem::create_directories(dir + "/drawer");
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    struct Case {
        std::string drawer, file;
        const char* why;
    };
    const Case cases[] = {
        {dir, "missing.chunky", "No such file or directory"},
        {dir, "drawer", "Is a directory"},
        {dir, "pipe", "not a regular file"},
    };
    headless_answer_file(dir, "good.chunky");
    runcaptured([] { loadenvmap(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        headless_answer_file(c.drawer, c.file);
        // Starts at the value the call must not return, so the check cannot pass on a variable
        // that was never assigned.
        EnvmapLoad load = ENVMAP_LOADED;
        RunResult r = runcaptured([&] { load = loadenvmap(); });
        EXPECT_EQ(r.code, -1);                                 // the session goes on
        EXPECT_EQ(load, ENVMAP_FAILED);
        EXPECT_EQ(r.out, "envmap filename: " + c.drawer + "/" + c.file + "\n");
        EXPECT_EQ(r.err, "kelmo: " + c.drawer + "/" + c.file + ": " + c.why + "\n");
        // The requester's line has already shown the new path, but after the failed read the
        // stored name must again match the texture in the buffer.
        EXPECT_EQ(std::string(envmapfilename), dir + "/good.chunky");
        EXPECT_EQ(std::vector<uint8_t>(envmapbuf, envmapbuf + ENVMAPSIZE), pattern(ENVMAPSIZE, 11));
    }
}

// Cancel on "t" keeps the texture and the path, and prints nothing; at start-up a cancel
// still answers with the initial file (CancelledRequesterGivesTheDefaultName).
TEST_F(Envmap, CancelOnTheCommandKeepsTextureAndName)
{
    writefile(dir + "/good.chunky", pattern(ENVMAPSIZE, 11));
    // The default file exists and has other contents, so a cancel that wrongly loaded it would
    // show in the buffer.
    writefile(dir + "/Kelmo_envmap.chunky", pattern(ENVMAPSIZE, 3));
    headless_answer_file(dir, "good.chunky");
    runcaptured([] { loadenvmap(); });
    headless_answer_file(dir, "Kelmo_envmap.chunky", false);
    EnvmapLoad load = ENVMAP_LOADED;
    RunResult r = runcaptured([&] { load = loadenvmap(); });
    EXPECT_EQ(load, ENVMAP_KEPT);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::string(envmapfilename), dir + "/good.chunky");
    EXPECT_EQ(std::vector<uint8_t>(envmapbuf, envmapbuf + ENVMAPSIZE), pattern(ENVMAPSIZE, 11));
}

TEST_F(Envmap, WithoutRequesterTheStoredNameIsLoaded)
{
    writefile(dir + "/stored.chunky", pattern(ENVMAPSIZE, 13));
    // With no requester to ask, the name already stored decides which file is read. No name was
    // chosen, so nothing is printed, yet the load itself goes ahead.
    std::strcpy(envmapfilename, (dir + "/stored.chunky").c_str());
    headless_requester_unavailable(-1);
    EnvmapLoad load = ENVMAP_FAILED;
    RunResult r = runcaptured([&] { load = loadenvmap(); });
    EXPECT_EQ(load, ENVMAP_LOADED);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::vector<uint8_t>(envmapbuf, envmapbuf + ENVMAPSIZE), pattern(ENVMAPSIZE, 13));
}

}  // namespace
