// test_reload.cpp - another object while the viewer runs: dropped, chosen with o, browsed with Page Down and Up; F12 pictures; v.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/commands.h"
#include "core/main_68k.h"
#include "core/mainloop.h"
#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/reload.h"
#include "core/settings.h"
#include "display/palette.h"
#include "platform/headless/headless.h"
#include "tests/support/colouredcube.h"
#include "tests/support/reliability.h"
#include "tests/support/support.h"
#include "tools/pngout.h"

namespace {

// The runs below end at this pass; the messages of the first passes have gone by then.
constexpr long LASTPASS = 14;

// A tetrahedron: another object than the stage's cube, with other sizes.
std::vector<uint8_t> tetrahedron()
{
    return Lwob()
        .header()
        .pntschunk({1, 1, 1, -1, -1, 1, -1, 1, -1, 1, -1, -1})
        .polschunk({3, 0, 1, 2, 1, 3, 0, 3, 1, 1, 3, 0, 2, 3, 1, 3, 1, 3, 2, 1})
        .done();
}
constexpr int32_t TETRAPOINTBYTES = 4 * 12;
constexpr int32_t CUBEPOINTBYTES = 8 * 12;

// A stage whose run shows no overlay once the first message is gone: the fps meter is off.
Stage quietstage()
{
    Stage s = stage({{"fps", "0"}});
    headless_clock_step(0.1);            // 0.4 s a pass: "Kelmo" is gone after five passes
    headless_keep_frames(true);
    return s;
}

RunResult runto(const Stage& s, long last = LASTPASS)
{
    headless_queue_key(last, 'q');
    return runstage(s);
}

std::vector<uint8_t> lastframe()
{
    return headless_frames().empty() ? std::vector<uint8_t>{} : headless_frames().back();
}

// The last picture of a run on the stage's cube with nothing else to do.
std::vector<uint8_t> cubepicture()
{
    Stage s = quietstage();
    RunResult r = runto(s);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    return lastframe();
}

long opens(const std::string& name)
{
    long n = 0;
    for (const std::string& e : headless_log())
        n += e == "OpenFile " + name;
    return n;
}

// The run that starts on the cube and has the tetrahedron dropped on it ends with the
// picture of a run that started on the tetrahedron: the same pose, mode and flags.
TEST(Reload, ADroppedObjectReplacesTheShownOneAndKeepsTheSettings)
{
    auto script = [] {
        headless_queue_message(0, IDCMP_MOUSEMOVE, 0, 40, 25);
        headless_queue_key(0, 'd');
        headless_queue_key(0, 'p');
    };
    Stage alone = quietstage();
    writefile(alone.object, tetrahedron());
    script();
    ASSERT_EQ(runto(alone).code, 0);
    const std::vector<uint8_t> tetra = lastframe();

    Stage s = quietstage();
    const std::string other = s.dir + "/tetra.lwo";
    writefile(other, tetrahedron());
    script();
    headless_queue_drop(1, other);
    RunResult r = runto(s);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(pntssize, TETRAPOINTBYTES);
    EXPECT_STREQ(shownobject, other.c_str());
    EXPECT_EQ(doubleside, 1);
    EXPECT_EQ(dots, 1);
    EXPECT_EQ(lastframe(), tetra);
    EXPECT_NE(headless_frames()[1], tetra);     // the cube before
    expectallreleased(2);                       // the cube's blocks went when the tetrahedron came
}

TEST(Reload, TheMessageIsTheNewFilesName)
{
    Stage s = quietstage();
    writefile(s.dir + "/tetra.lwo", tetrahedron());
    headless_queue_drop(LASTPASS, s.dir + "/tetra.lwo");
    RunResult r = runto(s);
    ASSERT_EQ(r.code, 0);
    EXPECT_STREQ(messagetext, "tetra.lwo");
    EXPECT_DOUBLE_EQ(messagetimer, 2.0);
}

// What cannot be opened or read leaves the cube drawn and says why, for two seconds on the
// screen and once on standard error; nothing ends the program.
TEST(Reload, AnObjectThatCannotBeReadLeavesTheShownOne)
{
    const std::vector<uint8_t> cube = cubepicture();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;      // empty: the file is missing (or a folder, below)
        const char* message;
        const char* why;
    };
    const Case cases[] = {
        {"missing.lwo", {}, "File open error", "No such file or directory"},
        {"folder.lwo", {}, "File open error", "Is a directory"},
        {"pipe.lwo", {}, "File open error", "not a regular file"},     // nothing writes it: no wait
        {"picture.lwo", Lwob().header("FORM", "ILBM").chunk("BMHD", {0, 1}).done(), "This is not a(n) LW object",
         "not a LightWave object"},
        {"cloud.lwo", Lwob().header().pntschunk({0, 0, 0, 1, 1, 1}).done(), "nincs polygon az objektben!",
         "no polygon in the object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto place = [&c](const Stage& at) {
            const std::string path = at.dir + "/" + c.name;
            if (!c.bytes.empty())
                writefile(path, c.bytes);
            if (std::string(c.name) == "folder.lwo")
                std::filesystem::create_directory(path);
            if (std::string(c.name) == "pipe.lwo") {
                EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
            }
            return path;
        };
        Stage s = quietstage();
        const std::string path = place(s);
        headless_queue_drop(1, path);
        RunResult r = runto(s);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "kelmo: " + path + ": " + c.why + "\n");
        EXPECT_EQ(pntssize, CUBEPOINTBYTES);
        EXPECT_STREQ(shownobject, s.object.c_str());
        EXPECT_EQ(lastframe(), cube);
        expectallreleased(2);

