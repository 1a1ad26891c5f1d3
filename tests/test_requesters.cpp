// test_requesters.cpp - the built-in requesters' answers without their windows: what a confirmed file field names, a drawer's list, and the screen sizes refused with why.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/headless/headless.h"
#include "platform/sdl/filechoice.h"
#include "platform/sdl/modechoice.h"
#include "tests/support/support.h"

namespace {

// ---------------------------------------------------------------- the file requester

// dir/object.lwo, dir/sub/, dir/pipe (a FIFO), dir/tolink -> object.lwo.
std::string filefixture()
{
    const std::string dir = scratchdir() + "/objects";
    mkdir(dir.c_str(), 0700);
    mkdir((dir + "/sub").c_str(), 0700);
    writetext(dir + "/object.lwo", "FORM");
    // A FIFO exists but is neither a file nor a drawer. Opening one for reading normally blocks
    // until a writer comes, which is why it is refused and not handed on as an object.
    mkfifo((dir + "/pipe").c_str(), 0600);
    symlink("object.lwo", (dir + "/tolink").c_str());
    return dir;
}

TEST(FileRequesterAnswer, OnlyAFileClosesADrawerIsEnteredTheRestIsRefused)
{
    const std::string dir = filefixture();
    // The first two are the fields as typed, the want pair is what they should hold after the
    // answer, and error is the expected errno value.
    struct Case {
        std::string drawer, file;
        Named what;
        std::string wantdrawer, wantfile;
        int error;
    };
    // A path typed whole is split at its last slash, and an absolute file name wins over the
    // drawer, as the /nowhere row shows. An entered drawer moves into the drawer field without its
    // trailing slash and empties the file field. sub/../object.lwo is kept as typed. A trailing
    // slash asks for a drawer, so object.lwo/ fails with ENOTDIR and not ENOENT.
    const Case cases[] = {
        {dir, "object.lwo", Named::file, dir, "object.lwo", 0},
        {dir, "tolink", Named::file, dir, "tolink", 0},
        {"", dir + "/object.lwo", Named::file, dir, "object.lwo", 0},        // typed whole
        {dir, "sub/../object.lwo", Named::file, dir, "sub/../object.lwo", 0},
        {dir, "sub", Named::drawer, dir + "/sub", "", 0},
        {"", dir + "/sub", Named::drawer, dir + "/sub", "", 0},              // typed whole
        {"/nowhere", dir, Named::drawer, dir, "", 0},
        {dir, "sub/", Named::drawer, dir + "/sub", "", 0},
        {"", dir + "/", Named::drawer, dir, "", 0},
        {"", "/", Named::drawer, "/", "", 0},
        {dir, "", Named::nothing, dir, "", 0},
        {"", "", Named::nothing, "", "", 0},
        {dir, "missing.lwo", Named::missing, dir, "missing.lwo", ENOENT},
        {dir, "object.lwo/", Named::missing, dir + "/object.lwo", "", ENOTDIR},
        {dir, "pipe", Named::notafile, dir, "pipe", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("drawer \"" + c.drawer + "\", file \"" + c.file + "\"");
        const FileAnswer a = answerfields(c.drawer, c.file);
        EXPECT_EQ(a.what, c.what);
        EXPECT_EQ(a.drawer, c.wantdrawer);
        EXPECT_EQ(a.file, c.wantfile);
        // Only the rows that expect an error compare it; for the others the field is left
        // unchecked.
        if (c.error) {
            EXPECT_EQ(a.error, c.error);
        }
    }
}

TEST(FileRequesterAnswer, ADrawerTooLongForTheFieldIsRefused)
{
    std::string dir = scratchdir();
    // Each round adds 201 characters, a slash and a name of 200, which stays below the usual limit
    // of 255 for one name. The loop stops at the first length that reaches PATHFIELDMAX.
    while (dir.size() < PATHFIELDMAX) {
        dir += "/" + std::string(200, 'd');
        // The drawer has to exist, or the answer could be that it is missing and not that it is
        // too long.
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    }
    EXPECT_EQ(answerfields("", dir).what, Named::toolong);
}

TEST(FileRequesterList, DotDotThenDrawersThenMatchingFilesWithoutCase)
{
    const std::string dir = scratchdir() + "/list";
    mkdir(dir.c_str(), 0700);
    for (const char* d : {"zeta", "Alpha", ".hidden"})
        mkdir((dir + "/" + d).c_str(), 0700);
    for (const char* f : {"b.lwo", "A.lwo", "c.txt", ".dot.lwo"})
        writetext(dir + "/" + f, "");
    struct Case {
        const char* glob;
        std::vector<std::string> want;
    };
    // The pattern filters files only: Alpha and zeta stay listed under *.lwo. An empty pattern
    // works like *. Names starting with a dot, drawers included, appear only when the pattern
    // itself starts with one, so .* adds .hidden and .dot.lwo and drops the plain files.
    const Case cases[] = {
        {"*", {"..", "Alpha", "zeta", "A.lwo", "b.lwo", "c.txt"}},
        {"", {"..", "Alpha", "zeta", "A.lwo", "b.lwo", "c.txt"}},
        {"*.lwo", {"..", "Alpha", "zeta", "A.lwo", "b.lwo"}},
        {".*", {"..", ".hidden", "Alpha", "zeta", ".dot.lwo"}},
    };
    for (const Case& c : cases) {
        std::vector<Entry> entries;
        ASSERT_TRUE(readdrawer(dir, c.glob, entries));
        std::vector<std::string> names;
        for (const Entry& e : entries)
            names.push_back(e.name);
        EXPECT_EQ(names, c.want) << "pattern " << c.glob;
    }
    std::vector<Entry> entries;
    // A drawer that cannot be read returns false but still fills the list.
    EXPECT_FALSE(readdrawer(dir + "/none", "*", entries));
    ASSERT_EQ(entries.size(), 1u);                // ".." to get out again
    EXPECT_EQ(entries[0].name, "..");
    // The vector still holds the .. of the failed call, so this also needs readdrawer to start the
    // list afresh and not append to it.
    ASSERT_TRUE(readdrawer("/", "*", entries));
    // The root has no parent to offer. The empty check comes first because entries[0] must not be
    // read from an empty list.
    EXPECT_TRUE(entries.empty() || entries[0].name != "..");
}

TEST(FileRequesterList, ParentOfADrawer)
{
    // The parent is worked out from the text alone. A trailing slash does not count as a part, and
    // the root is its own parent. A single relative name gives the empty string, the current
    // directory, whose own parent is .. again. From .. the way up is ../.., since cutting off the
    // last part would lead back down.
    const char* cases[][2] = {
        {"/home/u", "/home"}, {"/home/u/", "/home"}, {"/home", "/"}, {"/", "/"}, {"data", ""},
        {"data/sub", "data"}, {"", ".."}, {".", ".."}, {"..", "../.."}, {"../x", ".."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parentof(c[0]), c[1]) << c[0];
}

// ---------------------------------------------------------------- the screen-mode requester

TEST(ScreenModeRequesterAnswer, EmptyOrZeroSizesAnswerTheInitialOne)
{
    EXPECT_EQ(sizeanswer("", 320), 320);
    EXPECT_EQ(sizeanswer("0", 256), 256);
    EXPECT_EQ(sizeanswer("00000", 256), 256);
    EXPECT_EQ(sizeanswer("640", 320), 640);
    // Leading zeros do not make the number octal: 00012 is 12 and not 10.
    EXPECT_EQ(sizeanswer("00012", 320), 12);
    // No upper limit is applied at this step; a size that is too large is refused by modeproblem.
    EXPECT_EQ(sizeanswer("99999", 320), 99999);
}

TEST(ScreenModeRequesterAnswer, SizesTheDisplayCannotOpenAreRefusedWithWhy)
{
    struct Case {
        int32_t maxw, maxh;          // what the display opens at most
        uint32_t mode;
        int32_t w, h;
        const char* why;             // empty: accepted
    };
    // The limits are inclusive: 16384 and 640 x 480 pass, and one pixel more on either side is
    // refused. The message quotes the limit of the display and not the size asked for. The last
    // row has a good size but an unknown mode.
    const Case cases[] = {
        {16384, 16384, MODEID_WINDOW, 320, 256, ""},
        {16384, 16384, MODEID_FULLSCREEN, 16384, 16384, ""},
        {16384, 16384, MODEID_WINDOW, 20000, 20000, "Too large: at most 16384 x 16384"},
        {16384, 16384, MODEID_WINDOW, 99999, 1, "Too large: at most 16384 x 16384"},
        {16384, 16384, MODEID_WINDOW, 16385, 16384, "Too large: at most 16384 x 16384"},
        {640, 480, MODEID_WINDOW, 640, 480, ""},
        {640, 480, MODEID_WINDOW, 640, 481, "Too large: at most 640 x 480"},
        {640, 480, MODEID_FULLSCREEN, 641, 1, "Too large: at most 640 x 480"},
        {16384, 16384, MODEID_WINDOW, 0, 256, "Width and height start at 1"},
        {16384, 16384, MODEID_WINDOW, 320, -5, "Width and height start at 1"},
        {16384, 16384, 0x00029004, 320, 256, "Choose a mode from the list"},
    };
    for (const Case& c : cases) {
        // The limit lives in the headless platform and outlasts a row, so each row starts from a
        // reset.
        headless_reset();
        headless_max_screen(c.maxw, c.maxh);
        // std::hex stays in force on a stream, so std::dec has to follow the mode or the sizes
        // would be printed in hexadecimal too.
        EXPECT_EQ(modeproblem(c.mode, c.w, c.h), c.why)
            << "0x" << std::hex << c.mode << std::dec << " " << c.w << "x" << c.h;
    }
    // Leaves no display limit behind for tests that run later in the same process.
    headless_reset();
}

} // namespace
