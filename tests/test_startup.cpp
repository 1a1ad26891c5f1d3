// test_startup.cpp - start-up from the command line to the main loop, and the exit routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/main_68k.h"
#include "core/objreader.h"
#include "platform/headless/headless.h"
#include "tests/support/support.h"

namespace {

const std::string TEXTURE = datafile("Kelmo_envmap.chunky");

std::string varstext(const std::string& envmap)
{
    return "gammas: 1.000000 1.000000 1.000000\nrotate: 0.000000\nobj style: 1\nclear style: 0\n"
           "fps: 1\ndots: 0\ndot lum: 25600\ndot lum in blur: 2560\ninternal c2p enabled: 0\n"
           "envmap filename: " + envmap + "\nModeID: 0\nwidth: 320\nheight: 256\n"
           "*** Please don't edit this file! ***";
}

// A fresh program in a private directory; with a vars file in ENV: unless told otherwise,
// so that no screen-mode requester comes up. Returns the directory.
std::string fresh(bool vars = true, const std::string& envmap = TEXTURE)
{
    resetprogram();
    std::string dir = scratchdir();
    if (vars) {
        char path[4096];
        EXPECT_TRUE(ResolvePath("ENV:Kelmo.vars", path, sizeof path));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writetext(path, varstext(envmap));
    }
    return dir;
}

std::string writeobject(const std::string& dir, const std::vector<uint8_t>& bytes)
{
    std::string path = dir + "/object.lwo";
    writefile(path, bytes);
    return path;
}

std::vector<uint8_t> triangle()
{
    Lwob o;
    return o.header().pntschunk({0, 0, 0, 1, 0, 0, 0, 1, 0}).polschunk({3, 0, 1, 2, 1}).done();
}

long logindex(const std::string& entry)
{
    const std::vector<std::string>& log = headless_log();
    auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : long(it - log.begin());
}

// Everything the program held is given back, but for pnts and pols, which live until exit.
void expectreleased(long blocks)
{
    EXPECT_EQ(headless_live_blocks(), blocks);
    EXPECT_EQ(headless_open_libraries(), 0);
    EXPECT_EQ(headless_open_screens(), 0);
    EXPECT_EQ(headless_open_windows(), 0);
    EXPECT_EQ(headless_bad_frees(), 0);
    EXPECT_EQ(rdargs, nullptr);
}

TEST(Startup, HelpAndVersionAnswerBeforeAnythingOpens)
{
    fresh();
    RunResult help = runprogram({"--help"});
    EXPECT_EQ(help.code, 0);
    for (const char* part : {"Usage: kelmo FILE", "FILE/A", "LightWave", "Esc", "right button", "cursor"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    EXPECT_TRUE(headless_log().empty());

    fresh();
    RunResult version = runprogram({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "Kelmo 0.67 (23-Feb-2005)\n");
    EXPECT_TRUE(headless_log().empty());
}

TEST(Startup, VersionTagIsInTheBinary)
{
    EXPECT_STREQ(versiontag, "$VER: Kelmo 0.67 (23-Feb-2005)");
    std::ifstream f(std::string(KELMO_BINARY_DIR) + "/kelmo", std::ios::binary);
    if (!f)
        GTEST_SKIP() << "no SDL viewer in this build";
    std::string image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(image.find(versiontag), std::string::npos);
}

struct LibraryCase {
    const char* library;
    const char* message;
    std::vector<const char*> closed;     // in this order
};

const LibraryCase LIBRARYCASES[] = {
    {"graphics.library", "Couldn't open Gfx V39\n", {}},
    {"intuition.library", "Couldn't open Intuition V39\n", {"CloseLibrary graphics.library"}},
    {"lowlevel.library", "Couldn't open LowLevel V39\n",
     {"CloseLibrary intuition.library", "CloseLibrary graphics.library"}},
    {"asl.library", "Couldn't open Asl V38\n",
     {"CloseLibrary lowlevel.library", "CloseLibrary intuition.library", "CloseLibrary graphics.library"}},
};

TEST(Startup, LibraryThatWillNotOpen)
{
    for (const LibraryCase& c : LIBRARYCASES) {
        SCOPED_TRACE(c.library);
        std::string dir = fresh();
        headless_fail_library(c.library);
        RunResult r = runprogram({writeobject(dir, triangle())});
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(logindex("ReadArgs"), -1);
        long at = logindex("OpenLibrary " + std::string(c.library) + " failed");
        EXPECT_GE(at, 0);
        for (const char* entry : c.closed) {
            long next = logindex(entry);
            EXPECT_GT(next, at) << entry;
            at = next;
        }
        expectreleased(0);
    }
}

struct NameCase {
    const char* name;
    std::vector<std::string> args;
    int requester;                       // 0 none queued, 1 an answer, -1 cannot be created
    std::string drawer, file;
    const char* message;
};

std::vector<NameCase> namecases()
{
    return {
        {"no argument, requester cancelled", {}, 0, "", "", "No filename given\n"},
        {"no argument, no requester", {}, -1, "", "", "No filename given\n"},
        {"two arguments", {"a.lwo", "b.lwo"}, 0, "", "", "No filename given\n"},
        {"an answer that does not fit", {}, 1, std::string(1030, 'd'), "x.lwo", "No filename given\n"},
        {"a joined answer that does not fit", {}, 1, std::string(1019, 'd'), "x.lwo", "No filename given\n"},
        {"an answer naming a missing file", {}, 1, "nowhere", "missing.lwo", "File open error\n"},
        {"an argument naming a missing file", {"nowhere/missing.lwo"}, 0, "", "", "File open error\n"},
    };
}

TEST(Startup, NoObjectFile)
{
    for (const NameCase& c : namecases()) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.requester < 0)
            headless_requester_unavailable();
        if (c.requester > 0)
            headless_answer_file(c.drawer, c.file);
        RunResult r = runprogram(c.args);
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, c.message);
        if (c.args.size() != 1 && c.requester >= 0) {
            ASSERT_EQ(headless_file_requests().size(), 1u);
            EXPECT_EQ(headless_file_requests()[0].title, "Select a LightWave Object");
            EXPECT_TRUE(headless_file_requests()[0].dopatterns);
        }
        expectreleased(0);
    }
}

TEST(Startup, RequesterAnswerIsJoinedAndRead)
{
    std::string dir = fresh();
    writeobject(dir, triangle());
    headless_answer_file(dir, "object.lwo");
    headless_queue_key(0, 'q');
    RunResult r = runprogram({});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_STREQ(objpath, (dir + "/object.lwo").c_str());
}

// An argument count of 0 (no command line at all) goes straight to the requester.
TEST(Startup, NoCommandLineAsksWithoutParsing)
{
    std::string dir = fresh();
    writeobject(dir, triangle());
    headless_answer_file(dir + "/", "object.lwo");
    headless_queue_key(0, 'q');
    char* argv[] = {nullptr};
    RunResult r = runcaptured([&] { kelmo_main(0, argv); });
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(logindex("ReadArgs"), -1);
    EXPECT_EQ(logindex("ReadArgs failed"), -1);
    EXPECT_STREQ(objpath, (dir + "/object.lwo").c_str());
}

struct ObjectCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
    long blocks;                         // still held: pnts and pols, if they were read
};

