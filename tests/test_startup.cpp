// test_startup.cpp - start-up from the command line to the main loop, and the exit routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/main_68k.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "display/palette.h"
#include "platform/headless/headless.h"
#include "tests/support/reliability.h"
#include "tests/support/support.h"

namespace {

// Runs the whole program on the headless platform and judges it by exit code, printed text and the
// log of system calls it made. A case usually starts with fresh(), which resets the program and
// gives it a private directory; then it queues requester answers, failures and keys, and only then
// starts the run. Runs meant to reach the main loop have a queued "q" to end them. Afterwards
// logindex() turns log entries into positions that can be compared for order, and expectreleased()
// checks that nothing but the object's own blocks is still held.
const std::string TEXTURE = datafile("Kelmo_envmap.chunky");

// Gives the text a save writes with initial values, with only the texture path exchanged. The path
// has to be last on its line, because the loader takes the rest of that line as the path.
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
        // Has to come after scratchdir(): ENV: resolves to a drawer below that directory, so the
        // file written here is the one the program will open.
        EXPECT_TRUE(ResolvePath("ENV:Kelmo.vars", path, sizeof path));
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writetext(path, varstext(envmap));
    }
    return dir;
}

// Returns the path so that the call can stand directly in a runprogram() argument list. The name
// is fixed, so a second call with the same directory replaces the first object.
std::string writeobject(const std::string& dir, const std::vector<uint8_t>& bytes)
{
    std::string path = dir + "/object.lwo";
    writefile(path, bytes);
    return path;
}

// A small object that can be shown: points (0,0,0), (1,0,0) and (0,1,0), then one polygon record
// made of the point count 3, the point numbers 0, 1, 2 and the surface number 1.
std::vector<uint8_t> triangle()
{
    Lwob o;
    return o.header().pntschunk({0, 0, 0, 1, 0, 0, 0, 1, 0}).polschunk({3, 0, 1, 2, 1}).done();
}

// Finds the first entry equal to the whole string, not a part of it, so arguments and a trailing "
// failed" must be spelled out. An absent entry gives -1, which is below every real position and so
// fails an EXPECT_GT against an earlier one.
long logindex(const std::string& entry)
{
    const std::vector<std::string>& log = headless_log();
    auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : long(it - log.begin());
}

// Everything the program held is given back, but for pnts and pols, which live until exit.
void expectreleased(long blocks)
{
    // The caller passes 0 if the run ended before the object was read, 1 if only the points were,
    // and 2 once points and polygons both were.
    EXPECT_EQ(headless_live_blocks(), blocks);
    EXPECT_EQ(headless_open_libraries(), 0);
    EXPECT_EQ(headless_open_screens(), 0);
    EXPECT_EQ(headless_open_windows(), 0);
    EXPECT_EQ(headless_bad_frees(), 0);
    // The pointer has to be cleared as well as freed, since cleanup_exit() may be called again
    // after a finished run.
    EXPECT_EQ(rdargs, nullptr);
}

TEST(Startup, HelpAndVersionAnswerBeforeAnythingOpens)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        fresh();
        RunResult help = runprogram({option});
        EXPECT_EQ(help.code, 0);
        for (const char* part : {"Usage: kelmo FILE", "FILE/A", "LightWave", "Esc", "right button", "cursor",
                                 "turns as the mouse moves"})
            EXPECT_NE(help.out.find(part), std::string::npos) << part;
        // An empty log shows that the answer came before the first library was opened and before
        // the settings were looked at.
        EXPECT_TRUE(headless_log().empty());
    }

    fresh();
    RunResult version = runprogram({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "Kelmo 0.67 (23-Feb-2005)\n");
    EXPECT_TRUE(headless_log().empty());
}

// Checks the tag twice: as the string the tests link against, and as bytes inside the built
// viewer, where it could be missing if nothing kept it in the executable.
TEST(Startup, VersionTagIsInTheBinary)
{
    EXPECT_STREQ(versiontag, "$VER: Kelmo 0.67 (23-Feb-2005)");
    std::ifstream f(std::string(KELMO_BINARY_DIR) + "/kelmo", std::ios::binary);
    if (!f)
        GTEST_SKIP() << "no SDL viewer in this build";
    std::string image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(image.find(versiontag), std::string::npos);
}

