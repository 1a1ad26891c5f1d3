// fuzzsupport.h - what the fuzz targets share: a quiet stdout they can read back, files in memory, findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

// At the start of every input. The first time: standard output goes to a memory file
// (libFuzzer reports on standard error), and ENV:, ENVARC: and the targets' own files live
// in a fresh private directory. Every time: the open files are noted, so that the end can
// tell whether the input left one open.
void fuzzinit();
// That directory, with a "/" at its end.
const std::string& fuzzdir();

// How a piece of the program ended: code -1 if it returned, else its exit code; out is what
// it printed on standard output.
struct Ending {
    int code = -1;
    std::string out;
};

void beginoutput();
std::string endoutput();

template <class F> Ending fuzzrun(F&& body)
{
    Ending e;
    beginoutput();
    try {
        body();
    } catch (const PlatformExit& x) {
        e.code = x.code;
    }
    e.out = endoutput();
    return e;
}

// A file opened for binary reading that holds exactly these bytes (a memory file, so that
// seeks and the end of the file behave as on disk). Null if none can be made.
FILE* memoryfile(const uint8_t* data, size_t size);
void writehostfile(const std::string& path, const uint8_t* data, size_t size);
std::string readhostfile(const std::string& path);

// A fault: the reason goes to standard error and the process aborts, which libFuzzer
// records with the input that did it.
[[noreturn]] void finding(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The program's out must end with one of these messages (and, a message given, with it alone
// after any progress lines).
bool endswithone(const std::string& out, const std::vector<const char*>& messages);

// After cleanup_exit: the blocks the program keeps to the end (pnts and pols) and nothing
// else is held, nothing was freed twice, nothing is open.
void expectreleased();

// Installs a small prepared object (a cube, one face with a detail polygon), a texture with a
// different value in every texel, and the dot sprite: what start-up leaves before the display
// opens.
void installobject();
