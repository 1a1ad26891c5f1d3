// test_settings.cpp - the vars file: its exact bytes, reading it back, broken files, reset, failed saves.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/resource.h>

#include "core/settings.h"
#include "core/subdivide.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

const char initialfile[] =
    "gammas: 1.000000 1.000000 1.000000\n"
    "rotate: 0.000000\n"
    "obj style: 1\n"
    "clear style: 0\n"
    "fps: 1\n"
    "dots: 0\n"
    "dot lum: 25600\n"
    "dot lum in blur: 2560\n"
    "internal c2p enabled: 0\n"
    "envmap filename: Kelmo_envmap.chunky\n"
    "ModeID: 0\n"
    "width: 320\n"
    "height: 256\n"
    "*** Please don't edit this file! ***";

std::string slurp(const std::string& path)
{
    std::vector<uint8_t> b = readfile(path);
    return std::string(b.begin(), b.end());
}

class Settings : public testing::Test {
protected:
    void SetUp() override
    {
        resetprogram();
        dir = scratchdir();
        envfile = dir + "/run/kelmo/Kelmo.vars";
        fs::create_directories(dir + "/run/kelmo");
    }
    // Every field moved away from its initial value.
    static void setodd()
    {
        rgamma = 0.02;
        ggamma = 2.9000000000000004;     // where ten steps of 0.1 end up
        bgamma = 1.2345678;
        rotate = -3.95;
        objstyle = 5;
        clearstyle = 3;
        fps = 0;
        dots = 1;
        dotlum = 131072;
        dotluminblur = 0;
        internalc2p = 1;
        std::strcpy(envmapfilename, "/home/u/tex/marble.chunky");
        ModeID = MODEID_FULLSCREEN;
        width = 640;
        height = 480;
    }
    std::string dir;
    std::string envfile;
};

TEST_F(Settings, SaveWithInitialValuesWritesTheFourteenLines)
{
    savevars(VARS_ENV);
    EXPECT_EQ(slurp(envfile), initialfile);
}

TEST_F(Settings, SaveAndLoadRestoreEveryField)
{
    setodd();
    EXPECT_TRUE(savevars(VARS_ENV));
    resetprogram();
    ASSERT_EQ(loadvars(VARS_ENV), 1);
    EXPECT_NEAR(rgamma, 0.02, 5e-7);
    EXPECT_NEAR(ggamma, 2.9, 5e-7);
    EXPECT_NEAR(bgamma, 1.234568, 5e-7);
    EXPECT_NEAR(rotate, -3.95, 5e-7);
    EXPECT_EQ(objstyle, 5);
    EXPECT_EQ(clearstyle, 3);
    EXPECT_EQ(fps, 0);
    EXPECT_EQ(dots, 1);
    EXPECT_EQ(dotlum, 131072);
    EXPECT_EQ(dotluminblur, 0);
    EXPECT_EQ(internalc2p, 1);
    EXPECT_STREQ(envmapfilename, "/home/u/tex/marble.chunky");
    EXPECT_EQ(ModeID, MODEID_FULLSCREEN);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    // A second save of what was read gives the same bytes.
    std::string first = slurp(envfile);
    savevars(VARS_ENV);
    EXPECT_EQ(slurp(envfile), first);
}

TEST_F(Settings, MissingFileLoadsNothing)
{
    setodd();
    EXPECT_EQ(loadvars(VARS_ENV), 0);
    EXPECT_EQ(loadvars((dir + "/nothing/here").c_str()), 0);
    EXPECT_EQ(objstyle, 5);
    EXPECT_EQ(width, 640);
    writetext(envfile, "");
    EXPECT_EQ(loadvars(VARS_ENV), 1);        // opened, whatever it holds
    EXPECT_EQ(objstyle, 5);
}

std::string replaced(const std::string& text, const std::string& from, const std::string& to);

// A ModeID with its top bit set is written as a negative number, as the file always had it.
TEST_F(Settings, ModeIDIsWrittenSigned)
{
    ModeID = 0x80001000u;
    savevars(VARS_ENV);
    EXPECT_NE(slurp(envfile).find("ModeID: -2147479552\n"), std::string::npos);
}

