// framedraw.cpp - the sweep over the bands: clear, depth rows, triangles, dots.
#include "raster/framedraw.h"

#include <array>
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

// One sweep over the bands: what each band does, and the jobs it draws (null: none).
struct sweep {
    bool clearpicture;
    bool ownpicture;              // cleared picture drawn in the band's own rows, then streamed
    depthuse depth;
    std::array<const drawjob*, JOBKINDS> jobs;
};

struct framestate {
    bool open = false;
    bool clearpicture = false;     // still to be done, in the next sweep
    bool zbufused = false;         // a sweep of this frame has drawn triangles against zbuf
    drawjob waiting[JOBKINDS] = {};   // the jobs handed over and not drawn yet (draw null: none)
    bandplan plan{0, 0};
} frame;

// Each kind's records, reached through takepool alone.
pool pools[JOBKINDS];

bool waiting(jobkind kind)
{
    return frame.waiting[kind].draw != nullptr;
}

void drawjobs(const sweep& s, int band, int32_t dtop, int32_t dbottom, drawtarget& tg, int32_t top);

// The band drawn in its own picture rows, which start cleared; then every row of it is
// streamed into the picture (the rows that are never drawn as zeros).
void ownpictureband(const sweep& s, int band, int32_t top, int32_t bottom, int32_t dtop, int32_t dbottom)
{
    const size_t w = static_cast<size_t>(width);
    if (dtop <= dbottom && (s.jobs[TRIANGLES] || s.jobs[DOTS])) {
        drawtarget tg{bandpicture, zbuf, width, 0, dtop};
        std::memset(bandpicture, 0, size_t(dbottom - dtop + 1) * w);
        drawjobs(s, band, dtop, dbottom, tg, top);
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

void drawband(int band, int, void* arg)
{
    const sweep& s = *static_cast<const sweep*>(arg);
    const bandplan& plan = frame.plan;
    const int32_t top = bandtop(plan, band);
    const int32_t bottom = bandbottom(plan, band, height);
    const size_t w = static_cast<size_t>(width);
    const size_t rows = static_cast<size_t>(bottom - top + 1);
    const int32_t dtop = top > TOPROWS ? top : TOPROWS;
    const int32_t last = height - BOTTOMROWS - 1;
    const int32_t dbottom = bottom < last ? bottom : last;
    drawtarget tg{chunkybuf1, zbuf, width, 0};
    if (s.ownpicture) {
        ownpictureband(s, band, top, bottom, dtop, dbottom);
        return;
    }
    if (s.clearpicture)
        std::memset(chunkybuf1 + size_t(top) * w, 0, rows * w);

    if (dtop <= dbottom)
        drawjobs(s, band, dtop, dbottom, tg, top);
}

// The triangles against the band's depth rows, then the dots. The band's own depth rows are
// cleared only in the columns its triangles can reach: no other column is looked at.
void drawjobs(const sweep& s, int band, int32_t dtop, int32_t dbottom, drawtarget& tg, int32_t top)
{
    const size_t w = static_cast<size_t>(width);
    const int32_t bottom = bandbottom(frame.plan, band, height);
    const drawjob* triangles = s.jobs[TRIANGLES];
    const drawjob* dotjob = s.jobs[DOTS];
    if (triangles && s.depth == OWNROWS) {
        tg.z = banddepth;
        tg.ztop = top;
        int32_t from, to;
        bandcolumns(*triangles->records, triangles->kept, band, from, to);
        for (int32_t y = dtop; y <= dbottom && from < to; y++)
            std::memset(tg.z + size_t(y - tg.ztop) * w + from, 0, size_t(to - from) * sizeof(uint16_t));
    } else if (triangles && s.depth == ZBUF_CLEARED) {
        std::memset(zbuf + size_t(top) * w, 0, size_t(bottom - top + 1) * w * sizeof(uint16_t));
    }
    if (triangles)
        triangles->draw(*triangles, band, dtop, dbottom, tg);
    if (dotjob)
        dotjob->draw(*dotjob, band, dtop, dbottom, tg);
}

// Triangles are drawn only where there is a depth buffer, as the fillers do.
void runsweep(sweep s)
{
    if (!chunkybuf1 || width <= 0 || height <= 0 || frame.plan.count <= 0)
        return;
    if (!zbuf)
        s.jobs[TRIANGLES] = nullptr;
    platform_parallel(frame.plan.count, drawband, &s);
}

// The jobs waiting, as a sweep draws them.
std::array<const drawjob*, JOBKINDS> waitingjobs()
{
    return {waiting(TRIANGLES) ? &frame.waiting[TRIANGLES] : nullptr, waiting(DOTS) ? &frame.waiting[DOTS] : nullptr};
}

// The jobs waiting, drawn now against zbuf so that what follows can still be tested against it.
void drawwaiting()
{
    runsweep({frame.clearpicture, false, frame.zbufused ? ZBUF : ZBUF_CLEARED, waitingjobs()});
    if (waiting(TRIANGLES))
        frame.zbufused = true;
    frame.clearpicture = false;
    frame.waiting[TRIANGLES] = frame.waiting[DOTS] = drawjob{};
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
    const depthuse depth = frame.zbufused ? ZBUF : fits ? OWNROWS : ZBUF_CLEARED;
    const bool stream = frame.clearpicture && fits && int64_t(width) * height >= STREAMBYTES;
    if (waiting(TRIANGLES) || waiting(DOTS) || frame.clearpicture)
        runsweep({frame.clearpicture, stream, depth, waitingjobs()});
    frame = framestate{};
}

const bandplan& framebands()
{
    if (!frame.open)
        frame.plan = planbands(width, height, platform_threads());
    return frame.plan;
}

pool& takepool(jobkind kind)
{
    if (frame.open && waiting(kind))
        drawwaiting();
    return pools[kind];
}

void handover(jobkind kind, const drawjob& job)
{
    if (!frame.open) {
        sweep s{false, false, ZBUF, {}};
        s.jobs[kind] = &job;
        runsweep(s);
        return;
    }
    // A band draws its triangles before its dots: a job is drawn after every job before it.
    if (waiting(DOTS) || waiting(kind))
        drawwaiting();
    frame.waiting[kind] = job;
}