// One library that refuses to open, the text printed for it, and the libraries already open at
// that moment, which have to be closed again.
struct LibraryCase {
    const char* library;
    const char* message;
    std::vector<const char*> closed;     // in this order
};

// The rows follow the opening order graphics, intuition, lowlevel, asl. Each list names the
// libraries opened earlier, latest first, so a library added to the start-up needs a row here and
// an entry in the rows after it.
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
        // Arguments are parsed only once the libraries are open, so a failure here must end the
        // run before ReadArgs.
        EXPECT_EQ(logindex("ReadArgs"), -1);
        long at = logindex("OpenLibrary " + std::string(c.library) + " failed");
        EXPECT_GE(at, 0);
        // The position moves forward with each entry found, starting from the failed open, so a
        // close that is missing, too early or out of order fails.
        for (const char* entry : c.closed) {
            long next = logindex(entry);
            EXPECT_GT(next, at) << entry;
            at = next;
        }
        expectreleased(0);
    }
}

// One way to end up without a readable object. The short message goes to standard output and the
// line with the cause to standard error, and both are compared in full.
struct NameCase {
    const char* name;
    std::vector<std::string> args;
    int requester;                       // 0 none queued, 1 an answer, -1 cannot be created
    std::string drawer, file;
    const char* message;
    std::string err;                     // the line on standard error
};

// Built by a function because two rows need the path of a directory that really exists.
std::vector<NameCase> namecases(const std::string& dir)
{
    const std::string none = "kelmo: no object file was named (kelmo FILE) or chosen in the requester\n";
    // The over-long answers must end like a missing name, not open a shortened path. In the joined
    // case 1019 characters, a slash and "x.lwo" make 1025, so the length only becomes too much on
    // joining.
    return {
        {"no argument, requester cancelled", {}, 0, "", "", "No filename given\n", none},
        {"no argument, no requester", {}, -1, "", "", "No filename given\n", none},
        {"two arguments", {"a.lwo", "b.lwo"}, 0, "", "", "No filename given\n", none},
        {"an answer that does not fit", {}, 1, std::string(1030, 'd'), "x.lwo", "No filename given\n", none},
        {"a joined answer that does not fit", {}, 1, std::string(1019, 'd'), "x.lwo", "No filename given\n", none},
        {"an answer naming a missing file", {}, 1, "nowhere", "missing.lwo", "File open error\n",
         "kelmo: nowhere/missing.lwo: No such file or directory\n"},
        {"an argument naming a missing file", {"nowhere/missing.lwo"}, 0, "", "", "File open error\n",
         "kelmo: nowhere/missing.lwo: No such file or directory\n"},
        {"a directory as the argument", {dir}, 0, "", "", "File open error\n", "kelmo: " + dir + ": Is a directory\n"},
        {"a drawer confirmed in the requester", {}, 1, dir, "", "File open error\n",
         "kelmo: " + dir + "/: Is a directory\n"},
    };
}

TEST(Startup, NoObjectFile)
{
    for (const NameCase& c : namecases(scratchdir())) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.requester < 0)
            headless_requester_unavailable();
        if (c.requester > 0)
            headless_answer_file(c.drawer, c.file);
        RunResult r = runprogram(c.args);
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(r.err, c.err);
        // Exactly one argument is used as the name without asking. With none or two the file
        // requester comes up, and it is recorded unless it could not be created, which is why
        // those rows are left out here.
        if (c.args.size() != 1 && c.requester >= 0) {
            ASSERT_EQ(headless_file_requests().size(), 1u);
            EXPECT_EQ(headless_file_requests()[0].title, "Select a LightWave Object");
            EXPECT_TRUE(headless_file_requests()[0].dopatterns);
        }
        expectreleased(0);
    }
}

// The drawer is given without a slash at its end, so the program has to put one between drawer and
// file name.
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
    // This drawer already ends in a slash; the path checked below has just one there, so joining
    // must not add another.
    headless_answer_file(dir + "/", "object.lwo");
    headless_queue_key(0, 'q');
    char* argv[] = {nullptr};
    RunResult r = runcaptured([&] { kelmo_main(0, argv); });
    EXPECT_EQ(r.code, 0) << r.out;
    // Both spellings are looked for, since a parse that was tried and failed would be logged under
    // the second one.
    EXPECT_EQ(logindex("ReadArgs"), -1);
    EXPECT_EQ(logindex("ReadArgs failed"), -1);
    EXPECT_STREQ(objpath, (dir + "/object.lwo").c_str());
}

