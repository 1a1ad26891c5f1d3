// framedraw.cpp - the pass over the bands: clear, depth rows, triangles, dots.
#include "raster/framedraw.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/settings.h"
#include "display/display.h"
#include "platform/platform.h"

namespace {

// Depth rows of the band being drawn by this thread: as many as the largest band holds.
constexpr size_t BANDDEPTH = size_t(1) << 17;
alignas(64) thread_local uint16_t banddepth[BANDDEPTH];

enum depthuse { ZBUF, ZBUF_CLEARED, OWNROWS };

struct pass {
    bool clearpicture;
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

void bandjob(int band, int, void* arg)
{
    const pass& p = *static_cast<const pass*>(arg);
    const bandplan& plan = frame.plan;
    const int32_t top = bandtop(plan, band);
    const int32_t bottom = bandbottom(plan, band, height);
    const size_t w = static_cast<size_t>(width);
    const size_t rows = static_cast<size_t>(bottom - top + 1);
    if (p.clearpicture)
        std::memset(chunkybuf1 + size_t(top) * w, 0, rows * w);

    const int32_t dtop = top > TOPROWS ? top : TOPROWS;
    const int32_t last = height - BOTTOMROWS - 1;
    const int32_t dbottom = bottom < last ? bottom : last;
    drawtarget tg{chunkybuf1, zbuf, width, 0};
    if (p.tris && p.depth == OWNROWS) {
        tg.z = banddepth;
        tg.ztop = top;
    } else if (p.tris && p.depth == ZBUF_CLEARED) {
        std::memset(zbuf + size_t(top) * w, 0, rows * w * sizeof(uint16_t));
    }
    if (dtop > dbottom)
        return;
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
    pass p{frame.clearpicture, frame.zbufused ? ZBUF : ZBUF_CLEARED, frame.tris, frame.dots};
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
    if (frame.tris || frame.dots || frame.clearpicture)
        runpass({frame.clearpicture, depth, frame.tris, frame.dots});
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
        runpass({false, ZBUF, tris, nullptr});
        return;
    }
    if (frame.tris || frame.dots)
        flush();
    frame.tris = tris;
}

void drawdotsof(bandfn dots)
{
    if (!frame.open) {
        runpass({false, ZBUF, nullptr, dots});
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
    if (!frame.open) {
        runpass({false, ZBUF, tris, nullptr});
        return;
    }
    if (frame.tris || frame.dots)
        flush();
    frame.tris = tris;
    flush();
}