// The texture path is read to the end of its line, so a drawer with spaces comes back whole
// and the display fields after it load; a path without spaces reads as it always did, also
// with white space at the end of its line.
TEST_F(Settings, TexturePathIsReadToTheEndOfItsLine)
{
    const std::string paths[] = {"My Textures/env.chunky", " lead  and  trail ", "plain.chunky"};
    for (const std::string& p : paths) {
        SCOPED_TRACE(p);
        resetprogram();
        std::strcpy(envmapfilename, p.c_str());
        objstyle = 4;
        ModeID = MODEID_FULLSCREEN;
        width = 800;
        height = 600;
        savevars(VARS_ENV);
        EXPECT_NE(slurp(envfile).find("envmap filename: " + p + "\n"), std::string::npos);

        resetprogram();
        ASSERT_EQ(loadvars(VARS_ENV), 1);
        EXPECT_EQ(objstyle, 4);
        EXPECT_STREQ(envmapfilename, p == " lead  and  trail " ? "lead  and  trail" : p.c_str());
        EXPECT_EQ(ModeID, MODEID_FULLSCREEN);
        EXPECT_EQ(width, 800);
        EXPECT_EQ(height, 600);
    }
    writetext(envfile, replaced(initialfile, "Kelmo_envmap.chunky\n", "t.chunky \t\r\n"));
    ASSERT_EQ(loadvars(VARS_ENV), 1);
    EXPECT_STREQ(envmapfilename, "t.chunky");
    // A 0 byte ends the path where the string ends, so what a save writes back reads the same.
    writetext(envfile, replaced(initialfile, "Kelmo_envmap.chunky\n", std::string("u.chunky\r\0\0x\n", 13)));
    ASSERT_EQ(loadvars(VARS_ENV), 1);
    EXPECT_STREQ(envmapfilename, "u.chunky");
}

// Hand-made files: what a failing pattern leaves, and numbers beyond 32 bits.
struct BrokenCase {
    const char* name;
    std::string text;
    void (*check)();
};

std::string without(const std::string& text, const std::string& line)
{
    std::string s = text;
    s.erase(s.find(line), line.size());
    return s;
}

std::string replaced(const std::string& text, const std::string& from, const std::string& to)
{
    std::string s = text;
    s.replace(s.find(from), from.size(), to);
    return s;
}

const std::string moved =
    replaced(replaced(replaced(replaced(initialfile, "rotate: 0.000000", "rotate: 2.500000"),
                               "obj style: 1", "obj style: 6"),
                      "dot lum in blur: 2560", "dot lum in blur: 100"),
             "height: 256", "height: 200");