// A file that opens but holds no object to show, with the two texts it gives and the memory that
// stays held.
struct ObjectCase {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
    long blocks;                         // still held: pnts and pols, if they were read
    const char* why;                     // after "kelmo: <file>: " on standard error
};

// The short file has 11 bytes, one less than the 12 of an IFF header (FORM, size, type). The point
// cloud has points but no polygon chunk, so its point block is already allocated when the run
// fails, hence the 1.
std::vector<ObjectCase> objectcases()
{
    Lwob picture, shortfile, cloud;
    return {
        {"an IFF picture", picture.header("FORM", "ILBM").chunk("BMHD", std::vector<uint8_t>(20)).done(),
         "This is not a(n) LW object\n", 0, "not a LightWave object"},
        {"a file under 12 bytes", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'W', 'O'}, "This is not a(n) LW object\n", 0,
         "not a LightWave object"},
        {"a point cloud", cloud.header().pntschunk({1, 2, 3}).done(), "nincs polygon az objektben!\n", 1,
         "no polygon in the object"},
    };
}

TEST(Startup, ObjectThatCannotBeShown)
{
    for (const ObjectCase& c : objectcases()) {
        SCOPED_TRACE(c.name);
        std::string dir = fresh();
        std::string object = writeobject(dir, c.file);
        RunResult r = runprogram({object});
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, c.message);
        EXPECT_EQ(r.err, "kelmo: " + object + ": " + c.why + "\n");
        expectreleased(c.blocks);
    }
}

