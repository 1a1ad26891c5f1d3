// fuzz_object.cpp - any bytes as an object file (LWOB, LWO2, LWO3): read, prepare, then a frame of every style at an odd and the usual size.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/commands.h"
#include "core/main_68k.h"
#include "core/mainloop.h"
#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "display/output.h"
#include "display/overlay.h"
#include "geometry/frames.h"
#include "geometry/object.h"
#include "platform/headless/headless.h"
#include "tests/fuzz/fuzzsupport.h"
#include "tests/support/support.h"

namespace {

const std::vector<const char*> READERMESSAGES = {
    "This is not a(n) LW object\n",
    "nincs polygon az objektben!\n",
};

// What every walk relies on: whole points, and records of at least three points whose
// indices name points of the object and which end inside the list. A surface word is
// an LWOB one (never negative, so no detail group hides in it) or a PTAG tag + 1.
void checkrecords()
{
    if (pntssize <= 0 || pntssize % 12 != 0 || polssize <= 0 || polssize % 4 != 0)
        finding("sizes %d and %d after a load", pntssize, polssize);
    const uint32_t words = uint32_t(polssize) / 4, points = uint32_t(pntssize) / 12;
    for (uint32_t i = 0; i < words; i += pols[i] + 2) {
        if (pols[i] < 3 || pols[i] > 0xFFFF || i + pols[i] + 1 >= words)
            finding("record at word %u: %u points in %u words", i, pols[i], words);
        for (uint32_t k = 1; k <= pols[i]; k++)
            if (pols[i + k] >= points)
                finding("record at word %u names point %u of %u", i, pols[i + k], points);
        if (pols[i + pols[i] + 1] > 0x10000)
            finding("record at word %u keeps the surface word %u", i, pols[i + pols[i] + 1]);
    }
}

// The object's tables: every layer inside the points and the list; every name read to its
// end (one that runs past its block is the sanitizers' to find) and no longer than the file
// it came from, but the default surface's; and the grid the list's own.
void checktables(size_t filebytes)
{
    const uint32_t points = uint32_t(pntssize) / 12;
    const int64_t words = polssize / 4;
    if (lwobj.layercount < 1 || lwobj.surfacecount < 1 || lwobj.grid != polsgrid || !polsgridcurrent())
        finding("%d layers, %d surfaces, grid %s", lwobj.layercount, lwobj.surfacecount,
                polsgridcurrent() ? "current" : "stale");
    for (int32_t k = 0; k < lwobj.layercount; k++) {
        const lwlayer& l = lwobj.layers[k];
        if (l.firstpoint > points || l.points > points - l.firstpoint || l.firstword < 0 || l.words < 0 ||
            l.firstword + l.words > words || std::strlen(l.name) > filebytes)
            finding("layer %d: points %u + %u of %u, words %lld + %lld of %lld", k, l.firstpoint, l.points, points,
                    (long long)l.firstword, (long long)l.words, (long long)words);
    }
    for (int32_t k = 0; k < lwobj.surfacecount; k++) {
        const char* name = lwobj.surfaces[k].name;
        if (!name || (name != DEFAULTSURFACE && std::strlen(name) > filebytes))
            finding("surface %d: a name not of the file", k);
    }
}

// No drawer ever writes the top six or the bottom five rows, so their depths stay cleared.
void checkedgerows()
{
    const int32_t top = height < 6 ? height : 6;
    for (int32_t y = 0; y < height; y++) {
        if (y >= top && y < height - 5)
            continue;
        for (int32_t x = 0; x < width; x++)
            if (zbuf[static_cast<size_t>(y) * width + x] != 0)
                finding("depth written at (%d, %d) on %d x %d", x, y, width, height);
    }
}

uint32_t hashof(const uint8_t* data, size_t size)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; i++)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

// The same frame drawn again from the same state is the same picture, however the work was
// shared among threads.
void checkrepeatable()
{
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    const std::vector<uint8_t> picture(chunkybuf1, chunkybuf1 + n);
    const std::vector<uint16_t> depths(zbuf, zbuf + n);
    renderframe();
    if (!std::equal(picture.begin(), picture.end(), chunkybuf1))
        finding("style %d drew another picture the second time", objstyle);
    if (ispolygonmode(objstyle) && !std::equal(depths.begin(), depths.end(), zbuf))
        finding("style %d left other depths the second time", objstyle);
}

// One pass as the main loop makes it, without the input step.
void pass()
{
    renderframe();
    if (ispolygonmode(objstyle))
        checkedgerows();
    checkrepeatable();
    presentframe();
    drawmessage();
    drawfps();
    swapbuffers();
}

// Every style once at each size, the switches and clear styles varied between the frames.
void drawframes(uint32_t h)
{
    const int32_t sizes[][2] = {{37, 23}, {320, 256}};
    int frame = 0;
    for (const auto& s : sizes) {
        width = s[0];
        height = s[1];
        Ending e = fuzzrun([] { opendisplay(); });
        if (e.code != -1)
            finding("display %d x %d did not open: %s", width, height, e.out.c_str());
        for (int style = 0; style < FRAMEFUNCS; style++, frame++) {
            objstyle = style;
            clearstyle = frame % 4;
            dots = frame % 2;
            doubleside = (frame / 7) % 2;
            flipped = (frame / 3) % 2;
            lightrotate = frame % 3 == 0;
            mousex = static_cast<int32_t>(h % 4001) - 2000 + frame * 37;
            mousey = static_cast<int32_t>((h >> 12) % 4001) - 2000;
            rotangle = static_cast<double>(h >> 20) + frame;
            pass();
        }
        closedisplay();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinit();
    resetprogram();
    FILE* f = memoryfile(data, size);
    if (!f)
        return 0;
    Ending e = fuzzrun([f] { readobject(f); });
    if (e.code != -1) {
        if (e.code != 20 || !endswithone(e.out, READERMESSAGES) || e.out.find('\n') + 1 != e.out.size())
            finding("the reader ended with code %d and \"%s\"", e.code, e.out.c_str());
        fuzzrun([] { cleanup_exit(nullptr); });
        expectreleased();
        return 0;
    }
    checkrecords();
    checktables(size);

    envmapbuf = static_cast<uint8_t*>(AllocVec(ENVMAPSIZE));
    dot = static_cast<uint8_t*>(AllocVec(DOTBYTES));
    if (!envmapbuf || !dot)
        finding("no memory for the texture or the dot");
    for (int i = 0; i < ENVMAPSIZE; i++)
        envmapbuf[i] = static_cast<uint8_t>(i ^ (i >> 8));
    prepareobject();
    std::strcpy(messagetext, "Kelmo");
    drawframes(hashof(data, size));

    e = fuzzrun([] { cleanup_exit(nullptr); });
    if (e.code != 0)
        finding("the end gave code %d", e.code);
    expectreleased();
    return 0;
}
