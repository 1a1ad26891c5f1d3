// reliability.cpp - staged runs of the viewer in a private folder and the checks that an end released everything.
#include "tests/support/reliability.h"

#include <filesystem>

#include <dirent.h>
#include <unistd.h>

#include "core/main_68k.h"
#include "platform/headless/headless.h"

namespace {

// Whole runs of the viewer are staged on disk and checked for leftovers. stage resets the program
// and writes the object and texture into a scratch folder, its second form adds a vars file made
// by varswith, and runstage starts the program there. openfiles and expectallreleased then show
// what the run left open or allocated. The labels here are in the order of the vars file's lines.
const char* const LABELS[] = {
    "gammas", "rotate", "obj style", "clear style", "fps", "dots", "dot lum", "dot lum in blur",
    "internal c2p enabled", "envmap filename", "ModeID", "width", "height",
};
// Paired with LABELS by index, so an entry added to one needs its partner at the same place in the
// other.
const char* const INITIAL[] = {
    "1.000000 1.000000 1.000000", "0.000000", "1", "0", "1", "0", "25600", "2560", "0",
    "Kelmo_envmap.chunky", "0", "320", "256",
};

// Eight corners and six quads, turned into file bytes by Lwob; each quad is six words: 4, four
// indices and surface 1.
std::vector<uint8_t> cube()
{
    const std::vector<float> xyz = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                                    -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
    const std::vector<uint16_t> words = {4, 0, 1, 2, 3, 1, 4, 5, 4, 7, 6, 1, 4, 4, 0, 3, 7, 1,
                                         4, 1, 5, 6, 2, 1, 4, 3, 2, 6, 7, 1, 4, 4, 5, 1, 0, 1};
    return Lwob().header().pntschunk(xyz).polschunk(words).done();
}

}  // namespace

std::string varswith(const VarFields& fields)
{
    std::string text;
    for (size_t i = 0; i < std::size(LABELS); i++) {
        std::string value = INITIAL[i];
        // There is no break, so the last field with a label wins; a label not in LABELS changes
        // nothing.
        for (const auto& [label, v] : fields)
            if (label == LABELS[i])
                value = v;
        text += std::string(LABELS[i]) + ": " + value + "\n";
    }
    return text + "*** Please don't edit this file! ***";
}

Stage stage()
{
    resetprogram();
    Stage s;
    s.dir = scratchdir();
    s.object = s.dir + "/object.lwo";
    s.texture = s.dir + "/Kelmo_envmap.chunky";
    writefile(s.object, cube());
    // 256 x 256 texels with maketexture's pattern: i = 258 is u = 2, v = 1 and gives 5.
    std::vector<uint8_t> texture(65536);
    for (size_t i = 0; i < texture.size(); i++)
        texture[i] = uint8_t((i & 255) + 3 * (i >> 8));
    writefile(s.texture, texture);
    return s;
}

Stage stage(const VarFields& fields)
{
    // Comes before ResolvePath, because scratchdir points the XDG variables that ENV: depends on
    // into the test's folder.
    Stage s = stage();
    // The stage's texture goes first so that a caller's own "envmap filename" can replace it.
    VarFields all = {{"envmap filename", s.texture}};
    all.insert(all.end(), fields.begin(), fields.end());
    char path[4096];
    EXPECT_TRUE(ResolvePath("ENV:Kelmo.vars", path, sizeof path));
    // The scratch folder starts empty, and writing a file does not create its parent folders.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writetext(path, varswith(all));
    return s;
}

RunResult runstage(const Stage& s)
{
    // The current folder belongs to the whole process, so it is put back; runprogram returns here
    // even when the program ends through PlatformExit.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(s.dir);
    RunResult r = runprogram({s.object});
    std::filesystem::current_path(before);
    return r;
}

int openfiles()
{
    // The count includes "." and ".." and the descriptor opendir itself uses, so compare two
    // counts rather than read one alone. It is 0 if the folder can't be opened.
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            n++;
        closedir(d);
    }
    return n;
}

void expectallreleased(long blocks)
{
    EXPECT_EQ(headless_live_blocks(), blocks);
    EXPECT_EQ(headless_bad_frees(), 0);
    EXPECT_EQ(headless_open_libraries(), 0);
    EXPECT_EQ(headless_open_screens(), 0);
    EXPECT_EQ(headless_open_windows(), 0);
    EXPECT_EQ(headless_live_screenbuffers(), 0);
    EXPECT_EQ(rdargs, nullptr);
}
