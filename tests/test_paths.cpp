// test_paths.cpp - joining drawers and files, the settings assigns, the ENVARC: copy, atomic saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/support/drawing.h"
#include "tests/support/support.h"

namespace fs = std::filesystem;

namespace {

struct JoinCase {
    const char* drawer;
    const char* file;
    size_t size;
    bool fits;
    const char* result;          // what the buffer holds afterwards
};

const JoinCase joincases[] = {
    {"Work:Textures", "env.chunky", 1024, true, "Work:Textures/env.chunky"},
    {"RAM:", "env.chunky", 1024, true, "RAM:env.chunky"},
    {"Work:Textures/", "env.chunky", 1024, true, "Work:Textures/env.chunky"},
    {"", "env.chunky", 1024, true, "env.chunky"},
    {"/home/u/data", "torus.lwo", 1024, true, "/home/u/data/torus.lwo"},
    {"/", "torus.lwo", 1024, true, "/torus.lwo"},
    {"data", "", 1024, true, "data/"},
    // the result and its terminator exactly fill the buffer
    {"ab", "cd", 6, true, "ab/cd"},
    // one byte short: nothing changes
    {"ab", "cd", 5, false, "ab"},
    {"ab/", "cd", 5, false, "ab/"},
    {"ab:", "cd", 6, true, "ab:cd"},
    {"", "abcd", 4, false, ""},
};

TEST(AddPart, JoinsWithOneSlashAndNeverPastTheBuffer)
{
    for (const JoinCase& c : joincases) {
        SCOPED_TRACE(std::string(c.drawer) + " + " + c.file + " in " + std::to_string(c.size));
        char buf[64];
        std::memset(buf, '#', sizeof buf);
        std::strcpy(buf, c.drawer);
        EXPECT_EQ(AddPart(buf, c.file, c.size), c.fits);
        EXPECT_STREQ(buf, c.result);
        for (size_t i = c.size; i < sizeof buf; i++)
            ASSERT_EQ(buf[i], '#') << "written past the buffer at " << i;
    }
}

TEST(AddPart, DrawerThatFillsTheBufferStaysAsItIs)
{
    char buf[8];
    std::memcpy(buf, "abcdefgh", 8);      // no terminator inside the buffer
    EXPECT_FALSE(AddPart(buf, "x", sizeof buf));
    EXPECT_EQ(std::memcmp(buf, "abcdefgh", 8), 0);
}

std::string resolved(const char* name)
{
    char out[4096];
    if (!ResolvePath(name, out, sizeof out))
        return "<fails>";
    return out;
}

// Sets or unsets environment variables for one test and puts them back afterwards.
class EnvGuard {
public:
    explicit EnvGuard(std::initializer_list<const char*> names)
    {
        for (const char* n : names) {
            const char* v = std::getenv(n);
            saved.push_back({n, v ? std::string(v) : std::string(), v != nullptr});
        }
    }
    ~EnvGuard()
    {
        for (const Saved& s : saved) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
};

TEST(ResolvePath, AssignsFollowTheXdgDirectories)
{
    EnvGuard guard{"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "HOME"};
    std::string dir = scratchdir();
    EXPECT_EQ(resolved("ENV:Kelmo.vars"), dir + "/run/kelmo/Kelmo.vars");
    EXPECT_EQ(resolved("ENVARC:Kelmo.vars"), dir + "/config/kelmo/Kelmo.vars");
    EXPECT_EQ(resolved("Kelmo_envmap.chunky"), "Kelmo_envmap.chunky");
    EXPECT_EQ(resolved("/tmp/ENV:x"), "/tmp/ENV:x");
    EXPECT_EQ(resolved("Work:Textures/env.chunky"), "Work:Textures/env.chunky");

    // Without a runtime directory ENV: lives under the config directory.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(resolved("ENV:Kelmo.vars"), dir + "/config/kelmo/env/Kelmo.vars");
    EXPECT_EQ(resolved("ENVARC:Kelmo.vars"), dir + "/config/kelmo/Kelmo.vars");

    // Without either, and with relative values (which do not count), it is $HOME/.config.
    setenv("HOME", (dir + "/home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(resolved("ENV:Kelmo.vars"), dir + "/home/.config/kelmo/env/Kelmo.vars");
    setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(resolved("ENV:Kelmo.vars"), dir + "/home/.config/kelmo/env/Kelmo.vars");
    EXPECT_EQ(resolved("ENVARC:Kelmo.vars"), dir + "/home/.config/kelmo/Kelmo.vars");
}

TEST(ResolvePath, FailsWhenTheResultDoesNotFit)
{
    std::string dir = scratchdir();
    std::string want = dir + "/run/kelmo/Kelmo.vars";
    std::vector<char> out(want.size() + 1, '#');
    EXPECT_TRUE(ResolvePath("ENV:Kelmo.vars", out.data(), out.size()));
    EXPECT_EQ(std::string(out.data()), want);
    std::vector<char> shorter(want.size(), '#');
    EXPECT_FALSE(ResolvePath("ENV:Kelmo.vars", shorter.data(), shorter.size()));
    char tiny[4];
    EXPECT_FALSE(ResolvePath("abcd", tiny, sizeof tiny));
}

std::string slurp(const std::string& path)
{
    std::vector<uint8_t> b = readfile(path);
    return std::string(b.begin(), b.end());
}

std::string readall(FILE* f)
{
    std::string s;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

TEST(OpenFile, MissingEnvFileIsCopiedFromEnvarc)
{
    std::string dir = scratchdir();
    fs::create_directories(dir + "/config/kelmo");
    writetext(dir + "/config/kelmo/Kelmo.vars", "archived\n");

    FILE* f = OpenFile("ENV:Kelmo.vars", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readall(f), "archived\n");
    std::fclose(f);
    EXPECT_EQ(slurp(dir + "/run/kelmo/Kelmo.vars"), "archived\n");
    EXPECT_EQ(fs::status(dir + "/run/kelmo").permissions() & fs::perms::all, fs::perms::owner_all);

    // Once ENV: has its own copy, the archive no longer replaces it.
    writetext(dir + "/config/kelmo/Kelmo.vars", "newer archive\n");
    writetext(dir + "/run/kelmo/Kelmo.vars", "current\n");
    f = OpenFile("ENV:Kelmo.vars", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readall(f), "current\n");
    std::fclose(f);
}

TEST(OpenFile, MissingEverywhereOpensNothingAndMakesNothing)
{
    std::string dir = scratchdir();
    EXPECT_EQ(OpenFile("ENV:Kelmo.vars", "r"), nullptr);
    EXPECT_EQ(OpenFile("ENVARC:Kelmo.vars", "r"), nullptr);
    EXPECT_FALSE(fs::exists(dir + "/run"));
    EXPECT_FALSE(fs::exists(dir + "/config"));
}

TEST(OpenFile, WritingAnAssignMakesItsDirectory)
{
    std::string dir = scratchdir();
    FILE* f = OpenFile("ENVARC:Kelmo.vars", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_EQ(slurp(dir + "/config/kelmo/Kelmo.vars"), "x");
    EXPECT_EQ(fs::status(dir + "/config/kelmo").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(OpenFile, HostPathsAreOpenedAsTheyAre)
{
    std::string dir = scratchdir();
    writetext(dir + "/tex.chunky", "abc");
    FILE* f = OpenFile((dir + "/tex.chunky").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readall(f), "abc");
    std::fclose(f);
    // Writing a host path does not make its directories.
    EXPECT_EQ(OpenFile((dir + "/no/such/file").c_str(), "w"), nullptr);
    EXPECT_FALSE(fs::exists(dir + "/no"));
}

// A directory opens for reading on Linux and then fails every read: it is refused, as an
// object, a vars file or a texture.
TEST(OpenFile, DirectoriesAreNotOpenedForReading)
{
    std::string dir = scratchdir();
    fs::create_directories(dir + "/run/kelmo/Kelmo.vars");
    for (const std::string& name : {dir, std::string("ENV:Kelmo.vars")}) {
        SCOPED_TRACE(name);
        errno = 0;
        EXPECT_EQ(OpenFile(name.c_str(), "rb"), nullptr);
        EXPECT_EQ(errno, EISDIR);
        const char* why = nullptr;
        EXPECT_EQ(OpenRegularFile(name.c_str(), &why), nullptr);
        EXPECT_STREQ(why, "Is a directory");
    }
}

// Only a regular file opens as a whole-file read: a pipe is refused before the open, which
// would wait for a writer.
TEST(OpenFile, OnlyRegularFilesOpenWhole)
{
    std::string dir = scratchdir();
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    writetext(dir + "/file", "abc");
    fs::create_symlink(dir + "/file", dir + "/link");
    const char* why = "untouched";
    EXPECT_EQ(OpenRegularFile((dir + "/pipe").c_str(), &why), nullptr);
    EXPECT_STREQ(why, "not a regular file");
    EXPECT_EQ(OpenRegularFile((dir + "/missing").c_str(), &why), nullptr);
    EXPECT_STREQ(why, "No such file or directory");
    for (const char* name : {"/file", "/link"}) {
        FILE* f = OpenRegularFile((dir + name).c_str(), &why);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(why, nullptr);
        EXPECT_EQ(readall(f), "abc");
        std::fclose(f);
    }
}

// The headless log has every open and save by the program's own names, in order.
TEST(OpenFile, OpensAndSavesAreLogged)
{
    std::string dir = scratchdir();
    headless_reset();
    writetext(dir + "/there", "x");
    std::fclose(OpenFile((dir + "/there").c_str(), "r"));
    EXPECT_EQ(OpenFile("ENV:Kelmo.vars", "r"), nullptr);
    WriteFileAtomic("ENV:Kelmo.vars", "x", 1);
    const char* why = nullptr;
    OpenRegularFile(dir.c_str(), &why);
    const std::vector<std::string> want = {
        "OpenFile " + dir + "/there", "OpenFile ENV:Kelmo.vars failed", "WriteFileAtomic ENV:Kelmo.vars",
        "OpenFile " + dir + " failed",
    };
    EXPECT_EQ(headless_log(), want);
}

std::vector<std::string> listdir(const std::string& dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WriteFileAtomic, ReplacesTheFileAndLeavesNoTemporary)
{
    std::string dir = scratchdir();
    ASSERT_TRUE(WriteFileAtomic("ENV:Kelmo.vars", "first", 5));
    ASSERT_TRUE(WriteFileAtomic("ENV:Kelmo.vars", "second", 6));
    EXPECT_EQ(slurp(dir + "/run/kelmo/Kelmo.vars"), "second");
    EXPECT_EQ(listdir(dir + "/run/kelmo"), std::vector<std::string>{"Kelmo.vars"});
    ASSERT_TRUE(WriteFileAtomic((dir + "/plain").c_str(), "", 0));
    EXPECT_TRUE(fs::exists(dir + "/plain"));
    EXPECT_EQ(fs::file_size(dir + "/plain"), 0u);
}

TEST(WriteFileAtomic, FailsWhereTheDirectoryCannotBeMade)
{
    std::string dir = scratchdir();
    writetext(dir + "/config", "a file where the directory should be");
    errno = 0;
    EXPECT_FALSE(WriteFileAtomic("ENVARC:Kelmo.vars", "x", 1));
    EXPECT_EQ(errno, ENOTDIR);
    errno = 0;
    EXPECT_FALSE(WriteFileAtomic((dir + "/missing/Kelmo.vars").c_str(), "x", 1));
    EXPECT_EQ(errno, ENOENT);
}

// A save over a symbolic link writes the link's target (following a chain of them, relative
// or absolute) and keeps the target's mode; the links stay links.
TEST(WriteFileAtomic, WritesThroughLinksAndKeepsTheMode)
{
    std::string dir = scratchdir();
    fs::create_directories(dir + "/real");
    fs::create_directories(dir + "/run/kelmo");
    writetext(dir + "/real/Kelmo.vars", "old");
    ASSERT_EQ(chmod((dir + "/real/Kelmo.vars").c_str(), 0640), 0);
    fs::create_symlink("../real/Kelmo.vars", dir + "/run/middle");
    fs::create_symlink(dir + "/run/middle", dir + "/run/kelmo/Kelmo.vars");
    ASSERT_TRUE(WriteFileAtomic("ENV:Kelmo.vars", "new", 3));
    EXPECT_TRUE(fs::is_symlink(dir + "/run/kelmo/Kelmo.vars"));
    EXPECT_TRUE(fs::is_symlink(dir + "/run/middle"));
    EXPECT_EQ(slurp(dir + "/real/Kelmo.vars"), "new");
    EXPECT_EQ(fs::status(dir + "/real/Kelmo.vars").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(listdir(dir + "/real"), std::vector<std::string>{"Kelmo.vars"});

    // A link whose target does not exist yet makes the target.
    fs::create_symlink(dir + "/real/later.vars", dir + "/run/kelmo/Later.vars");
    ASSERT_TRUE(WriteFileAtomic("ENV:Later.vars", "made", 4));
    EXPECT_EQ(slurp(dir + "/real/later.vars"), "made");

    // A loop of links fails, and nothing is written.
    fs::create_symlink(dir + "/run/kelmo/B.vars", dir + "/run/kelmo/A.vars");
    fs::create_symlink(dir + "/run/kelmo/A.vars", dir + "/run/kelmo/B.vars");
    errno = 0;
    EXPECT_FALSE(WriteFileAtomic("ENV:A.vars", "x", 1));
    EXPECT_EQ(errno, ELOOP);
}

// A save killed before its rename leaves its temporary; the next save of that file removes
// the temporaries of processes that are gone, and leaves alone those of others and of
// files with other names.
TEST(WriteFileAtomic, TemporariesOfKilledSavesAreRemoved)
{
    std::string dir = scratchdir();
    fs::create_directories(dir + "/run/kelmo");
    const std::string d = dir + "/run/kelmo/";
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string mine = "Kelmo.vars." + std::to_string(getpid()) + ".7.tmp";
    const std::string dead = "Kelmo.vars." + std::to_string(gone) + ".0.tmp";
    const std::string alive = "Kelmo.vars." + std::to_string(getppid()) + ".3.tmp";
    const std::string other = "Other.vars." + std::to_string(gone) + ".0.tmp";
    const std::string unlike = "Kelmo.vars.x.0.tmp";
    for (const std::string& name : {mine, dead, alive, other, unlike})
        writetext(d + name, "half a file");
    ASSERT_TRUE(WriteFileAtomic("ENV:Kelmo.vars", "whole", 5));
    std::vector<std::string> left = {"Kelmo.vars", alive, unlike, other};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(listdir(d), left);
}

// A file size limit makes the temporary's write fail as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        oldhandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldhandler);
    }

private:
    rlimit old;
    void (*oldhandler)(int);
};

TEST(WriteFileAtomic, FullDiskKeepsTheOldFileWhole)
{
    std::string dir = scratchdir();
    ASSERT_TRUE(WriteFileAtomic("ENV:Kelmo.vars", "old contents", 12));
    std::string big(4096, 'n');
    {
        FileSizeLimit limit(100);
        EXPECT_FALSE(WriteFileAtomic("ENV:Kelmo.vars", big.data(), big.size()));
    }
    EXPECT_EQ(slurp(dir + "/run/kelmo/Kelmo.vars"), "old contents");
    EXPECT_EQ(listdir(dir + "/run/kelmo"), std::vector<std::string>{"Kelmo.vars"});
}

}  // namespace

// ---------------------------------------------------------------- ReadFileAt

namespace {

std::mutex partsmutex;
std::vector<std::pair<size_t, size_t>> partsseen;       // (offset into the block, bytes)
const uint8_t* partsblock = nullptr;

void notepart(uint8_t* data, size_t bytes)
{
    std::lock_guard<std::mutex> hold(partsmutex);
    partsseen.push_back({size_t(data - partsblock), bytes});
}

}  // namespace

// A large read in parts side by side gives what fread gives, whatever the file's buffer held
// before, hands every byte read to one part, and leaves the file after the bytes read, or at
// its end when fewer were there; a pipe is read on as it stands.
TEST(ReadFileAt, PartsSideBySideReadWhatFreadReads)
{
    const std::string path = scratchdir() + "/bytes";
    const std::vector<uint8_t> bytes = noise((size_t(3) << 20) + 123, 5);
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }
    KeepPlatform keep;
    const size_t at = 1000;
    for (int threads : {1, 3, 16}) {
        SCOPED_TRACE(threads);
        platform_setthreads(threads);
        for (size_t asked : {size_t(2) << 20, bytes.size()}) {
            const size_t want = std::min(asked, bytes.size() - at);
            FILE* f = std::fopen(path.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            std::vector<uint8_t> head(at);
            ASSERT_EQ(std::fread(head.data(), 1, at, f), at);        // the buffer holds more
            std::vector<uint8_t> block(asked);
            partsblock = block.data();
            partsseen.clear();
            ASSERT_EQ(ReadFileAt(f, at, block.data(), asked, notepart), want);
            EXPECT_TRUE(std::equal(block.begin(), block.begin() + long(want), bytes.begin() + long(at)));
            std::sort(partsseen.begin(), partsseen.end());
            size_t covered = 0;
            for (auto [from, n] : partsseen) {
                EXPECT_EQ(from, covered);
                EXPECT_EQ(from % 4096, 0u);
                covered = from + n;
            }
            EXPECT_EQ(covered, want);
            EXPECT_EQ(partsseen.size() > 1, threads > 1);
            EXPECT_EQ(std::fgetc(f), at + want < bytes.size() ? int(bytes[at + want]) : EOF);
            std::fclose(f);
        }
    }

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(ends[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        close(ends[1]);
    });
    FILE* p = fdopen(ends[0], "rb");
    ASSERT_NE(p, nullptr);
    std::vector<uint8_t> block(bytes.size() + 10);
    EXPECT_EQ(ReadFileAt(p, 0, block.data(), block.size(), nullptr), bytes.size());
    writer.join();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), block.begin()));
    std::fclose(p);
}
