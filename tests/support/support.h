// support.h - what the tests share: a fresh program state, running the program, object files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/freshprogram.h"

struct RunResult {
    int code = -1;               // exit code; -1 if the program did not end
    std::string out;             // what it printed on standard output
    std::string err;             // and on standard error
};
// Runs the program's entry (after resetprogram() and whatever script the test set up) with
// these arguments (argv[0] is added), until it ends through cleanup_exit.
RunResult runprogram(const std::vector<std::string>& args);
// Runs any piece of the program that may end through cleanup_exit.
template <class F> RunResult runcaptured(F&& body);

// A fresh, empty directory for this test; XDG_RUNTIME_DIR and XDG_CONFIG_HOME are pointed
// into it, so ENV: and ENVARC: are private to the test.
std::string scratchdir();
void writefile(const std::string& path, const std::vector<uint8_t>& bytes);
void writetext(const std::string& path, const std::string& text);
std::vector<uint8_t> readfile(const std::string& path);
std::string datafile(const std::string& name);       // <source>/data/name

// Builds LightWave object files byte by byte, big-endian.
struct Lwob {
    std::vector<uint8_t> bytes;
    Lwob& raw(const std::vector<uint8_t>& b);
    Lwob& id(const char* four);
    Lwob& be32(uint32_t v);
    Lwob& be16(uint16_t v);
    Lwob& header(const char* form = "FORM", const char* type = "LWOB");   // size patched by done()
    Lwob& chunk(const char* four, const std::vector<uint8_t>& data);
    Lwob& pntschunk(const std::vector<float>& xyz);
    Lwob& polschunk(const std::vector<uint16_t>& words);
    std::vector<uint8_t> done();                      // the bytes with the FORM size filled in
};

// Frame buffers of the given size for tests that draw without opening a display: sets width
// and height and (re)allocates chunkybuf1, chunkybuf2, zbuf, planarbuf1 and planarbuf2, zeroed.
void makebuffers(int32_t w, int32_t h);
// Reads an object from bytes as start-up does (readobject), and nothing more.
RunResult readobjectbytes(const std::vector<uint8_t>& file);
// The words of pols as they stand.
std::vector<uint32_t> polwords();
// Loads an object from bytes as start-up does (readobject), allocates dot and prepares it.
// Returns false (with the message in *message) if the program would have ended.
bool loadobject(const std::vector<uint8_t>& file, std::string* message = nullptr);

#include "tests/support/support_impl.h"
