// framedraw.h - a frame's drawing: the drawers hand their jobs over, and the frame draws them
// in one sweep over bands of rows.
//
// Between openframe and closeframe the polygon drawers and the dot renderers only set their
// records up (chunks.h) and hand each batch over as a job; closeframe draws them: band after
// band, side by side on the worker threads, each band's picture rows cleared first when
// clearpicture is set, then its triangles against depth rows of its own that start at 0,
// then its dots. A band's rows thus stay in the core's cache from the clear to the last dot.
// The depth buffer zbuf is left alone, unless a frame has more triangles than one pool
// holds: then the batches before the last are drawn at once, each in a sweep of its own, and
// against zbuf, cleared band by band by the first of them, as the drawers use it outside a
// frame.
#pragma once

#include <cstdint>

#include "raster/bands.h"
#include "raster/chunks.h"
#include "raster/tridraw.h"
#include "raster/trisetup.h"

// The kinds of job, in the order a band draws them.
enum jobkind { TRIANGLES, DOTS, JOBKINDS };

struct drawjob;
// A job's part of one band: its records that reach band `band`, on the band's drawable rows
// top..bottom, into tg. It writes nothing but those rows of tg.
using bandfn = void (*)(const drawjob& job, int band, int32_t top, int32_t bottom, const drawtarget& tg);

// What a drawer hands over: how a band draws the job, its records (chunks 0 .. kept - 1 of
// the pool, sorted into framebands()), and for triangles the drawer of their kind with the
// texture it reads.
struct drawjob {
    bandfn draw;
    const pool* records;
    int kept;
    tridrawfn tris;
    const uint8_t* texture;
};

void openframe(bool clearpicture);
void closeframe();

// The bands the frame is cut into, which a job's records are sorted into.
const bandplan& framebands();

// The pool of a kind of job, to set new records up in: the only way to one. A job of that
// kind still waiting for its sweep is drawn first, as its records are about to be replaced.
pool& takepool(jobkind kind);

// A job whose records takepool's pool holds. Inside a frame it is drawn at closeframe, or
// before: when its pool is taken again, or when a job follows that a band would have to draw
// before it. Outside a frame it is drawn at once, against zbuf.
void handover(jobkind kind, const drawjob& job);