        // The message names the file, in the pass after the drop.
        Stage m = quietstage();
        headless_queue_drop(LASTPASS, place(m));
        runto(m);
        EXPECT_EQ(std::string(messagetext), std::string(c.name) + ": " + c.message);
        EXPECT_DOUBLE_EQ(messagetimer, 2.0);
    }
}

// A name too long for the message line is cut, on a whole character, so that the message
// still shows whole; the start of the name stays.
TEST(Reload, ALongNameIsCutBeforeTheMessage)
{
    const std::string name = std::string(80, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.lwo";
    Stage s = quietstage();
    headless_queue_drop(LASTPASS, s.dir + "/" + name);
    runto(s);
    const std::string shown = messagetext;
    EXPECT_LT(shown.size(), sizeof messagetext);
    ASSERT_TRUE(shown.ends_with("...: File open error")) << shown;
    const std::string kept = shown.substr(0, shown.size() - std::strlen("...: File open error"));
    EXPECT_EQ(name.compare(0, kept.size(), kept), 0) << kept;
    EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80) << "cut inside a character";
}

bool sameobject(const LwObject& a, const LwObject& b)
{
    return a.pnts == b.pnts && a.pntssize == b.pntssize && a.pols == b.pols && a.polssize == b.polssize &&
           a.grid == b.grid && a.layers == b.layers && a.layercount == b.layercount && a.surfaces == b.surfaces &&
           a.surfacecount == b.surfacecount && a.names == b.names && a.lwopoints2 == b.lwopoints2 &&
           a.lwopoints3 == b.lwopoints3 && a.lwonormals2 == b.lwonormals2 && a.lwonormals3 == b.lwonormals3 &&
           a.lwofis == b.lwofis;
}

std::vector<uint32_t> gridpoints()
{
    return std::vector<uint32_t>(polsgrid->at, polsgrid->at + polsgrid->cells + 1);
}