const BrokenCase brokencases[] = {
    {"no rotate line", without(moved, "rotate: 2.500000\n"),
     [] {
         EXPECT_EQ(rotate, 1.5);
         EXPECT_EQ(objstyle, 6);
         EXPECT_EQ(dotluminblur, 100);
         EXPECT_EQ(height, 200);
     }},
    {"third gamma is no number",
     replaced(moved, "gammas: 1.000000 1.000000 1.000000", "gammas: 2.000000 3.000000 x"),
     [] {
         EXPECT_EQ(rgamma, 2.0);
         EXPECT_EQ(ggamma, 3.0);
         EXPECT_EQ(bgamma, 0.5);
         // the "x" stays where it is and fails every pattern after it
         EXPECT_EQ(rotate, 1.5);
         EXPECT_EQ(objstyle, 1);
         EXPECT_EQ(height, 256);
     }},
    {"numbers in other spellings",
     replaced(replaced(moved, "gammas: 1.000000 1.000000 1.000000", "gammas:+2.5e-1  .5\t\t3."),
              "rotate: 2.500000", "rotate: -inf"),
     [] {
         EXPECT_EQ(rgamma, 0.25);
         EXPECT_EQ(ggamma, 0.5);
         EXPECT_EQ(bgamma, 3.0);
         EXPECT_EQ(rotate, 0.0);         // read, and not finite: the start value
         EXPECT_EQ(objstyle, 6);
     }},
    // What the C library's %f takes, and where it stops: every line after still loads.
    {"hexadecimal and other spellings of the C library",
     replaced(replaced(moved, "gammas: 1.000000 1.000000 1.000000", "gammas: 0x10 0X1.8P1 0x.8p-1"),
              "rotate: 2.500000", "rotate: INFINITY"),
     [] {
         EXPECT_EQ(rgamma, 16.0);        // finite, out of range: kept as loaded
         EXPECT_EQ(ggamma, 3.0);
         EXPECT_EQ(bgamma, 0.25);
         EXPECT_EQ(rotate, 0.0);
         EXPECT_EQ(objstyle, 6);
         EXPECT_EQ(height, 200);
     }},
    {"an exponent without digits is taken as the number before it",
     replaced(moved, "rotate: 2.500000", "rotate: 2e"),
     [] {
         EXPECT_EQ(rotate, 2.0);
         EXPECT_EQ(objstyle, 6);
     }},
    {"a %d stops at a hexadecimal x",
     replaced(moved, "obj style: 6", "obj style: 0x3"),
     [] {
         EXPECT_EQ(objstyle, 0);
         EXPECT_EQ(dotluminblur, 9);      // "x3" fails every later pattern
     }},
    {"integers beyond 32 bits stand at the ends",
     replaced(replaced(moved, "dot lum: 25600", "dot lum: 99999999999"), "dot lum in blur: 100",
              "dot lum in blur: -99999999999"),
     [] {
         EXPECT_EQ(dotlum, INT32_MAX);
         EXPECT_EQ(dotluminblur, INT32_MIN);
         EXPECT_EQ(height, 200);
     }},
    {"dot lum line missing spoils the next", without(moved, "dot lum: 25600\n"),
     [] {
         // "dot lum: " stops at " in blur", which no later pattern gets past
         EXPECT_EQ(objstyle, 6);
         EXPECT_EQ(dotlum, 7);
         EXPECT_EQ(dotluminblur, 9);
         EXPECT_EQ(height, 256);
     }},
    // The texture path takes the rest of its line.
    {"everything on one line",
     "gammas: 2 2 2 rotate: 1 obj style: 3 clear style: 2 fps: 0 dots: 1 dot lum: 5 "
     "dot lum in blur: 6 internal c2p enabled: 1 envmap filename: t.chunky ModeID: 4096 "
     "width: 10 height: 20",
     [] {
         EXPECT_EQ(rgamma, 2.0);
         EXPECT_EQ(rotate, 1.0);
         EXPECT_EQ(clearstyle, 2);
         EXPECT_EQ(dotluminblur, 6);
         EXPECT_STREQ(envmapfilename, "t.chunky ModeID: 4096 width: 10 height: 20");
         EXPECT_EQ(ModeID, 0u);
         EXPECT_EQ(height, 256);
     }},
};

TEST_F(Settings, BrokenFilesLoadWhatTheirPatternsMatch)
{
    for (const BrokenCase& c : brokencases) {
        SCOPED_TRACE(c.name);
        resetprogram();
        rotate = 1.5;
        bgamma = 0.5;
        dotlum = 7;
        dotluminblur = 9;
        writetext(envfile, c.text);
        ASSERT_EQ(loadvars(VARS_ENV), 1);
        c.check();
    }
}

