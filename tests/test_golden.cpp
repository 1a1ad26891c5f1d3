// test_golden.cpp - a few hundred frames drawn by kelmo-render must keep every pixel they had.
//
// tests/golden/frames.txt holds a hash of the raw picture of each case. Changes that only
// make the drawing faster must leave them all as they are. After a change that is meant to
// alter pictures, record them anew with KELMO_GOLDEN_RECORD=1 and say why in the commit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "geometry/frames.h"
#include "tests/support/support.h"

namespace {

// Both paths come from macros set by the build, so the test finds the programs and the recorded
// hashes whatever the current directory is.
const std::string bindir = KELMO_BINARY_DIR;
const std::string golden = std::string(KELMO_SOURCE_DIR) + "/tests/golden/frames.txt";

struct Case {
    std::string object;          // a file in data/, or "torus10k" / "torus60k" / "torus10k-24surfaces" made by mkobj
    std::string args;            // kelmo-render options
};

// The styles whose frames were recorded before the surfaces style came: their cases stay as
// they were, and the later styles' cases follow them.
constexpr int RECORDEDSTYLES = 7;

std::vector<int32_t> recordedpolygonstyles()
{
    std::vector<int32_t> styles;
    for (int32_t s : polygonstyles())
        if (s < RECORDEDSTYLES)
            styles.push_back(s);
    return styles;
}

std::vector<Case> cases()
{
    std::vector<Case> c;
    const char* samples[] = {"torus.lwo", "sphere.lwo", "cube.lwo", "knot.lwo"};
    int k = 0;
    auto mouse = [&k] {
        k++;
        return " --mouse " + std::to_string((k * 37) % 211 - 105) + "," + std::to_string((k * 23) % 163 - 81);
    };
    for (const char* s : samples)
        for (int style = 0; style < RECORDEDSTYLES; style++)
            for (int clear = 0; clear <= 3; clear++)
                c.push_back({s, "--size 320x256 --passes 3 --rotate 1.5 --style " + std::to_string(style) +
                                    " --clear " + std::to_string(clear) + mouse()});
    for (const char* s : {"torus.lwo", "knot.lwo"})
        for (const char* size : {"37x23", "97x61", "161x12"})
            for (int style = 0; style < RECORDEDSTYLES; style++)
                for (int clear : {0, 2})
                    c.push_back({s, std::string("--size ") + size + " --passes 2 --dots --style " +
                                        std::to_string(style) + " --clear " + std::to_string(clear) + mouse()});
    for (const char* s : {"sphere.lwo", "cube.lwo"})
        for (int style = 0; style < RECORDEDSTYLES; style++)
            c.push_back({s, "--size 640x480 --passes 4 --rotate -2 --dots --clear 1 --style " +
                                std::to_string(style) + mouse()});
    for (const char* flags : {"--doubleside", "--flipped", "--lightrotate", "--flipped --doubleside",
                              "--lightrotate --flipped"})
        for (int style : recordedpolygonstyles())
            c.push_back({"torus.lwo", std::string("--size 320x256 --passes 2 --rotate 3 ") + flags +
                                          " --style " + std::to_string(style) + mouse()});
    for (int clear = 0; clear <= 3; clear++)
        for (const char* lum : {"--dotlum 131072", "--dotlumblur 32768", "--dotlum 0 --dotlumblur 0",
                                "--dotlum -40000 --dotlumblur -3000"})
        for (const char* style : {"5", "6"})   // dark dots need something under them to darken
            c.push_back({"knot.lwo", std::string("--size 320x256 --passes 3 --dots --style ") + style +
                                         " " + lum + " --clear " + std::to_string(clear) + mouse()});
    for (int style = 0; style < RECORDEDSTYLES; style++)
        c.push_back({"torus.lwo", "--size 1920x1080 --passes 2 --style " + std::to_string(style) + mouse()});
    c.push_back({"knot.lwo", "--size 1920x1080 --passes 3 --clear 2 --dots --style 1" + mouse()});
    c.push_back({"knot.lwo", "--size 1920x1080 --passes 3 --clear 3 --style 4" + mouse()});
    for (int style : recordedpolygonstyles())
        c.push_back({"torus10k", "--size 640x480 --passes 2 --style " + std::to_string(style) + mouse()});
    for (int style : recordedpolygonstyles())
        c.push_back({"torus60k", "--size 1920x1080 --passes 1 --style " + std::to_string(style) + mouse()});
    c.push_back({"torus60k", "--size 3840x2160 --passes 2 --clear 1 --dots --style 4" + mouse()});

    // The surfaces style: the samples' one grey surface, and a torus of 24 coloured surfaces
    // merged into the ramps there are, under every clear style, the dots and the switches.
    for (const char* s : {"torus.lwo", "sphere.lwo", "cube.lwo", "knot.lwo", "chain.lwo"})
        for (int clear = 0; clear <= 3; clear++)
            c.push_back({s, "--size 320x256 --passes 3 --rotate 1.5 --style 7 --clear " + std::to_string(clear) + mouse()});
    for (int clear = 0; clear <= 3; clear++)
        c.push_back({"torus10k-24surfaces", "--size 640x480 --passes 3 --dots --style 7 --clear " + std::to_string(clear) + mouse()});
    for (const char* flags : {"--doubleside", "--flipped", "--lightrotate", "--flipped --doubleside"})
        c.push_back({"torus10k-24surfaces", std::string("--size 320x256 --passes 2 --rotate 3 ") + flags + " --style 7" + mouse()});
    c.push_back({"knot.lwo", "--size 1920x1080 --passes 3 --clear 2 --dots --style 7" + mouse()});
    c.push_back({"torus60k", "--size 1920x1080 --passes 1 --style 7" + mouse()});

    // The surfaces style's pictures: a torus and a sphere wearing mkobj's checker, placed in
    // perspective, under the clear styles and with the dots.
    for (const char* s : {"torus10k-image", "sphere5k-image"})
        for (int clear : {0, 2})
            c.push_back({s, "--size 640x480 --passes 2 --rotate 1 --style 7 --clear " + std::to_string(clear) + mouse()});
    c.push_back({"sphere5k-image", "--size 1920x1080 --passes 2 --dots --style 7" + mouse()});
    // The sample globe, its picture found in its content folder.
    for (int clear : {0, 3})
        c.push_back({"Content/Objects/globe.lwo", "--size 640x480 --passes 2 --style 7 --clear " + std::to_string(clear) + mouse()});
    return c;
}

// Mixes in a byte by xor and then multiplies, letting the product wrap modulo 2^64, which is well
// defined for unsigned integers. The start value and the multiplier are baked into the recorded
// hashes: changing either makes every line of frames.txt stale. Empty input returns the start
// value.
uint64_t fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

std::string objectpath(const std::string& name, const std::string& dir)
{
    if (name == "torus10k-image" || name == "sphere5k-image") {
        std::string out = dir + "/" + name + ".lwo";
        const std::string shape = name == "torus10k-image" ? "--torus 10000" : "--sphere 5000";
        if (!std::filesystem::exists(out) &&
            std::system((bindir + "/mkobj --lwo2 --image 256 " + shape + " " + out + " >/dev/null").c_str()) != 0)
            return "";
        return out;
    }
    if (name == "torus10k-24surfaces") {
        std::string out = dir + "/" + name + ".lwo";
        if (!std::filesystem::exists(out) &&
            std::system((bindir + "/mkobj --lwo2 --surfaces 24 --torus 10000 " + out + " >/dev/null").c_str()) != 0)
            return "";
        return out;
    }
    if (name == "torus10k" || name == "torus60k") {
        std::string out = dir + "/" + name + ".lwo";
        if (!std::filesystem::exists(out)) {
            std::string n = name == "torus10k" ? "10000" : "60000";
            std::string cmd = bindir + "/mkobj --torus " + n + " " + out + " >/dev/null";
            if (std::system(cmd.c_str()) != 0)
                return "";
        }
        return out;
    }
    return datafile(name);
}

// Renders one case; the hash of its raw picture, or "" if kelmo-render failed.
std::string render(const Case& c, const std::string& dir, int index)
{
    std::string object = objectpath(c.object, dir);
    // The case's index names the raw file, so workers that share the folder do not overwrite each
    // other's pictures.
    std::string raw = dir + "/" + std::to_string(index) + ".raw";
    std::string cmd = bindir + "/kelmo-render " + object + " /dev/null --raw " + raw + " --texture " +
                      datafile("Kelmo_envmap.chunky") + " " + c.args + " >/dev/null 2>&1";
    if (object.empty() || std::system(cmd.c_str()) != 0)
        return "";
    std::vector<uint8_t> bytes = readfile(raw);
    // Removed at once, so the large raw pictures do not pile up over a few hundred cases.
    std::filesystem::remove(raw);
    // Sixteen hex digits and the closing zero. Padding with leading zeros keeps the hash at a
    // fixed width, which the reading of frames.txt relies on.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(bytes)));
    return hex;
}

// Names a case in frames.txt. The option text is used as it stands, so even reordering two options
// makes it a different case.
std::string key(const Case& c)
{
    return c.object + " " + c.args;
}

} // namespace