// A reload that fails, at any step of its read, takes nothing from the shown object: the
// same blocks, the same grid with the same cells, the same tables, and nothing freed twice.
// A whole object then takes its place, grid and all.
TEST(Reload, AFailedReadLeavesTheShownObjectAndItsGridWhole)
{
    const std::string dir = scratchdir();
    writefile(dir + "/tetra.lwo", tetrahedron());
    writefile(dir + "/picture.lwo", Lwob().header("FORM", "ILBM").chunk("BMHD", {0, 1}).done());
    writefile(dir + "/cloud.lwo", Lwob().header().pntschunk({0, 0, 0, 1, 1, 1}).done());
    resetprogram();
    std::vector<float> xyz;
    std::vector<uint16_t> words;
    for (int k = 0; k < 400; k++) {             // records enough for a grid of several cells
        xyz.insert(xyz.end(), {float(k), float(k % 7), float(k % 5)});
        if (k >= 2)
            words.insert(words.end(), {3, uint16_t(k - 2), uint16_t(k - 1), uint16_t(k), 1});
    }
    ASSERT_TRUE(loadobject(Lwob().header().chunk("SRFS", {'A', 0}).pntschunk(xyz).polschunk(words).done()));
    const LwObject shown = lwobj;
    ASSERT_TRUE(polsgridcurrent());
    ASSERT_GT(polsgrid->cells, 1);
    const std::vector<uint32_t> cells = gridpoints();
    const long allocs = headless_alloc_count();

    const std::string failing[] = {"missing.lwo", "picture.lwo", "cloud.lwo", "tetra.lwo"};
    for (const std::string& name : failing) {
        for (long fail = 0; fail <= (name == "tetra.lwo" ? 7 : 0); fail++) {
            SCOPED_TRACE(name + ", allocation " + std::to_string(fail));
            if (name == "tetra.lwo" && fail == 0)
                continue;                        // the whole one comes last
            if (fail)
                headless_fail_alloc_at(fail);        // the fail-th allocation from here
            EXPECT_FALSE(openobject((dir + "/" + name).c_str()));
            headless_fail_alloc_at(0);
            EXPECT_TRUE(sameobject(lwobj, shown));
            EXPECT_TRUE(polsgridcurrent());
            EXPECT_EQ(polsgrid, shown.grid);
            EXPECT_EQ(gridpoints(), cells);
            EXPECT_STREQ(lwobj.surfaces[1].name, "A");
            EXPECT_EQ(headless_bad_frees(), 0);
        }
    }
    EXPECT_GT(headless_alloc_count(), allocs);

    EXPECT_TRUE(openobject((dir + "/tetra.lwo").c_str()));
    EXPECT_EQ(pntssize, TETRAPOINTBYTES);
    EXPECT_EQ(lwobj.surfacecount, 1);
    EXPECT_TRUE(polsgridcurrent());
    EXPECT_EQ(polsgrid, lwobj.grid);
    EXPECT_EQ(headless_bad_frees(), 0);
}

// Every allocation of the reload failing in turn: its message, the cube still drawn, and
// nothing of either object lost or freed twice.
TEST(Reload, AnAllocationFailingInTheMiddleOfAReloadLeavesTheOldObjectDrawn)
{
    const char* const messages[] = {
        "Couldn't allocate PNTS chunk memory", "Couldn't allocate POLS chunk memory",
        "Couldn't allocate *lwopoints2 memory", "Couldn't allocate *lwopoints3 memory",
        "Couldn't allocate *lwonormals2 memory", "Couldn't allocate *lwonormals3 memory",
        "Couldn't allocate *lwofis memory",
    };
    const std::vector<uint8_t> cube = cubepicture();
    const long startup = headless_alloc_count();

    for (size_t k = 0; k < std::size(messages); k++) {
        SCOPED_TRACE(messages[k]);
        Stage s = quietstage();
        writefile(s.dir + "/tetra.lwo", tetrahedron());
        headless_queue_drop(1, s.dir + "/tetra.lwo");
        headless_fail_alloc_at(startup + long(k) + 1);
        RunResult r = runto(s);
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(headless_alloc_count(), startup + long(k) + 1);
        EXPECT_EQ(r.err, "kelmo: " + s.dir + "/tetra.lwo: not enough memory for its " +
                             (k == 1 ? "polygons" : "points") + "\n");
        EXPECT_EQ(pntssize, CUBEPOINTBYTES);
        EXPECT_EQ(lastframe(), cube);
        expectallreleased(2);

        Stage m = quietstage();
        writefile(m.dir + "/tetra.lwo", tetrahedron());
        headless_queue_drop(LASTPASS, m.dir + "/tetra.lwo");
        headless_fail_alloc_at(startup + long(k) + 1);
        runto(m);
        EXPECT_EQ(std::string(messagetext), std::string("tetra.lwo: ") + messages[k]);
    }
}