// The level has a line of its own only when it is not the start level, before the last
// line, so the thirteen lines older versions read are the same and they pass over it.
TEST_F(Settings, SubdivisionLevelIsSavedOnlyAwayFromItsStart)
{
    subdivlevel = 1;
    ASSERT_TRUE(savevars(VARS_ENV));
    EXPECT_EQ(slurp(envfile), replaced(initialfile, "height: 256\n", "height: 256\nsubdivision level: 1\n"));
    subdivlevel = SUBDIVDEFAULT;
    ASSERT_EQ(loadvars(VARS_ENV), 1);
    EXPECT_EQ(subdivlevel, 1);
    EXPECT_EQ(height, 256);

    // A file without the line was saved at the start level; a level past the keys' range
    // is put back.
    const struct {
        std::string text;
        int32_t level;
    } cases[] = {
        {initialfile, SUBDIVDEFAULT},
        {replaced(initialfile, "height: 256\n", "height: 256\nsubdivision level: 0\n"), 0},
        {replaced(initialfile, "height: 256\n", "height: 256\nsubdivision level: 7\n"), SUBDIVDEFAULT},
        {replaced(initialfile, "height: 256\n", "height: 256\nsubdivision level: -1\n"), SUBDIVDEFAULT},
        {replaced(initialfile, "height: 256\n", "height: 256\nsubdivision level: x\n"), SUBDIVDEFAULT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        subdivlevel = 5;
        writetext(envfile, c.text);
        ASSERT_EQ(loadvars(VARS_ENV), 1);
        EXPECT_EQ(subdivlevel, c.level);
    }
    subdivlevel = 0;
    startvars();
    EXPECT_EQ(subdivlevel, SUBDIVDEFAULT);
}

TEST_F(Settings, OverlongTexturePathIsCutAtItsBuffer)
{
    std::string exact(1023, 'a');
    writetext(envfile, replaced(replaced(initialfile, "Kelmo_envmap.chunky", exact), "width: 320",
                                "width: 1000"));
    ASSERT_EQ(loadvars(VARS_ENV), 1);
    EXPECT_EQ(std::string(envmapfilename), exact);
    EXPECT_EQ(width, 1000);

    resetprogram();
    std::string longer = std::string(1023, 'b') + std::string(700, 'c');
    writetext(envfile, replaced(replaced(initialfile, "Kelmo_envmap.chunky", longer), "width: 320",
                                "width: 1000"));
    ASSERT_EQ(loadvars(VARS_ENV), 1);
    EXPECT_EQ(std::string(envmapfilename), std::string(1023, 'b'));
    EXPECT_EQ(width, 320);       // the rest of the word fails the lines after it
}

TEST_F(Settings, ResetLeavesDisplayAndTexturePathAlone)
{
    setodd();
    resetvars();
    EXPECT_EQ(rgamma, 1.0);
    EXPECT_EQ(ggamma, 1.0);
    EXPECT_EQ(bgamma, 1.0);
    EXPECT_EQ(rotate, 0.0);
    EXPECT_EQ(objstyle, 1);
    EXPECT_EQ(clearstyle, 0);
    EXPECT_EQ(fps, 1);
    EXPECT_EQ(dots, 0);
    EXPECT_EQ(dotlum, 25600);
    EXPECT_EQ(dotluminblur, 2560);
    EXPECT_EQ(internalc2p, 0);
    EXPECT_STREQ(envmapfilename, "/home/u/tex/marble.chunky");
    EXPECT_EQ(ModeID, MODEID_FULLSCREEN);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

TEST_F(Settings, SaveToBothWritesEnvWhenEnvarcCannotBeWritten)
{
    writetext(dir + "/config", "a file where the ENVARC: directory should be");
    fs::remove_all(dir + "/run");
    savevars(VARS_ENV);
    savevars(VARS_ENVARC);
    EXPECT_EQ(slurp(envfile), initialfile);
    EXPECT_TRUE(fs::is_regular_file(dir + "/config"));

    // And with both there, both get the same bytes.
    fs::remove(dir + "/config");
    objstyle = 2;
    savevars(VARS_ENV);
    savevars(VARS_ENVARC);
    EXPECT_EQ(slurp(dir + "/config/kelmo/Kelmo.vars"), slurp(envfile));
    EXPECT_NE(slurp(envfile).find("obj style: 2\n"), std::string::npos);
}

TEST_F(Settings, SaveThatCannotFinishKeepsTheOldFileWhole)
{
    savevars(VARS_ENV);
    setodd();
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    void (*oldhandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    lim.rlim_cur = 64;           // the disk fills after 64 bytes of the new file
    setrlimit(RLIMIT_FSIZE, &lim);
    savevars(VARS_ENV);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldhandler);

    EXPECT_EQ(slurp(envfile), initialfile);
    size_t files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir + "/run/kelmo"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(Settings, NumbersIgnoreTheUserLocale)
{
    const char* comma[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"};
    const char* found = nullptr;
    for (const char* name : comma)
        if ((found = std::setlocale(LC_NUMERIC, name)))
            break;
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    rgamma = 1.5;
    savevars(VARS_ENV);
    rgamma = 0.0;
    loadvars(VARS_ENV);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_NE(slurp(envfile).find("gammas: 1.500000 "), std::string::npos);
    EXPECT_EQ(rgamma, 1.5);
}

}  // namespace
