// test_datafiles.cpp - the files installed with the program: where they are looked for, and the texture at start-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/common/datafiles.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace {

// An installed tree under dir: bin/ for the executable, share/kelmo/ with a texture whose
// every texel is value. Returns the executable's path (which need not exist).
std::string installtree(const std::string& dir, uint8_t value)
{
    // The bin folder is needed although no executable is put there: the search goes through
    // bin/../share/kelmo, and that path leads nowhere if bin does not exist.
    std::filesystem::create_directories(dir + "/bin");
    std::filesystem::create_directories(dir + "/share/kelmo");
    writefile(dir + "/share/kelmo/" ENVMAP_DEFAULT, std::vector<uint8_t>(65536, value));
    return dir + "/bin/kelmo";
}

// "(none)" stands for a failed search, so that found and missing files can be compared in the same
// way.
std::string found(const char* name)
{
    char path[4096];
    return finddatafile(name, path, sizeof path) ? std::string(path) : std::string("(none)");
}

}  // namespace

TEST(DataFiles, BesideTheExecutableFirstThenTheBuiltInFolder)
{
    resetprogram();
    std::string dir = scratchdir();
    std::string exe = installtree(dir + "/moved", 1);
    std::filesystem::create_directories(dir + "/built");
    // The same name lies in both places, so the path returned shows which is tried first.
    // other.dat lies only in the second.
    writefile(dir + "/built/" ENVMAP_DEFAULT, {2});
    writefile(dir + "/built/other.dat", {3});
    std::filesystem::create_directories(dir + "/built/folder.dat");
    std::filesystem::create_directories(dir + "/moved/share/kelmo/folder.dat");

    setdataplaces(exe.c_str(), (dir + "/built").c_str());
    EXPECT_EQ(found(ENVMAP_DEFAULT), dir + "/moved/bin/../share/kelmo/" ENVMAP_DEFAULT);
    EXPECT_EQ(found("other.dat"), dir + "/built/other.dat");
    EXPECT_EQ(found("folder.dat"), "(none)") << "a folder is no data file";
    EXPECT_EQ(found("missing.dat"), "(none)");
    // With no path for the executable, only the built-in folder is left to search.
    setdataplaces("", (dir + "/built").c_str());
    EXPECT_EQ(found(ENVMAP_DEFAULT), dir + "/built/" ENVMAP_DEFAULT);
    setdataplaces("kelmo", "");
    EXPECT_EQ(found(ENVMAP_DEFAULT), "(none)") << "an executable without a folder";

    FILE* f = OpenDataFile("other.dat");
    EXPECT_EQ(f, nullptr) << "the built-in folder is left out";
    // With the places set again, the same name opens, and its one byte, 3, shows that it is the
    // file from the built-in folder.
    setdataplaces(exe.c_str(), (dir + "/built").c_str());
    f = OpenDataFile("other.dat");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fgetc(f), 3);
    std::fclose(f);

    // Eight bytes cannot hold the path. The search must then fail and leave an empty string, not a
    // shortened path.
    char tiny[8];
    EXPECT_FALSE(finddatafile(ENVMAP_DEFAULT, tiny, sizeof tiny));
    EXPECT_EQ(tiny[0], 0);
}