// A folder of objects and other files: Page Down goes by name as the file requester lists
// them, past a file that cannot be read and round from the last to the first; Page Up back.
TEST(Reload, PageDownAndUpBrowseTheFolderAndWrapRoundAtItsEnds)
{
    Stage s = quietstage();
    const std::string dir = s.dir + "/objects";
    std::filesystem::create_directory(dir);
    std::filesystem::create_directory(dir + "/folder.lwo");
    writefile(dir + "/a.lwo", tetrahedron());
    writefile(dir + "/B.LWOB", tetrahedron());
    writefile(dir + "/c.lwo", {'n', 'o', 'p', 'e'});
    writefile(dir + "/d.Lwo", tetrahedron());
    writefile(dir + "/notes.txt", tetrahedron());
    writefile(dir + "/e.lwo.bak", tetrahedron());
    std::filesystem::create_symlink("a.lwo", dir + "/f.lwo");
    s.object = dir + "/a.lwo";
    long pass = 1;
    for (int k = 0; k < 5; k++)
        headless_queue_message(pass++, IDCMP_RAWKEY, RAWKEY_PAGEDOWN);
    for (int k = 0; k < 3; k++)
        headless_queue_message(pass++, IDCMP_RAWKEY, RAWKEY_PAGEUP);
    RunResult r = runto(s, LASTPASS);
    ASSERT_EQ(r.code, 0) << r.out;

    std::vector<std::string> opened;
    for (const std::string& e : headless_log())
        if (e.starts_with("OpenFile " + dir))
            opened.push_back(e.substr(std::string("OpenFile " + dir + "/").size()));
    const std::vector<std::string> expected = {
        "a.lwo",                                             // the start
        "B.LWOB", "c.lwo", "d.Lwo", "f.lwo", "a.lwo",        // Page Down, round to the start
        "f.lwo", "d.Lwo", "c.lwo",                           // Page Up
    };
    EXPECT_EQ(opened, expected);
    EXPECT_STREQ(shownobject, (dir + "/d.Lwo").c_str());    // c.lwo could not be read
    EXPECT_STREQ(messagetext, "c.lwo: This is not a(n) LW object");
    expectallreleased(2);
}

// A pipe among the objects is passed by, and nothing waits for a writer to it.
TEST(Reload, PageDownGoesPastAPipeInTheFolder)
{
    Stage s = quietstage();
    const std::string dir = s.dir + "/objects";
    std::filesystem::create_directory(dir);
    writefile(dir + "/a.lwo", tetrahedron());
    ASSERT_EQ(mkfifo((dir + "/b.lwo").c_str(), 0600), 0);
    writefile(dir + "/c.lwo", tetrahedron());
    s.object = dir + "/a.lwo";
    headless_queue_message(1, IDCMP_RAWKEY, RAWKEY_PAGEDOWN);
    RunResult r = runto(s);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_STREQ(shownobject, (dir + "/c.lwo").c_str());
    EXPECT_EQ(opens(dir + "/b.lwo"), 0);
    expectallreleased(2);
}

TEST(Reload, BrowsingAFolderWithOneObjectOpensItAgain)
{
    Stage s = quietstage();
    headless_queue_message(1, IDCMP_RAWKEY, RAWKEY_PAGEDOWN);
    headless_queue_message(1, IDCMP_RAWKEY, RAWKEY_PAGEDOWN | IECODE_UP_PREFIX);   // a release: nothing
    headless_queue_message(2, IDCMP_RAWKEY, RAWKEY_PAGEUP);
    RunResult r = runto(s);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(opens(s.object), 3);
    expectallreleased(2);
}

