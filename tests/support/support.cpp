// support.cpp - running the program, files and object builders for the tests.
#include "tests/support/support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/commands.h"
#include "core/main_68k.h"
#include "core/mainloop.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "display/overlay.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "platform/headless/headless.h"

// Support for tests that run the program or feed it object files. runprogram and loadobject
// execute program code inside runcaptured, which turns an exit into a RunResult. scratchdir gives
// a test its own folder, and the file helpers read and write whole files as bytes. Lwob appends to
// one byte vector through calls that return the builder, and done fills in the size that header
// left at 0. makebuffers supplies frame buffers without a display.
RunResult runprogram(const std::vector<std::string>& args)
{
    std::vector<std::string> store;
    store.push_back("kelmo");
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once store is complete, since a later push_back could move the
    // strings; the closing null follows the convention for argv.
    for (std::string& s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    return runcaptured([&] { kelmo_main(static_cast<int>(store.size()), argv.data()); });
}

std::string scratchdir()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    for (char& c : name)
        if (c == '/')
            c = '_';
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("kelmo-test-" + std::to_string(getpid())) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");        // the pictures folder only where a test names one
    return dir.string();
}

void writefile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writetext(const std::string& path, const std::string& text)
{
    writefile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> readfile(const std::string& path)
{
    // A file that can't be opened reads as an empty vector.
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string datafile(const std::string& name)
{
    std::string path = KELMO_SOURCE_DIR;
    path += "/data/";
    path += name;
    return path;
}

Lwob& Lwob::raw(const std::vector<uint8_t>& b)
{
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
}

Lwob& Lwob::id(const char* four)
{
    // Reads exactly four characters, so a shorter id must not be passed; no terminator is written.
    for (int i = 0; i < 4; i++)
        bytes.push_back(static_cast<uint8_t>(four[i]));
    return *this;
}

Lwob& Lwob::be32(uint32_t v)
{
    // The highest byte goes first: 0x12345678 is appended as 12 34 56 78.
    for (int s = 24; s >= 0; s -= 8)
        bytes.push_back(static_cast<uint8_t>(v >> s));
    return *this;
}

Lwob& Lwob::be16(uint16_t v)
{
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
}

Lwob& Lwob::header(const char* form, const char* type)
{
    return id(form).be32(0).id(type);
}

Lwob& Lwob::chunk(const char* four, const std::vector<uint8_t>& data)
{
    id(four).be32(static_cast<uint32_t>(data.size()));
    return raw(data);
}

Lwob& Lwob::pntschunk(const std::vector<float>& xyz)
{
    id("PNTS").be32(static_cast<uint32_t>(xyz.size() * 4));
    for (float f : xyz) {
        uint32_t u;
        // Copies the bit pattern without converting the value: 1.0f becomes 0x3F800000, written as
        // 3F 80 00 00.
        std::memcpy(&u, &f, 4);
        be32(u);
    }
    return *this;
}

Lwob& Lwob::polschunk(const std::vector<uint16_t>& words)
{
    // Two bytes a word in the file, against four in the pols array setobject fills.
    id("POLS").be32(static_cast<uint32_t>(words.size() * 2));
    for (uint16_t w : words)
        be16(w);
    return *this;
}

std::vector<uint8_t> Lwob::done()
{
    // A copy is patched, so the builder itself keeps its 0 and can be extended and finished again.
    std::vector<uint8_t> b = bytes;
    // Bytes that are too short or start with another id come back unchanged, which lets a test
    // build malformed files.
    if (b.size() >= 8 && std::memcmp(b.data(), "FORM", 4) == 0) {
        // The size leaves out the id and the size field themselves: a bare 12-byte header gets 4.
        uint32_t size = static_cast<uint32_t>(b.size() - 8);
        for (int i = 0; i < 4; i++)
            b[4 + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
    }
    return b;
}

void makebuffers(int32_t w, int32_t h)
{
    freeframebuffers();
    width = w;
    height = h;
    allocframebuffers();
}

RunResult readobjectbytes(const std::vector<uint8_t>& file)
{
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    if (!file.empty())
        std::fwrite(file.data(), 1, file.size(), f);
    return runcaptured([&] { readobject(f); });
}

std::vector<uint32_t> polwords()
{
    return pols ? std::vector<uint32_t>(pols, pols + polssize / 4) : std::vector<uint32_t>{};
}

bool loadobject(const std::vector<uint8_t>& file, std::string* message)
{
    // If no temporary file can be made, the result is false and *message stays untouched.
    std::FILE* f = tmpfile();
    if (!f)
        return false;
    std::fwrite(file.data(), 1, file.size(), f);
    // Puts the position back at the start, so readobject sees the bytes just written.
    std::rewind(f);
    RunResult r = runcaptured([&] {
        readobject(f);
        dot = static_cast<uint8_t*>(AllocVec(DOTBYTES));
        prepareobject();
    });
    if (message)
        *message = r.out;
    // runcaptured leaves code at -1 unless a PlatformExit was caught.
    return r.code == -1;
}
