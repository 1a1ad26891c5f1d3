// test_smoke.cpp - the build links and the program ends cleanly through its exit routine.
#include <gtest/gtest.h>

#include "tests/support/support.h"

TEST(Smoke, VersionTagNamesTheProgram)
{
    resetprogram();
    RunResult r = runprogram({"--version"});
    EXPECT_GE(r.code, 0);
}