TEST(Reload, OOpensTheRequesterInTheShownObjectsDrawer)
{
    Stage s = quietstage();
    writefile(s.dir + "/tetra.lwo", tetrahedron());
    headless_answer_file(s.dir, "tetra.lwo");
    headless_queue_key(1, 'o');
    headless_answer_file(s.dir, "object.lwo", false);    // Cancel: the tetrahedron stays
    headless_queue_key(2, 'o');
    RunResult r = runto(s);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ASSERT_EQ(headless_file_requests().size(), 2u);
    EXPECT_EQ(headless_file_requests()[0].title, "Select a LightWave Object");
    EXPECT_EQ(headless_file_requests()[0].initialdrawer, s.dir);
    EXPECT_TRUE(headless_file_requests()[0].dopatterns);
    EXPECT_EQ(pntssize, TETRAPOINTBYTES);
    EXPECT_EQ(opens(s.object), 1);
    expectallreleased(2);
}

TEST(Reload, ADroppedPathTooLongForTheProgramsBufferIsRefused)
{
    Stage s = quietstage();
    headless_queue_drop(LASTPASS, s.dir + "/" + std::string(3000, 'x') + ".lwo");
    RunResult r = runto(s);
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(std::string(messagetext).ends_with("...: File open error")) << messagetext;
    EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
    EXPECT_EQ(pntssize, CUBEPOINTBYTES);
}

// ---------------------------------------------------------------- F12

// The F12 message names the file and its folder: the whole folder where the line holds it,
// else its end after "...", the line filled.
void expectsavedin(const std::string& name, const std::string& folder)
{
    const std::string shown = messagetext, head = name + " in ";
    if (head.size() + folder.size() < sizeof messagetext) {
        EXPECT_EQ(shown, head + folder);
        return;
    }
    EXPECT_EQ(shown.size(), sizeof messagetext - 1) << shown;
    ASSERT_TRUE(shown.starts_with(head + "...")) << shown;
    const std::string tail = shown.substr(head.size() + 3);
    EXPECT_TRUE(folder.ends_with(tail)) << shown;
}

void pointpicturesat(const std::string& folder)
{
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::create_directories(config);
    writetext(config + "/user-dirs.dirs", "# written by a test\nXDG_PICTURES_DIR=\"" + folder + "\"\n");
}

TEST(Picture, F12WritesTheShownPictureWithoutTheOverlayAndNeverOverwrites)
{
    Stage s = quietstage();
    const std::string pics = s.dir + "/Pictures";
    std::filesystem::create_directory(pics);
    pointpicturesat(pics);
    writetext(pics + "/kelmo-0001.png", "kept");
    std::filesystem::create_symlink(pics + "/nowhere", pics + "/kelmo-0002.png");
    headless_queue_key(0, '4');          // a palette of its own
    headless_queue_message(1, IDCMP_RAWKEY, RAWKEY_F12);        // under the gamma message
    headless_queue_message(LASTPASS - 1, IDCMP_RAWKEY, RAWKEY_F12);
    RunResult r = runto(s);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    expectsavedin("kelmo-0004.png", pics);
    EXPECT_EQ(readfile(pics + "/kelmo-0001.png"), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
    EXPECT_TRUE(std::filesystem::is_symlink(pics + "/kelmo-0002.png"));
    EXPECT_FALSE(std::filesystem::exists(pics + "/nowhere"));

    // The picture of pass 1 without the message over it: the object stands still, and the
    // last pass shows it with nothing over it.
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(readpng8(pics + "/kelmo-0003.png", pixels, w, h, palette));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 256);
    ASSERT_GT(headless_frames().size(), size_t(LASTPASS - 1));
    EXPECT_NE(headless_frames()[1], headless_frames()[LASTPASS - 1]);   // the message was on it
    EXPECT_EQ(pixels, headless_frames()[LASTPASS - 1]);
    uint32_t expected[256];
    palettecolours(expected);
    EXPECT_EQ(palette, std::vector<uint32_t>(expected, expected + 256));
    EXPECT_EQ(palette[255], 0xFFFFFFu);
    EXPECT_GT(palette[128] >> 16, (palette[128] >> 8) & 0xFF);       // red gamma up: more red
    EXPECT_TRUE(std::filesystem::exists(pics + "/kelmo-0004.png"));
    EXPECT_FALSE(std::filesystem::exists(pics + "/kelmo-0005.png"));
}

