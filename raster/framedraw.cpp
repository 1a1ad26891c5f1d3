// framedraw.cpp - the pass over the bands: clear, depth rows, triangles, dots.
#include "raster/framedraw.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/settings.h"
#include "display/display.h"
#include "platform/platform.h"
#include "platform/stream.h"

namespace {

// Depth and picture rows of the band being drawn by this thread: as many as the largest
// band holds.
constexpr size_t BANDDEPTH = size_t(1) << 17;
alignas(64) thread_local uint16_t banddepth[BANDDEPTH];
alignas(64) thread_local uint8_t bandpicture[BANDDEPTH];

// From this many bytes on, a cleared picture is drawn in a band's own rows and then written
// out past the cache: the picture's old bytes are never read in for nothing, and the
// finished rows go straight to memory. A smaller picture stays in the cache from one frame
// to the next, and is drawn in place.
constexpr int64_t STREAMBYTES = int64_t(1) << 20;

enum depthuse { ZBUF, ZBUF_CLEARED, OWNROWS };

struct pass {
    bool clearpicture;
    bool ownpicture;              // cleared picture drawn in the band's own rows, then streamed
    depthuse depth;
    bandfn tris;
    bandfn dots;
};

struct framestate {
    bool open = false;
    bool clearpicture = false;     // still to be done, in the next pass
    bool zbufused = false;         // a pass of this frame has drawn triangles against zbuf
    bandfn tris = nullptr;
    bandfn dots = nullptr;
    bandplan plan{0, 0};
} frame;

void drawparts(const pass& p, int band, int32_t dtop, int32_t dbottom, drawtarget& tg, int32_t top);

// The band drawn in its own picture rows, which start cleared; then every row of it is
// streamed into the picture (the rows that are never drawn as zeros).
void ownpictureband(const pass& p, int band, int32_t top, int32_t bottom, int32_t dtop, int32_t dbottom)
{
    const size_t w = static_cast<size_t>(width);
    if (dtop <= dbottom && (p.tris || p.dots)) {
        drawtarget tg{bandpicture, zbuf, width, 0, dtop};
        std::memset(bandpicture, 0, size_t(dbottom - dtop + 1) * w);
        drawparts(p, band, dtop, dbottom, tg, top);
    } else {
        dtop = bottom + 1;
        dbottom = bottom;
    }
    for (int32_t y = top; y <= bottom; y++) {
        uint8_t* row = chunkybuf1 + size_t(y) * w;
        if (y >= dtop && y <= dbottom)
            streamcopy(row, bandpicture + size_t(y - dtop) * w, w);
        else
            streamzero(row, w);
    }
    streamdone();      // the streamed bytes are in memory before the band is reported done
}

void bandjob(int band, int, void* arg)
{
    const pass& p = *static_cast<const pass*>(arg);
    const bandplan& plan = frame.plan;
    const int32_t top = bandtop(plan, band);
    const int32_t bottom = bandbottom(plan, band, height);
    const size_t w = static_cast<size_t>(width);
    const size_t rows = static_cast<size_t>(bottom - top + 1);
    const int32_t dtop = top > TOPROWS ? top : TOPROWS;
    const int32_t last = height - BOTTOMROWS - 1;
    const int32_t dbottom = bottom < last ? bottom : last;
    drawtarget tg{chunkybuf1, zbuf, width, 0};
    if (p.ownpicture) {
        ownpictureband(p, band, top, bottom, dtop, dbottom);
        return;
    }
    if (p.clearpicture)
        std::memset(chunkybuf1 + size_t(top) * w, 0, rows * w);

    if (dtop <= dbottom)
        drawparts(p, band, dtop, dbottom, tg, top);
}

// The triangles against the band's depth rows, then the dots.
void drawparts(const pass& p, int band, int32_t dtop, int32_t dbottom, drawtarget& tg, int32_t top)
{
    const size_t w = static_cast<size_t>(width);
    const int32_t bottom = bandbottom(frame.plan, band, height);
    if (p.tris && p.depth == OWNROWS) {
        tg.z = banddepth;
        tg.ztop = top;
    } else if (p.tris && p.depth == ZBUF_CLEARED) {
        std::memset(zbuf + size_t(top) * w, 0, size_t(bottom - top + 1) * w * sizeof(uint16_t));
    }
    if (p.tris)
        p.tris(band, dtop, dbottom, tg, p.depth == OWNROWS);
    if (p.dots)
        p.dots(band, dtop, dbottom, tg, false);
}

// Triangles are drawn only where there is a depth buffer, as the fillers do.
void runpass(pass p)
{
    if (!chunkybuf1 || width <= 0 || height <= 0 || frame.plan.count <= 0)
        return;
    if (!zbuf)
        p.tris = nullptr;
    platform_parallel(frame.plan.count, bandjob, &p);
}

// Everything set up so far, drawn against zbuf so that what follows can still be tested
// against it.
void flush()
{
    if (!frame.tris && !frame.dots && !frame.clearpicture)
        return;
    pass p{frame.clearpicture, false, frame.zbufused ? ZBUF : ZBUF_CLEARED, frame.tris, frame.dots};
    runpass(p);
    if (frame.tris)
        frame.zbufused = true;
    frame.clearpicture = false;
    frame.tris = frame.dots = nullptr;
}

}  // namespace

void openframe(bool clearpicture)
{
    frame = framestate{};
    frame.open = true;
    frame.clearpicture = clearpicture;
    frame.plan = planbands(width, height, platform_threads());
}

void closeframe()
{
    if (!frame.open)
        return;
    const bool fits = (int64_t(width) << frame.plan.shift) <= int64_t(BANDDEPTH);
    depthuse depth = frame.zbufused ? ZBUF : fits ? OWNROWS : ZBUF_CLEARED;
    const bool stream = frame.clearpicture && fits && int64_t(width) * height >= STREAMBYTES;
    if (frame.tris || frame.dots || frame.clearpicture)
        runpass({frame.clearpicture, stream, depth, frame.tris, frame.dots});
    frame = framestate{};
}

const bandplan& passplan()
{
    if (!frame.open)
        frame.plan = planbands(width, height, platform_threads());
    return frame.plan;
}

void drawtris(bandfn tris)
{
    if (!frame.open) {
        runpass({false, false, ZBUF, tris, nullptr});
        return;
    }
    if (frame.tris || frame.dots)
        flush();
    frame.tris = tris;
}

void drawdotsof(bandfn dots)
{
    if (!frame.open) {
        runpass({false, false, ZBUF, nullptr, dots});
        return;
    }
    if (frame.dots)
        flush();
    frame.dots = dots;
}

void flushtris()
{
    if (frame.open && frame.tris)
        flush();
}

void flushdots()
{
    if (frame.open && frame.dots)
        flush();
}

void drawtrisnow(bandfn tris)
{
    drawtris(tris);
    flushtris();
}