// The source tree's data serve the program that lies in the build folder itself, after an
// installed tree beside it and before the installed folder; not a program in another folder,
// even one inside the build folder or one whose folder only starts with its name.
TEST(DataFiles, TheBuildFolderTakesTheSourceTreesData)
{
    resetprogram();
    const std::string dir = scratchdir();
    for (const char* sub : {"src/data", "build/sub", "buildx", "link", "usr/share/kelmo"})
        std::filesystem::create_directories(dir + "/" + sub);
    writefile(dir + "/src/data/" ENVMAP_DEFAULT, {1});
    writefile(dir + "/usr/share/kelmo/" ENVMAP_DEFAULT, {2});
    std::filesystem::remove(dir + "/link");
    std::filesystem::create_directory_symlink(dir + "/build", dir + "/link");
    const std::string source = dir + "/src/data/" ENVMAP_DEFAULT, installed = dir + "/usr/share/kelmo/" ENVMAP_DEFAULT;
    const struct {
        std::string exe, builddir, want;
    } cases[] = {
        {dir + "/build/kelmo", dir + "/build", source},
        {dir + "/build/kelmo", dir + "/build/", source},
        {dir + "/link/kelmo", dir + "/build", source},
        {dir + "/build/kelmo", dir + "/link", source},
        {dir + "/build/sub/kelmo", dir + "/build", installed},
        {dir + "/buildx/kelmo", dir + "/build", installed},
        {dir + "/kelmo", dir + "/build", installed},
        {"kelmo", dir + "/build", installed},
        {dir + "/build/kelmo", "", installed},
        {dir + "/gone/kelmo", dir + "/gone", installed},
    };
    for (const auto& c : cases) {
        setdataplaces(c.exe.c_str(), (dir + "/usr/share/kelmo").c_str(), c.builddir.c_str(), (dir + "/src/data").c_str());
        EXPECT_EQ(found(ENVMAP_DEFAULT), c.want) << c.exe << " built in " << c.builddir;
    }
    // An installed tree in the build folder's parent comes first.
    std::string exe = installtree(dir + "/tree", 3);
    setdataplaces(exe.c_str(), "", (dir + "/tree/bin").c_str(), (dir + "/src/data").c_str());
    EXPECT_EQ(found(ENVMAP_DEFAULT), dir + "/tree/bin/../share/kelmo/" ENVMAP_DEFAULT);
    std::filesystem::remove(dir + "/tree/share/kelmo/" ENVMAP_DEFAULT);
    EXPECT_EQ(found(ENVMAP_DEFAULT), source);
    resetprogram();
}

TEST(DataFiles, TheHeadlessResetLooksNowhere)
{
    std::string dir = scratchdir();
    // Both places are set and one holds the texture, so the first check shows that the later
    // failure comes from the reset. Tests must therefore set the places after resetprogram().
    setdataplaces(installtree(dir, 5).c_str(), dir.c_str());
    EXPECT_NE(found(ENVMAP_DEFAULT), "(none)");
    resetprogram();
    EXPECT_EQ(found(ENVMAP_DEFAULT), "(none)");
}

// The settings name a texture that is gone, and no requester can be had: the installed
// texture is drawn. Its texels are all 77, so every pixel the env map draws is 77.
TEST(DataFiles, StartUpTakesTheInstalledTextureBeforeAsking)
{
    resetprogram();
    std::string dir = scratchdir();
    // The built-in folder is left empty, so the texture can come only from the tree beside the
    // executable.
    setdataplaces(installtree(dir + "/usr", 77).c_str(), "");
    char vars[4096];
    ASSERT_TRUE(ResolvePath("ENV:Kelmo.vars", vars, sizeof vars));
    std::filesystem::create_directories(std::filesystem::path(vars).parent_path());
    // Clear style 0 gives a background of 0, and with dots and the fps counter off nothing else
    // should add other values to the rows counted below.
    writetext(vars, "gammas: 1.000000 1.000000 1.000000\nrotate: 0.000000\nobj style: 1\nclear style: 0\n"
                    "fps: 0\ndots: 0\ndot lum: 25600\ndot lum in blur: 2560\ninternal c2p enabled: 0\n"
                    "envmap filename: " + dir + "/gone.chunky\nModeID: 0\nwidth: 320\nheight: 256\n"
                    "*** Please don't edit this file! ***");
    headless_requester_unavailable();
    // The queued "q" ends the run, which would otherwise go on waiting for a command.
    headless_queue_key(2, 'q');
    RunResult r = runprogram({datafile("torus.lwo")});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("envmap"), std::string::npos) << r.out;
    // An empty list shows that the program never tried to ask for a file, not just that asking
    // failed.
    EXPECT_TRUE(headless_file_requests().empty());
    EXPECT_EQ(envmapfilename, dir + "/gone.chunky") << "the setting keeps the user's name";

    const uint8_t* px = headless_bitmap();
    ASSERT_NE(px, nullptr);
    size_t drawn = 0, other = 0;
    // Rows 16 to 239 are counted, 71680 pixels. Each must be background or 77.
    for (int32_t y = 16; y < 240; y++)
        for (int32_t x = 0; x < 320; x++) {
            uint8_t v = px[y * 320 + x];
            drawn += v == 77;
            other += v != 0 && v != 77;
        }
    // Without this lower bound an empty picture would pass too.
    EXPECT_GT(drawn, 10000u);
    EXPECT_EQ(other, 0u);
}