std::vector<ObjectCase> objectcases()
{
    Lwob picture, shortfile, cloud;
    return {
        {"an IFF picture", picture.header("FORM", "ILBM").chunk("BMHD", std::vector<uint8_t>(20)).done(),
         "This is not a(n) LW object\n", 0},
        {"a file under 12 bytes", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'W', 'O'}, "This is not a(n) LW object\n", 0},
        {"a point cloud", cloud.header().pntschunk({1, 2, 3}).done(), "nincs polygon az objektben!\n", 1},
    };
}

TEST(Startup, ObjectThatCannotBeShown)
{
    for (const ObjectCase& c : objectcases()) {
        SCOPED_TRACE(c.name);
        std::string dir = fresh();
        RunResult r = runprogram({writeobject(dir, c.file)});
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, c.message);
        expectreleased(c.blocks);
    }
}

// Without a vars file the screen-mode requester opens the display before the object is
// read, so a bad object is reported after it, and the display is closed again.
TEST(Startup, FirstRunAsksForTheScreenModeBeforeReading)
{
    std::string dir = fresh(false);
    headless_answer_screenmode(MODEID_WINDOW, 320, 256);
    RunResult r = runprogram({writeobject(dir, {'F', 'O', 'R', 'M'})});
    EXPECT_EQ(r.code, 20);
    EXPECT_NE(r.out.find("display parameters: 0x00000000, 320, 256\n"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with("This is not a(n) LW object\n")) << r.out;
    EXPECT_LT(logindex("AslRequest screenmode"), logindex("OpenScreen"));
    EXPECT_GE(logindex("CloseScreen"), 0);
    expectreleased(0);
}

// The allocation numbers of the texture buffer and the dot sprite, found from a run that
// ends right after the texture buffer: no later step allocates before them.
long texturebufferallocation()
{
    std::string dir = fresh(true, "nowhere/texture.chunky");
    headless_requester_unavailable();
    runprogram({writeobject(dir, triangle())});
    return headless_alloc_count();
}

TEST(Startup, FailuresAfterReadingKeepOnlyTheObjectBlocks)
{
    long texture = texturebufferallocation();
    struct Case {
        const char* name;
        long failalloc;
        std::string envmap;
        int requester;                   // 0 none queued, 1 an answer, -1 cannot be created
        const char* out;
    };
    const Case cases[] = {
        {"no texture buffer", texture, TEXTURE, 0, "Couldn't allocate envmap filebuffer memory\n"},
        {"no texture, no requester", 0, "nowhere/texture.chunky", -1, "envmap file open error\n"},
        {"no texture after the requester", 0, "nowhere/texture.chunky", 1,
         "envmap filename: nowhere/either.chunky\nenvmap file open error\n"},
        {"no dot sprite", texture + 1, TEXTURE, 0, "Couldn't allocate 'dot' memory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = fresh(true, c.envmap);
        headless_fail_alloc_at(c.failalloc);
        if (c.requester < 0)
            headless_requester_unavailable();
        if (c.requester > 0)
            headless_answer_file("nowhere", "either.chunky");
        RunResult r = runprogram({writeobject(dir, triangle())});
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, c.out);
        expectreleased(2);
    }
}

TEST(Startup, MissingTextureIsAskedForOnce)
{
    std::string dir = fresh(true, "nowhere/texture.chunky");
    std::filesystem::path texture(TEXTURE);
    headless_answer_file(texture.parent_path().string(), texture.filename().string());
    headless_queue_key(0, 'q');
    RunResult r = runprogram({writeobject(dir, triangle())});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(r.out.starts_with("envmap filename: " + TEXTURE + "\n")) << r.out;
    ASSERT_EQ(headless_file_requests().size(), 1u);
    EXPECT_EQ(headless_file_requests()[0].title, "Select Kelmo_envmap.chunky file");
}

// A whole run: the steps in their order, the main loop until "q", then everything released
// in its order, exit code 0.
TEST(Startup, NormalRunOpensAndReleasesInOrder)
{
    std::string dir = fresh();
    std::string object = writeobject(dir, readfile(datafile("torus.lwo")));
    headless_queue_key(2, 'q');
    RunResult r = runprogram({object});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(headless_passes(), 3);
    const std::string order[] = {
        "OpenLibrary graphics.library", "OpenLibrary intuition.library", "OpenLibrary lowlevel.library",
        "OpenLibrary asl.library", "ReadArgs", "OpenScreen", "FreeArgs", "CloseScreen", "CloseLibrary asl.library",
        "CloseLibrary lowlevel.library", "CloseLibrary intuition.library", "CloseLibrary graphics.library",
    };
    long at = -1;
    for (const std::string& entry : order) {
        long next = logindex(entry);
        EXPECT_GT(next, at) << entry;
        at = next;
    }
    expectreleased(2);
    EXPECT_NE(pnts, nullptr);
    EXPECT_NE(pols, nullptr);
}

TEST(Startup, ExitIsSafeAtAnyPoint)
{
    resetprogram();
    RunResult bare = runcaptured([] { cleanup_exit(nullptr); });
    EXPECT_EQ(bare.code, 0);
    EXPECT_EQ(bare.out, "");
    EXPECT_TRUE(headless_log().empty());

    // After an end that released everything, a second end finds nothing left to release.
    std::string dir = fresh();
    RunResult first = runprogram({writeobject(dir, {'F', 'O', 'R', 'M'})});
    EXPECT_EQ(first.code, 20);
    size_t logged = headless_log().size();
    RunResult again = runcaptured([] { cleanup_exit("again\n"); });
    EXPECT_EQ(again.code, 20);
    EXPECT_EQ(again.out, "again\n");
    EXPECT_EQ(headless_log().size(), logged);
    expectreleased(0);
}

} // namespace