// A pipe or a device named as the object, on the command line or in the requester, ends the
// start at once with its reason: nothing waits for a writer to the pipe.
TEST(Startup, APipeOrADeviceAsTheObjectIsRefusedWithoutWaiting)
{
    const struct {
        const char* name;
        bool asked;          // answered in the requester, else on the command line
        std::string file;    // in the test's folder, made a pipe; or a path as it is
    } cases[] = {
        {"a pipe as the argument", false, "pipe.lwo"},
        {"a pipe chosen in the requester", true, "pipe.lwo"},
        {"a device as the argument", false, "/dev/zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = fresh();
        std::string path = c.file;
        if (!c.file.starts_with("/")) {
            path = dir + "/" + c.file;
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        }
        if (c.asked)
            headless_answer_file(dir, c.file);
        RunResult r = runprogram(c.asked ? std::vector<std::string>{} : std::vector<std::string>{path});
        EXPECT_EQ(r.code, 20);
        EXPECT_EQ(r.out, "File open error\n");
        EXPECT_EQ(r.err, "kelmo: " + path + ": not a regular file\n");
        expectreleased(0);
    }
}

// Settings that are a pipe are not waited for: the start goes on as the first one, and says why.
TEST(Startup, SettingsThatAreAPipeAreRefusedWithTheirReason)
{
    const std::string dir = fresh(false);
    char vars[4096];
    ASSERT_TRUE(ResolvePath("ENV:Kelmo.vars", vars, sizeof vars));
    std::filesystem::create_directories(std::filesystem::path(vars).parent_path());
    ASSERT_EQ(mkfifo(vars, 0600), 0);
    headless_answer_screenmode(MODEID_WINDOW, 320, 256);
    RunResult r = runprogram({writeobject(dir, {'F', 'O', 'R', 'M'})});
    EXPECT_EQ(r.code, 20);
    EXPECT_GE(logindex("AslRequest screenmode"), 0);
    EXPECT_TRUE(r.err.starts_with("kelmo: " + std::string(vars) + ": not a regular file\n")) << r.err;
    expectreleased(0);
}

// The object file is opened before the settings are looked at, so a first run with a missing
// object ends at once, without asking for a screen mode.
TEST(Startup, FirstRunWithAMissingObjectAsksForNothing)
{
    // No vars file is written, so a program that got as far as the settings would have to ask for
    // a screen mode.
    std::string dir = fresh(false);
    RunResult r = runprogram({dir + "/missing.lwo"});
    EXPECT_EQ(r.code, 20);
    EXPECT_EQ(r.out, "File open error\n");
    EXPECT_EQ(logindex("AllocAslRequest screenmode"), -1);
    EXPECT_EQ(logindex("OpenFile ENV:Kelmo.vars"), -1);
    EXPECT_GE(logindex("OpenFile " + dir + "/missing.lwo failed"), 0);
    expectreleased(0);
}

// Without a vars file the screen-mode requester opens the display before the object is
// read, so a bad object is reported after it, and the display is closed again.
TEST(Startup, FirstRunAsksForTheScreenModeBeforeReading)
{
    std::string dir = fresh(false);
    headless_answer_screenmode(MODEID_WINDOW, 320, 256);
    // Four bytes are enough for the file to open, but not to pass as an object, so the failure
    // comes only when it is read, with the display already open.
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
    // With a missing texture and no requester to ask for another, the run stops just after the
    // texture buffer was allocated. The allocation count at that point is therefore the number of
    // the buffer itself, and the next number belongs to the dot sprite.
    std::string dir = fresh(true, "nowhere/texture.chunky");
    headless_requester_unavailable();
    runprogram({writeobject(dir, triangle())});
    return headless_alloc_count();
}

TEST(Startup, FailuresAfterReadingKeepOnlyTheObjectBlocks)
{
    // Measured instead of written as a constant, so that allocations added earlier in the start-up
    // don't shift the failure to another step. It resets and runs the program itself, so it has to
    // come before the cases are set up.
    long texture = texturebufferallocation();
    struct Case {
        const char* name;
        long failalloc;
        std::string envmap;
        int requester;                   // 0 none queued, 1 an answer, -1 cannot be created
        const char* out;
        const char* err;
    };
    // A failalloc of 0 lets every allocation succeed. The row with a requester answer also shows
    // that the program asks once: the chosen file is missing too, and the run ends instead of
    // asking again.
    const Case cases[] = {
        {"no texture buffer", texture, TEXTURE, 0, "Couldn't allocate envmap filebuffer memory\n",
         "kelmo: not enough memory for the texture\n"},
        {"no texture, no requester", 0, "nowhere/texture.chunky", -1, "envmap file open error\n",
         "kelmo: nowhere/texture.chunky: No such file or directory\n"},
        {"no texture after the requester", 0, "nowhere/texture.chunky", 1,
         "envmap filename: nowhere/either.chunky\nenvmap file open error\n",
         "kelmo: nowhere/either.chunky: No such file or directory\n"},
        {"a directory as the texture", 0, "/tmp", -1, "envmap file open error\n", "kelmo: /tmp: Is a directory\n"},
        {"no dot sprite", texture + 1, TEXTURE, 0, "Couldn't allocate 'dot' memory\n",
         "kelmo: not enough memory for the dot sprite\n"},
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
        EXPECT_EQ(r.err, c.err);
        // The object was read before these steps, so its point and polygon blocks are still held.
        expectreleased(2);
    }
}

TEST(Startup, MissingTextureIsAskedForOnce)
{
    std::string dir = fresh(true, "nowhere/texture.chunky");
    std::filesystem::path texture(TEXTURE);
    // The real texture path is split into drawer and file name; joined again by the program it
    // must equal TEXTURE, which the first printed line confirms.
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
    // Passes count from 0, so a key queued for pass 2 ends the loop in its third pass, giving the
    // count of 3 below.
    headless_queue_key(2, 'q');
    RunResult r = runprogram({object});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(headless_passes(), 3);
    const std::string order[] = {
        "OpenLibrary graphics.library", "OpenLibrary intuition.library", "OpenLibrary lowlevel.library",
        "OpenLibrary asl.library", "ReadArgs", "OpenFile " + object, "OpenFile ENV:Kelmo.vars",
        "OpenFile " + TEXTURE, "OpenScreen", "FreeArgs", "CloseScreen", "CloseLibrary asl.library",
        "CloseLibrary lowlevel.library", "CloseLibrary intuition.library", "CloseLibrary graphics.library",
    };
    // Starts at -1 so that the first entry may stand at position 0. Other entries may lie between
    // the listed ones; only their relative order is fixed.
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

// What a session saves with "S" is what the next start shows: no requester, the saved mode,
// size, styles, gammas and texture. ENV: is gone between the two (a new login), so the
// lasting copy in ENVARC: is what comes back.
TEST(Startup, SettingsSurviveARestart)
{
    Stage s = stage();
    std::vector<uint8_t> other(4000);
    for (size_t i = 0; i < other.size(); i++)
        other[i] = uint8_t(i * 7 + 1);
    // The space in the drawer name is deliberate: the saved path must come back whole, and the
    // display fields after it in the file must still load.
    std::filesystem::create_directories(s.dir + "/other textures");
    writefile(s.dir + "/other textures/other.chunky", other);
    headless_answer_screenmode(MODEID_FULLSCREEN, 640, 480);
    headless_answer_file(s.dir + "/other textures", "other.chunky");
    // The changes are made in passes 0 and 1, saved in pass 2, and the program quits in pass 3, so
    // the save sees the finished state.
    headless_queue_key(0, 'b');
    headless_queue_key(0, '4');
    headless_queue_message(0, IDCMP_MOUSEBUTTONS, MENUDOWN);
    headless_queue_key(1, 't');
    headless_queue_key(1, 'p');
    headless_queue_key(2, 'S');
    headless_queue_key(3, 'q');
    RunResult first = runstage(s);
    ASSERT_EQ(first.code, 0) << first.out;
    ASSERT_GE(logindex("AslRequest screenmode"), 0);

    std::filesystem::remove_all(s.dir + "/run");
    // Puts the fields back to their start values, so that what is found below was read from the
    // file and not left over from the first run.
    resetprogram();
    headless_keep_frames(true);
    headless_queue_key(0, 'q');
    RunResult second = runstage(s);
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_EQ(logindex("AllocAslRequest screenmode"), -1);
    EXPECT_EQ(logindex("AllocAslRequest file"), -1);
    EXPECT_GE(logindex("OpenFile ENV:Kelmo.vars"), 0);
    EXPECT_GE(logindex("OpenFile " + s.dir + "/other textures/other.chunky"), 0);
    EXPECT_EQ(headless_last_screen().tags.SA_DisplayID, MODEID_FULLSCREEN);
    ASSERT_EQ(headless_frames().size(), 1u);
    // The frame holds one element per pixel, so its size shows that the saved width and height
    // were used, not the initial 320 by 256.
    EXPECT_EQ(headless_frames()[0].size(), 640u * 480u);
    EXPECT_EQ(objstyle, 2);
    EXPECT_EQ(clearstyle, 1);
    EXPECT_EQ(dots, 1);
    // The file keeps six decimals, so a value read back may differ by half a unit of the last one,
    // 5e-7.
    EXPECT_NEAR(rgamma, 1.1, 5e-7);
    // Only the red gamma was changed. Entry 64 therefore has the corrected value in its red byte,
    // while green and blue keep 64, which is 0x40 each.
    EXPECT_EQ(headless_palette()[64], uint32_t(gammavalue(64, rgamma)) << 16 | 0x4040u);
    EXPECT_EQ(std::string(envmapfilename), s.dir + "/other textures/other.chunky");
}

TEST(Startup, ExitIsSafeAtAnyPoint)
{
    resetprogram();
    // Without a message the exit routine prints nothing and returns code 0; with one, as further
    // down, it prints the text and returns 20.
    RunResult bare = runcaptured([] { cleanup_exit(nullptr); });
    EXPECT_EQ(bare.code, 0);
    EXPECT_EQ(bare.out, "");
    EXPECT_TRUE(headless_log().empty());

    // After an end that released everything, a second end finds nothing left to release.
    std::string dir = fresh();
    RunResult first = runprogram({writeobject(dir, {'F', 'O', 'R', 'M'})});
    EXPECT_EQ(first.code, 20);
    // The log length is kept because a second release of a library, screen or window would add
    // entries to it.
    size_t logged = headless_log().size();
    RunResult again = runcaptured([] { cleanup_exit("again\n"); });
    EXPECT_EQ(again.code, 20);
    EXPECT_EQ(again.out, "again\n");
    EXPECT_EQ(headless_log().size(), logged);
    expectreleased(0);
}

} // namespace
