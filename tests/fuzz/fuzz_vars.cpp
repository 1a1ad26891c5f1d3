// fuzz_vars.cpp - any text as a vars file: loaded, saved and loaded back, then the display opened and two passes run with what it held.
#include <cstring>

#include "core/main_68k.h"
#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"
#include "platform/headless/headless.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/support.h"

namespace {

// A host with room for frame buffers of this many pixels; a larger display fails at its
// first buffer, as it would when the memory is not there.
constexpr int64_t MAXPIXELS = 2048 * 2048;

const std::vector<const char*> DISPLAYMESSAGES = {
    "Couldn't allocate *chunkybuf1 memory\n",
    "Couldn't open screen\n",
};

// Whatever was read, saving it and reading the saved file gives the same file again.
void checkroundtrip()
{
    const std::string first = fuzzdir() + "saved1.vars";
    const std::string second = fuzzdir() + "saved2.vars";
    savevars(first.c_str());
    if (loadvars(first.c_str()) != 1)
        finding("a saved vars file did not open");
    savevars(second.c_str());
    const std::string a = readhostfile(first), b = readhostfile(second);
    if (a != b)
        finding("saving what was loaded changed the file:\n%s\n----\n%s", a.c_str(), b.c_str());
    if (a.empty() || a.find("*** Please don't edit this file! ***") == std::string::npos)
        finding("a saved vars file lacks its last line:\n%s", a.c_str());
}

bool fits(int32_t w, int32_t h)
{
    return w < 1 || h < 1 || int64_t(w) * h <= MAXPIXELS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinit();
    resetprogram();
    const std::string path = fuzzdir() + "input.vars";
    writehostfile(path, data, size);

    if (loadvars(path.c_str()) != 1)
        finding("the vars file did not open");
    if (strnlen(envmapfilename, sizeof envmapfilename) >= sizeof envmapfilename)
        finding("the texture path has no terminator");
    checkroundtrip();
    loadvars(path.c_str());            // the values as the file gave them, not as saved

    installobject();
    if (!fits(width, height))
        headless_fail_alloc_at(1);
    headless_clock_step(0.01);
    headless_queue_key(1, 'q');
    Ending e = fuzzrun([] {
        opendisplay();
        mainloop();
    });
    if (e.code == 20) {
        if (!endswithone(e.out, DISPLAYMESSAGES))
            finding("%d x %d, mode 0x%08x ended with \"%s\"", width, height, ModeID, e.out.c_str());
    } else if (e.code != 0 || e.out.find("number of frames: 2\n") == std::string::npos) {
        finding("two passes ended with code %d and \"%s\"", e.code, e.out.c_str());
    }
    expectreleased();
    return 0;
}