// In the surfaces style the picture carries the colour map of the object on display.
TEST(Picture, F12InTheSurfacesStyleCarriesItsColours)
{
    Stage s = quietstage();
    writefile(s.object, colouredcube({{255, 0, 0}, {0, 0, 255}}));
    const std::string pics = s.dir + "/Pictures";
    std::filesystem::create_directory(pics);
    pointpicturesat(pics);
    headless_queue_key(0, 'u');
    headless_queue_message(LASTPASS - 1, IDCMP_RAWKEY, RAWKEY_F12);
    RunResult r = runto(s);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<uint8_t> pixels;
    std::vector<uint32_t> palette;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(readpng8(pics + "/kelmo-0001.png", pixels, w, h, palette));
    ASSERT_GT(headless_frames().size(), size_t(LASTPASS - 1));
    EXPECT_EQ(pixels, headless_frames()[LASTPASS - 1]);
    EXPECT_EQ(palette, std::vector<uint32_t>(headless_palette(), headless_palette() + 256));
    size_t red = 0;
    for (uint8_t p : pixels)
        red += (palette[p] >> 16) > 64 && (palette[p] & 0xFFFF) == 0;
    EXPECT_GT(red, 1000u);
    // The blue faces' ramp, whether or not they face the eye.
    EXPECT_TRUE(std::any_of(palette.begin(), palette.end(), [](uint32_t c) { return (c & 0xFF) > 200 && c >> 8 == 0; }));
}

