// test_install.cpp - the install tree under DESTDIR, the desktop entry and thumbnailer, and the Debian package.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/support.h"
#include "tools/pngout.h"

namespace {

const int ICONSIZES[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
#define METAINFO "org.example.kelmo.metainfo.xml"

// The viewer may be absent from a build. The expected files, the desktop entry checks and the SDL
// dependency all follow this answer, so such a build can still pass.
bool viewerbuilt()
{
    return std::filesystem::exists(builtfile("kelmo"));
}

// The regular files an install puts under the prefix, as paths relative to it.
std::set<std::string> expectedfiles()
{
    std::set<std::string> files = {"bin/kelmo-render", "share/kelmo/Kelmo_envmap.chunky",
                                   "share/thumbnailers/kelmo.thumbnailer", "share/man/man1/kelmo-render.1.gz",
                                   "share/doc/kelmo/copyright", "share/doc/kelmo/changelog.Debian.gz"};
    if (viewerbuilt()) {
        files.insert("bin/kelmo");
        files.insert("share/applications/kelmo.desktop");
        files.insert("share/man/man1/kelmo.1.gz");
        files.insert("share/metainfo/" METAINFO);
    }
    for (int s : ICONSIZES)
        files.insert("share/icons/hicolor/" + std::to_string(s) + "x" + std::to_string(s) + "/apps/kelmo.png");
    return files;
}

std::set<std::string> filesunder(const std::string& dir)
{
    std::set<std::string> files;
    // Only regular files count, so a stray empty folder goes unnoticed.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files.insert(std::filesystem::relative(e.path(), dir).string());
    return files;
}

// make install DESTDIR=<dir>/root with the prefix /usr/local; returns the prefix's path.
std::string install(const std::string& dir)
{
    // DESTDIR goes in front of the absolute prefix, so /usr/local becomes <dir>/root/usr/local and
    // the system's own folder is left alone.
    CommandResult r = runcommand(dir, "cmake", {"--install", KELMO_BINARY_DIR, "--prefix", "/usr/local"},
                                 "DESTDIR=" + quoted(dir + "/root"));
    // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
    // Callers go on after a failure here and fail on the missing files.
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    return dir + "/root/usr/local";
}

// Reads a text file without its newlines. A file that cannot be opened gives an empty list, so
// callers check the size before they index it.
std::vector<std::string> lines(const std::string& path)
{
    std::ifstream f(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(f, line);)
        out.push_back(line);
    return out;
}

// Matches whole lines, so "TryExec=kelmo" would not pass for "Exec=kelmo".
bool has(const std::vector<std::string>& v, const std::string& line)
{
    return std::find(v.begin(), v.end(), line) != v.end();
}

}  // namespace

TEST(Install, DestdirGetsTheProgramsTheTextureTheDesktopFilesAndTheIcons)
{
    std::string dir = scratchdir();
    std::string prefix = install(dir);
    // The walk starts at root and not at the prefix, so a file that lands outside usr/local also
    // breaks the equality, as does an extra or a missing one.
    EXPECT_EQ(filesunder(dir + "/root"), [&] {
        std::set<std::string> s;
        for (const std::string& f : expectedfiles())
            s.insert("usr/local/" + f);
        return s;
    }());
    EXPECT_EQ(readfile(prefix + "/share/kelmo/Kelmo_envmap.chunky"), readfile(datafile("Kelmo_envmap.chunky")));
    for (int s : ICONSIZES) {
        std::vector<uint8_t> rgba;
        int32_t w = 0, h = 0;
        const std::string side = std::to_string(s) + "x" + std::to_string(s);
        // Fatal on failure, because the corner check below reads rgba[3] and would index an empty
        // vector. Pixels take four bytes, so index 3 is the alpha of the first one.
        ASSERT_TRUE(readpngrgba(prefix + "/share/icons/hicolor/" + side + "/apps/kelmo.png", rgba, w, h)) << side;
        EXPECT_EQ(w, s);
        EXPECT_EQ(h, s);
        EXPECT_EQ(rgba[3], 0) << side << ": the corner is transparent";
    }
}

// The tree finds its texture beside its bin/ folder, wherever it lies and whatever the
// current directory holds.
TEST(Install, TheInstalledRenderWorksFromAnyDirectoryAndAfterAMove)
{
    std::string dir = scratchdir();
    install(dir);
    // The commands run from this empty folder, which holds no texture to be picked up by chance.
    std::filesystem::create_directories(dir + "/elsewhere");
    // The order matters: the second round renames the tree the first one used, so nothing is left
    // at the old place and a path fixed at install time would fail.
    for (const char* root : {"root", "moved"}) {
        if (std::string(root) == "moved")
            std::filesystem::rename(dir + "/root", dir + "/moved");
        const std::string program = dir + "/" + root + "/usr/local/bin/kelmo-render";
        const std::string here = dir + "/elsewhere";
        // The output names are relative, so the files must land in the current directory.
        const std::vector<std::vector<std::string>> runs = {
            {datafile("knot.lwo"), "p.png"},
            {"--thumbnail", "64", datafile("knot.lwo"), "t.png"},
            {"--turntable", "2", datafile("knot.lwo"), "t.gif", "--size", "32x24", "--quiet"},
        };
        for (const auto& args : runs) {
            CommandResult r = runcommand(here, program, args);
            EXPECT_EQ(r.code, 0) << root << " " << args[0] << ": " << r.out << r.err;
        }
        // Besides the three outputs, the captured stdout and stderr lie in this folder; anything
        // else a run leaves behind fails.
        EXPECT_EQ(filesunder(here), (std::set<std::string>{"p.png", "t.png", "t.gif", "stdout", "stderr"}));
        // Emptied between the rounds, so the files found in the second can only come from the
        // moved program.
        std::filesystem::remove_all(here);
        std::filesystem::create_directories(here);
    }
}

TEST(Install, TheDesktopEntryOpensObjectsAndTheThumbnailerRunsAsAFileManagerRunsIt)
{
    std::string dir = scratchdir();
    std::string prefix = install(dir);
    if (viewerbuilt()) {
        const std::string entry = prefix + "/share/applications/kelmo.desktop";
        std::vector<std::string> desktop = lines(entry);
        ASSERT_FALSE(desktop.empty());
        EXPECT_EQ(desktop[0], "[Desktop Entry]");
        // Only these lines are required and others may stand beside them, whereas the thumbnailer
        // file below is compared as a whole.
        for (const char* line : {"Type=Application", "Exec=kelmo %f", "MimeType=image/x-lwo;", "Icon=kelmo"})
            EXPECT_TRUE(has(desktop, line)) << line;
        if (onpath("desktop-file-validate")) {
            CommandResult r = runcommand(dir, "desktop-file-validate", {entry});
            EXPECT_EQ(r.code, 0);
            // The validator must also stay silent, so a warning fails the test even when the exit
            // code is 0.
            EXPECT_EQ(r.out + r.err, "");
        }
    }
    const std::vector<std::string> thumbnailer = lines(prefix + "/share/thumbnailers/kelmo.thumbnailer");
    EXPECT_EQ(thumbnailer, (std::vector<std::string>{"[Thumbnailer Entry]", "TryExec=kelmo-render",
                                                     "Exec=kelmo-render --thumbnail %s %i %o",
                                                     "MimeType=image/x-lwo;"}));
    // %s the size, %i the file, %o where the thumbnail goes; the program from the tree.
    std::istringstream exec(thumbnailer.size() > 2 ? thumbnailer[2].substr(5) : "");
    // The text after "Exec=" is split at blanks before the placeholders are replaced, so a path
    // with a blank in it stays one argument. The result is kelmo-render, --thumbnail, 256, the
    // object and the output: five words. A thumbnailer file that is too short gives none, and the
    // assertion stops the test before words[0] is read.
    std::vector<std::string> words;
    for (std::string w; exec >> w;)
        words.push_back(w == "%s" ? "256" : w == "%i" ? datafile("torus.lwo") : w == "%o" ? dir + "/t.png" : w);
    ASSERT_EQ(words.size(), 5u);
    // The first word is looked up in the installed bin folder and not on the PATH, so another
    // installed copy cannot answer for it.
    CommandResult r = runcommand(dir, prefix + "/bin/" + words[0], {words.begin() + 1, words.end()});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    EXPECT_TRUE(readpngrgba(dir + "/t.png", rgba, w, h));
    // 256 is the size put in for %s above.
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
}

// cpack of this build into a folder of the test's own: the package holds what the install
// puts under /usr, and names the libraries the programs need.
TEST(Install, ThePackageHoldsTheInstallUnderUsrAndItsDependencies)
{
    if (!onpath("cpack") || !onpath("dpkg-deb") || !onpath("dpkg-shlibdeps"))
        GTEST_SKIP() << "cpack, dpkg-deb and dpkg-shlibdeps are needed";
    std::string dir = scratchdir();
    CommandResult made = runcommand(dir, "cpack", {"-G", "DEB", "--config", builtfile("CPackConfig.cmake"),
                                                   "-B", dir + "/pkg"});
    ASSERT_EQ(made.code, 0) << made.out << made.err;
    std::string deb;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/pkg"))
        if (e.path().extension() == ".deb")
            deb = e.path().string();
    ASSERT_EQ(std::filesystem::path(deb).filename().string().rfind("kelmo_", 0), 0u) << deb;

    CommandResult contents = runcommand(dir, "sh", {"-c", "dpkg-deb -c \"$0\" | awk '$1 !~ /^d/ {print $6}'", deb});
    ASSERT_EQ(contents.code, 0) << contents.err;
    std::set<std::string> files;
    std::istringstream in(contents.out);
    for (std::string f; std::getline(in, f);)
        files.insert(f);
    std::set<std::string> want;
    for (const std::string& f : expectedfiles())
        want.insert("./usr/" + f);
    EXPECT_EQ(files, want);

    // The Debian changelog's newest entry is the package's version, and the copyright file
    // is in Debian's machine-readable format.
    CommandResult version = runcommand(dir, "dpkg-deb", {"-f", deb, "Version"});
    CommandResult changelog = runcommand(
        dir, "sh", {"-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -xOf - ./usr/share/doc/kelmo/changelog.Debian.gz | "
                          "gzip -dc | head -n1", deb});
    EXPECT_EQ(changelog.out, "kelmo (" + version.out.substr(0, version.out.find('\n')) + ") unstable; urgency=medium\n");
    CommandResult copyright = runcommand(
        dir, "sh", {"-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -xOf - ./usr/share/doc/kelmo/copyright | head -n1", deb});
    EXPECT_EQ(copyright.out, "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n");

    CommandResult depends = runcommand(dir, "dpkg-deb", {"-f", deb, "Depends"});
    for (const char* lib : {"libc6", "libstdc++6", "libpng16-16", "libgif7"})
        EXPECT_NE(depends.out.find(lib), std::string::npos) << lib << " in " << depends.out;
    if (viewerbuilt()) {
        EXPECT_NE(depends.out.find("libsdl2-2.0-0"), std::string::npos) << depends.out;
    }
}

// The manual pages as installed: groff finds nothing to warn about, and every option of
// kelmo-render's usage and every variable the programs read is in them.
TEST(Install, TheManualPagesRenderCleanlyAndNameEveryOptionAndVariable)
{
    if (!onpath("groff") || !onpath("gzip"))
        GTEST_SKIP() << "groff and gzip are needed";
    std::string dir = scratchdir();
    std::string prefix = install(dir);
    std::vector<std::string> pages = {"kelmo-render"};
    if (viewerbuilt())
        pages.push_back("kelmo");
    for (const std::string& page : pages) {
        const std::string gz = prefix + "/share/man/man1/" + page + ".1.gz";
        CommandResult r = runcommand(dir, "sh", {"-c", "gzip -dc \"$0\" | groff -ww -man -z", gz});
        EXPECT_EQ(r.code, 0) << page;
        EXPECT_EQ(r.out + r.err, "") << page;
        r = runcommand(dir, "gzip", {"-dc", gz});
        std::string text = r.out;
        for (const char* var : {"KELMO_THREADS", "KELMO_PLAIN"})
            EXPECT_NE(text.find(var), std::string::npos) << page << ": " << var;
        if (page == "kelmo") {
            for (const char* word : {"KELMO_RENDER", "XDG_PICTURES_DIR", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME",
                                     "Kelmo.vars", "Kelmo_envmap.chunky", "user-dirs.dirs", "\\-\\-version"})
                EXPECT_NE(text.find(word), std::string::npos) << page << ": " << word;
            continue;
        }
        CommandResult usage = runcommand(dir, renderprogram(), {"--help"});
        ASSERT_EQ(usage.code, 0);
        size_t options = 0;
        for (size_t at = usage.out.find("--"); at != std::string::npos; at = usage.out.find("--", at + 2)) {
            size_t end = at + 2;
            while (end < usage.out.size() && (std::islower(static_cast<unsigned char>(usage.out[end])) ||
                                              usage.out[end] == '-'))
                end++;
            std::string option = usage.out.substr(at, end - at), escaped;
            for (char c : option)
                escaped += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(text.find(escaped), std::string::npos) << page << ": " << option;
            options++;
        }
        EXPECT_GT(options, 20u);
    }
}

// The software centres' entry names the desktop entry and the MIME type it opens, and
// appstreamcli accepts the installed tree.
TEST(Install, TheMetainfoNamesTheDesktopEntryAndItsTypeAndValidates)
{
    if (!viewerbuilt())
        GTEST_SKIP() << "the metainfo goes with the viewer";
    std::string dir = scratchdir();
    std::string prefix = install(dir);
    std::vector<std::string> xml = lines(prefix + "/share/metainfo/" METAINFO);
    for (const char* line : {"  <id>org.example.kelmo</id>",
                             "  <launchable type=\"desktop-id\">kelmo.desktop</launchable>",
                             "    <mediatype>image/x-lwo</mediatype>"})
        EXPECT_TRUE(has(xml, line)) << line;
    EXPECT_TRUE(has(lines(prefix + "/share/applications/kelmo.desktop"), "MimeType=image/x-lwo;"));
    if (!onpath("appstreamcli"))
        GTEST_SKIP() << "appstreamcli (Debian's appstream) is needed for the validation";
    CommandResult r = runcommand(dir, "appstreamcli", {"validate-tree", "--no-net", dir + "/root/usr/local"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    r = runcommand(dir, "appstreamcli", {"validate", "--no-net", "--pedantic", prefix + "/share/metainfo/" METAINFO});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
}