TEST(Golden, EveryRecordedFrameKeepsItsPixels)
{
    std::string dir = scratchdir();
    std::vector<Case> all = cases();
    // The big tori are made once, before the cases run side by side.
    objectpath("torus10k", dir);
    objectpath("torus60k", dir);
    objectpath("torus10k-24surfaces", dir);
    objectpath("torus10k-image", dir);
    objectpath("sphere5k-image", dir);

    std::vector<std::string> hashes(all.size());
    unsigned workers = std::max(2u, std::thread::hardware_concurrency());
    std::vector<std::future<void>> running;
    for (unsigned w = 0; w < workers; w++)
        running.push_back(std::async(std::launch::async, [&, w] {
            for (size_t i = w; i < all.size(); i += workers)
                hashes[i] = render(all[i], dir, static_cast<int>(i));
        }));
    for (auto& r : running)
        r.get();

    if (std::getenv("KELMO_GOLDEN_RECORD")) {
        std::ofstream out(golden, std::ios::trunc);
        for (size_t i = 0; i < all.size(); i++) {
            ASSERT_FALSE(hashes[i].empty()) << key(all[i]);
            out << hashes[i] << "  " << key(all[i]) << "\n";
        }
        GTEST_SKIP() << "recorded " << all.size() << " frames in " << golden;
    }

    std::ifstream in(golden);
    ASSERT_TRUE(in) << "no recorded frames: " << golden;
    std::map<std::string, std::string> recorded;
    std::string line;
    while (std::getline(in, line))
        if (line.size() > 18)
            recorded[line.substr(18)] = line.substr(0, 16);
    ASSERT_EQ(recorded.size(), all.size()) << "the case list and the recorded frames differ";
    int changed = 0;
    for (size_t i = 0; i < all.size(); i++) {
        auto it = recorded.find(key(all[i]));
        ASSERT_NE(it, recorded.end()) << "not recorded: " << key(all[i]);
        if (it->second != hashes[i]) {
            changed++;
            ADD_FAILURE() << "pixels changed: " << key(all[i]);
        }
    }
    EXPECT_EQ(changed, 0);
}