TEST(Picture, WithoutAPicturesFolderF12WritesIntoTheCurrentDirectory)
{
    for (const char* dirs : {"", "XDG_PICTURES_DIR=\"$HOME/no such folder\"\n"}) {
        SCOPED_TRACE(dirs);
        Stage s = quietstage();
        writetext(std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs", dirs);
        headless_queue_message(1, IDCMP_RAWKEY, RAWKEY_F12);
        RunResult r = runto(s);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(std::filesystem::exists(s.dir + "/kelmo-0001.png"));
        EXPECT_STREQ(messagetext, "kelmo-0001.png in the current directory");
    }
}

// XDG_PICTURES_DIR of the environment comes before the file's, where it names a folder by an
// absolute path; the message names the folder, a short one whole, a long one by its end.
TEST(Picture, TheEnvironmentsPicturesFolderComesFirstAndTheMessageNamesIt)
{
    char shortname[] = "/tmp/kp-XXXXXX";
    ASSERT_NE(mkdtemp(shortname), nullptr);
    const std::string longname(120, 'p');
    const struct {
        std::string env;             // under the stage's folder; "-": unset
        std::string want;            // where kelmo-0001.png goes, under the stage's folder
    } cases[] = {
        {"/env", "/env"},
        {"-", "/file"},
        {"/missing", "/file"},
        {"relative", "/file"},
        {"/" + longname, "/" + longname},
        {shortname, shortname},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        Stage s = quietstage();
        for (const std::string& sub : std::vector<std::string>{"/env", "/file", "/relative", "/" + longname})
            std::filesystem::create_directory(s.dir + sub);
        pointpicturesat(s.dir + "/file");
        const std::string env = c.env == shortname || c.env == "relative" ? c.env : s.dir + c.env;
        if (c.env != "-")
            setenv("XDG_PICTURES_DIR", env.c_str(), 1);
        headless_queue_message(LASTPASS, IDCMP_RAWKEY, RAWKEY_F12);
        RunResult r = runto(s);
        unsetenv("XDG_PICTURES_DIR");
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string folder = c.want == shortname ? c.want : s.dir + c.want;
        EXPECT_TRUE(std::filesystem::exists(folder + "/kelmo-0001.png"));
        expectsavedin("kelmo-0001.png", folder);
        if (c.want == shortname) {
            EXPECT_EQ(std::string(messagetext), "kelmo-0001.png in " + std::string(shortname));
        }
        if (c.want == "/" + longname) {
            EXPECT_TRUE(std::string(messagetext).starts_with("kelmo-0001.png in ...")) << messagetext;
        }
    }
    std::filesystem::remove_all(shortname);
}

TEST(Picture, AFolderThatCannotBeWrittenIsSaidSo)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    Stage s = quietstage();
    const std::string pics = s.dir + "/locked";
    std::filesystem::create_directory(pics);
    std::filesystem::permissions(pics, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    pointpicturesat(pics);
    headless_queue_message(LASTPASS, IDCMP_RAWKEY, RAWKEY_F12);
    RunResult r = runto(s);
    std::filesystem::permissions(pics, std::filesystem::perms::owner_all);
    ASSERT_EQ(r.code, 0);
    EXPECT_STREQ(messagetext, "couldn't save picture");
    EXPECT_EQ(r.err, "kelmo: " + pics + "/kelmo-0001.png: Permission denied\n");
}

// A write that fails part way (here the file size limit, as a full disk would) says why,
// and leaves no half picture behind.
TEST(Picture, AWriteThatFailsSaysWhy)
{
    Stage s = quietstage();
    const std::string pics = s.dir + "/Pictures";
    std::filesystem::create_directory(pics);
    pointpicturesat(pics);
    headless_queue_message(LASTPASS, IDCMP_RAWKEY, RAWKEY_F12);
    struct rlimit was {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    void (*before)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = was;
    small.rlim_cur = 1000;            // the palette alone takes 768 bytes; the run's own lines fit
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    RunResult r = runto(s);
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, before);
    ASSERT_EQ(r.code, 0);
    EXPECT_STREQ(messagetext, "couldn't save picture");
    EXPECT_EQ(r.err, "kelmo: " + pics + "/kelmo-0001.png: " + std::strerror(EFBIG) + "\n");
    EXPECT_FALSE(std::filesystem::exists(pics + "/kelmo-0001.png"));
}

// ---------------------------------------------------------------- v

// A window starts waiting for the refresh (it shares the machine), a full screen does not;
// "v" turns it over from there, for the display opened again too.
TEST(VSync, VTogglesWaitingForTheRefreshOnThePlatform)
{
    struct Case {
        const char* modeid;
        std::vector<std::string> calls;
        const char* last;
    };
    const Case cases[] = {
        {"0", {"SetVSync on", "SetVSync off", "SetVSync on", "SetVSync off", "SetVSync on"}, "vsync on"},
        {"4096", {"SetVSync on", "SetVSync off", "SetVSync on", "SetVSync off"}, "vsync off"},
    };
    for (const Case& c : cases) {
        Stage s = stage({{"fps", "0"}, {"ModeID", c.modeid}});
        headless_clock_step(0.1);
        headless_queue_key(1, 'v');
        headless_queue_key(2, 'v');
        headless_queue_key(3, 'v');
        headless_queue_key(4, 'm');      // it holds for the display opened again
        headless_answer_screenmode(MODEID_WINDOW, 160, 128);
        headless_queue_key(LASTPASS, 'v');
        RunResult r = runto(s);
        ASSERT_EQ(r.code, 0) << c.modeid;
        EXPECT_EQ(headless_vsync(), c.last == std::string("vsync on")) << c.modeid;
        EXPECT_STREQ(messagetext, c.last) << c.modeid;
        std::vector<std::string> calls;
        for (const std::string& e : headless_log())
            if (e.starts_with("SetVSync"))
                calls.push_back(e);
        EXPECT_EQ(calls, c.calls) << c.modeid;
    }
}

TEST(VSync, TheVarsFileKeepsItsFourteenLines)
{
    Stage s = quietstage();
    headless_queue_key(1, 'v');
    headless_queue_key(2, 's');
    RunResult r = runto(s);
    ASSERT_EQ(r.code, 0);
    char path[4096];
    ASSERT_TRUE(ResolvePath("ENV:Kelmo.vars", path, sizeof path));
    const std::vector<uint8_t> text = readfile(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13);   // the last line has no newline
    EXPECT_FALSE(headless_vsync());      // the window's start, turned off
}

}  // namespace
