// polys.cpp - the polygon walk of each polygon mode: cull, fan, set up once, draw by bands.
//
// A frame's polygons are walked in file order in a few chunks side by side; each chunk sets
// up its triangles into records and sorts them into the bands of rows they reach (chunks.h).
// Then every band draws its rows of the records, chunk after chunk, in the order of the
// walk, so each pixel sees the same depth tests in the same order as when the polygons are
// drawn one after the other. The records live in the frame's pool of triangles; a frame with
// more triangles than fit is drawn in several batches, each one whole before the next.
#include "raster/polys.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/commands.h"
#include "core/objreader.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/envmap.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "platform/platform.h"
#include "raster/bands.h"
#include "raster/chunks.h"
#include "raster/framedraw.h"
#include "raster/fixed.h"
#include "raster/tridraw.h"
#include "raster/triblock.h"
#include "raster/trisetup.h"

namespace {

constexpr int32_t POINTS = 65536;                     // point indices are 16-bit words
constexpr int32_t USEDWORDS = POINTS / 64;
// Below this many words of polygon list a frame is set up as one chunk.
constexpr int64_t WORDSPERCHUNK = 2048;

float lit[POINTS];                                    // gouraud: each point's light this frame
uint64_t usedpool[MAXCHUNKS][USEDWORDS];              // gouraud: points of drawn polygons

// One chunk's walk: from polygon `start` (its fan from triangle `startk` on) to the first
// polygon that starts at or after `end`.
struct walk {
    int64_t start = 0;
    int32_t startk = 1;
    int64_t end = 0;

    int64_t stop = 0;             // where the walk stopped: the next polygon, or the one to resume
    int32_t stopk = 1;            // ... and its fan triangle, when the chunk ran out of room
    bool broke = false;           // a polygon ran past the end of the list: the walk ends there
    bool full = false;
    int32_t blocks = 0;           // records set up, in blocks of eight
};

// What the set-up of one batch shares among the chunks: the list, the frame's bands, the
// pool the records go into and the chunks' walks.
struct walkjob {
    int64_t words;
    int32_t points;
    int32_t width, height;
    bandplan plan;
    pool* records;
    walk* walks;
    const float* uvsource;        // texture: what u and v come from
};

// Where the chunks of a polygon list begin: found once by walking the list, kept while the
// list stays the same, and checked every frame (a chunk's walk must end exactly where the
// next one begins).
struct boundcache {
    const uint32_t* list = nullptr;
    int64_t words = -1;
    int count = 0;
    int64_t at[MAXCHUNKS + 1];
} bounds;

int64_t wordcount()
{
    return pols && polssize > 0 ? polssize / 4 : 0;
}

// The first polygon start at or after each of count - 1 evenly spread words, from `from` on.
void findbounds(int64_t from, int count)
{
    const int64_t words = wordcount();
    bounds.list = pols;
    bounds.words = words;
    bounds.count = count;
    bounds.at[0] = from;
    int64_t i = from;
    for (int c = 1; c < count; c++) {
        const int64_t target = from + (words - from) * c / count;
        while (i < words && i < target) {
            const int64_t n = pols[i];
            if (i + n >= words) {
                i = words;
                break;
            }
            i += n + 2;
        }
        bounds.at[c] = i;
    }
    bounds.at[count] = words;
}

// The reader hands over only well-formed lists; this keeps a damaged one from leading a
// read outside the point arrays all the same.
inline bool indicesinside(const uint32_t* idx, int32_t n, int32_t points)
{
    if (n == 3)
        return std::max({idx[0], idx[1], idx[2]}) < uint32_t(points);
    for (int32_t k = 0; k < n; k++)
        if (idx[k] >= uint32_t(points))
            return false;
    return true;
}

// On the screen, whose rows grow downward, a > b means P0, P1, P2 run clockwise.
inline bool culled(const uint32_t* idx)
{
    if (doubleside != 0)
        return false;
    const float* p0 = lwopoints3 + 3 * idx[0];
    const float* p1 = lwopoints3 + 3 * idx[1];
    const float* p2 = lwopoints3 + 3 * idx[2];
    const float a = (p1[0] - p0[0]) * (p2[1] - p0[1]);
    const float b = (p1[1] - p0[1]) * (p2[0] - p0[0]);
    return a > b ? flipped == 1 : flipped == 0;
}

// ---------------------------------------------------------------- the modes

struct zlightmode {
    static constexpr int NA = 1;
    static constexpr trikind kind = KIND_DEPTH;
    static constexpr bool FACELIT = false;
    zlightmode(const walkjob&, int) {}
    void polygon(const uint32_t*, int32_t) {}
    void vertex(float*, uint32_t) const {}
    uint32_t colour() const { return 0; }
};

// One light for the whole polygon, from its first three points, whatever its other points
// do. A polygon of three points is its own triangle, whose vertices are those points in that
// order: its light is found with those of the batch, eight at a time; a larger polygon has
// its light found here, once for all its triangles.
constexpr uint32_t LIGHTLATER = 0x100;
struct lightsourcedmode {
    static constexpr int NA = 1;
    static constexpr trikind kind = KIND_FLAT;
    static constexpr bool FACELIT = true;
    uint32_t c = LIGHTLATER;
    lightsourcedmode(const walkjob&, int) {}
    void polygon(const uint32_t* idx, int32_t n)
    {
        if (n == 3) {
            c = LIGHTLATER;
            return;
        }
        const float l = facelight(lwopoints3 + 3 * idx[0], lwopoints3 + 3 * idx[1], lwopoints3 + 3 * idx[2]);
        c = static_cast<uint8_t>(ftoi_sat(l));
    }
    void vertex(float*, uint32_t) const {}
    uint32_t colour() const { return c; }
};

// Each point's light was found before the walk; the walk notes which points drawn polygons
// use, and only those get it in lwofis afterwards.
struct gouraudmode {
    static constexpr int NA = 2;
    static constexpr trikind kind = KIND_GOURAUD;
    static constexpr bool FACELIT = false;
    uint64_t* used;
    gouraudmode(const walkjob&, int part) : used(usedpool[part]) {}
    void polygon(const uint32_t* idx, int32_t n)
    {
        for (int32_t k = 0; k < n; k++)
            used[idx[k] >> 6] |= uint64_t(1) << (idx[k] & 63);
    }
    void vertex(float* a, uint32_t p) const { a[0] = lit[p]; }
    uint32_t colour() const { return 0; }
};

// u and v are x and y of a per-point vector: the rotated normal, or the model-space point.
struct texturemode {
    static constexpr int NA = 3;
    static constexpr trikind kind = KIND_TEXTURE;
    static constexpr bool FACELIT = false;
    const float* source;
    texturemode(const walkjob& job, int) : source(job.uvsource) {}
    void polygon(const uint32_t*, int32_t) {}
    void vertex(float* a, uint32_t p) const
    {
        a[0] = source[3 * p];
        a[LANES] = source[3 * p + 1];
    }
    uint32_t colour() const { return 0; }
};

// ---------------------------------------------------------------- set-up

// Triangles waiting for their set-up, and where each came from (its polygon and the fan
// triangle), to resume there should the chunk run out of room.
template <int NA> struct batch {
    triverts<NA> v;
    int64_t at[LANES];
    int32_t k[LANES];
    int n = 0;
};

// Vertex j of lane l of the batch: the projected point, then the mode's attributes (which
// lie LANES floats apart, one attribute after the other).
template <class Mode>
inline void putvert(batch<Mode::NA>& b, int j, uint32_t p, const Mode& mode)
{
    const int l = b.n;
    const float* q = lwopoints3 + 3 * p;
    b.v.x[j][l] = q[0];
    b.v.y[j][l] = q[1];
    b.v.a[j][0][l] = q[2];
    if (Mode::NA > 1)
        mode.vertex(&b.v.a[j][Mode::NA > 1 ? 1 : 0][l], p);
}

// The batch's triangles set up into the chunk's next block; false when the chunk has no
// room left for them (the block, or the band entries they would take).
template <class Mode>
bool flushbatch(chunk& ch, walk& w, batch<Mode::NA>& b, setup8fn<Mode::NA> setup, const walkjob& job)
{
    constexpr int NA = Mode::NA;
    if (b.n == 0)
        return true;
    if (w.blocks >= ch.slots / LANES)
        return false;
    if (Mode::FACELIT) {
        const float* const v[3][3] = {{b.v.x[0], b.v.y[0], b.v.a[0][0]},
                                      {b.v.x[1], b.v.y[1], b.v.a[1][0]},
                                      {b.v.x[2], b.v.y[2], b.v.a[2][0]}};
        float lights[LANES];
        facelights(v, b.n, lights);
        for (int l = 0; l < b.n; l++)
            if (b.v.colour[l] == LIGHTLATER)
                b.v.colour[l] = static_cast<uint8_t>(ftoi_sat(lights[l]));
    }
    trirecord<NA>* recs = reinterpret_cast<trirecord<NA>*>(ch.records) + size_t(w.blocks) * LANES;
    trireach reach;
    const unsigned drawn = setup(b.v, b.n, job.width, job.height, recs, reach);
    uint32_t range[LANES];
    int64_t spread = 0;
    for (unsigned m = drawn; m; m &= m - 1) {
        const int l = __builtin_ctz(m);
        range[l] = bandrange(static_cast<int32_t>(reach.rows[l] & 0xFFFF), static_cast<int32_t>(reach.rows[l] >> 16),
                             job.plan.shift);
        spread += bandspread(range[l]);
    }
    if (!roomfor(ch, spread))
        return false;
    for (unsigned m = drawn; m; m &= m - 1) {
        const int l = __builtin_ctz(m);
        adddrawn(ch, static_cast<recno>(w.blocks * LANES + l), range[l], reach.cols[l]);
    }
    w.blocks++;
    b.n = 0;
    return true;
}

// Walks the chunk's polygons as the whole list would be walked.
template <class Mode> void walkchunk(chunk& ch, walk& w, Mode& mode, const walkjob& job)
{
    constexpr int NA = Mode::NA;
    const setup8fn<NA> setup = setup8<NA>();
    batch<NA> b{};
    const int64_t words = job.words, end = w.end;
    const int32_t points = job.points;
    int64_t i = w.start;
    int32_t k0 = w.startk;
    while (i < words) {
        if (i >= end && k0 == 1)
            break;
        const int32_t n = pols[i];
        if (i + n >= words) {
            w.broke = true;             // its indices would run past the list
            break;
        }
        const uint32_t* idx = pols + i + 1;
        const int64_t next = i + int64_t(n) + 2;
        if (n < 3 || !indicesinside(idx, n, points) || culled(idx)) {
            i = next;
            k0 = 1;
            continue;
        }
        mode.polygon(idx, n);
        const uint32_t colour = mode.colour();
        for (int32_t k = k0; k + 1 < n; k++) {
            putvert(b, 0, idx[0], mode);
            putvert(b, 1, idx[k], mode);
            putvert(b, 2, idx[k + 1], mode);
            b.v.colour[b.n] = colour;
            b.at[b.n] = i;
            b.k[b.n] = k;
            if (++b.n == LANES && !flushbatch<Mode>(ch, w, b, setup, job)) {
                w.full = true;
                w.stop = b.at[0];
                w.stopk = b.k[0];
                return;
            }
        }
        i = next;
        k0 = 1;
    }
    if (!flushbatch<Mode>(ch, w, b, setup, job)) {
        w.full = true;
        w.broke = false;
        w.stop = b.at[0];
        w.stopk = b.k[0];
        return;
    }
    w.stop = i;
}

template <class Mode> void setupchunk(int part, int, void* arg)
{
    const walkjob& job = *static_cast<const walkjob*>(arg);
    chunk& ch = job.records->chunks[part];
    walk& w = job.walks[part];
    w.broke = w.full = false;
    w.blocks = 0;
    w.stopk = 1;
    startchunk(ch);
    if (Mode::kind == KIND_GOURAUD)
        std::memset(usedpool[part], 0, sizeof usedpool[part]);
    Mode mode(job, part);
    walkchunk(ch, w, mode, job);
    sortintobands(ch, job.plan.count, true);
}

// ---------------------------------------------------------------- drawing

// A band's part of a job: its records of every kept chunk, in chunk order.
void drawband(const drawjob& job, int band, int32_t top, int32_t bottom, const drawtarget& tg)
{
    recordlist lists[MAXCHUNKS];
    for (int c = 0; c < job.kept; c++)
        lists[c] = bandrecords(job.records->chunks[c], band);
    job.tris(lists, job.kept, top, bottom, tg, job.texture);
}

// lwofis gets the light of every point a drawn polygon of the kept chunks uses.
void marklit(int kept, int32_t pointsnow)
{
    const int32_t points = pointsnow < POINTS ? pointsnow : POINTS;
    for (int32_t w = 0; w < USEDWORDS && w * 64 < points; w++) {
        uint64_t m = 0;
        for (int c = 0; c < kept; c++)
            m |= usedpool[c][w];
        while (m) {
            const int bit = __builtin_ctzll(m);
            m &= m - 1;
            lwofis[w * 64 + bit] = lit[w * 64 + bit];
        }
    }
}

// Lays the chunks of the walk from polygon `from` (fan triangle fromk) on over the bounds
// that lie past it.
int layout(walk* walks, int64_t from, int32_t fromk)
{
    int count = 0;
    int64_t start = from;
    int32_t startk = fromk;
    for (int c = 1; c <= bounds.count; c++) {
        if (c < bounds.count && bounds.at[c] <= from)
            continue;
        walks[count].start = start;
        walks[count].startk = startk;
        walks[count].end = bounds.at[c];
        count++;
        start = bounds.at[c];
        startk = 1;
    }
    return count;
}

int chunkcount(int threads, int64_t words)
{
    if (threads <= 1)
        return 1;
    const int64_t bywords = words / WORDSPERCHUNK + 1;
    int64_t c = int64_t(threads) * 2;
    if (c > bywords)
        c = bywords;
    return static_cast<int>(c > MAXCHUNKS ? MAXCHUNKS : c);
}

// The chunks to draw of a batch: up to the first that ran out of room, ended the list, or
// did not end where the next one begins (then the bounds are found again: rebound).
int keptchunks(const walk* walks, int count, bool& more, bool& rebound)
{
    more = rebound = false;
    int kept = 0;
    for (int c = 0; c < count; c++) {
        kept = c + 1;
        if (walks[c].full) {
            more = true;
            break;
        }
        if (walks[c].broke)
            break;
        if (c + 1 < count && walks[c].stop != walks[c + 1].start) {
            more = rebound = true;
            break;
        }
    }
    return kept;
}

// The frame's polygons through the set-up and, when there is a picture to draw into, the
// bands. Without one the walk still runs where it leaves something behind (the lights of
// the points that drawn polygons use).
template <class Mode> void drawframe(const float* uvsource, const uint8_t* texture, bool raster)
{
    walk walks[MAXCHUNKS];
    walkjob job{wordcount(), pointcount(), width, height, framebands(), nullptr, walks, uvsource};
    const int chunks = chunkcount(platform_threads(), job.words);
    if (bounds.list != pols || bounds.words != job.words || bounds.count != chunks)
        findbounds(0, chunks);
    int64_t from = 0;
    int32_t fromk = 1;
    for (;;) {
        pool& records = takepool(TRIANGLES);
        const int count = layout(walks, from, fromk);
        sharepool(records, count, sizeof(trirecord<Mode::NA>), LANES);
        job.records = &records;
        platform_parallel(count, setupchunk<Mode>, &job);

        bool more, rebound;
        const int kept = keptchunks(walks, count, more, rebound);
        if (Mode::kind == KIND_GOURAUD)
            marklit(kept, job.points);
        if (raster)
            handover(TRIANGLES, {drawband, &records, kept, tridrawer(Mode::kind), texture});
        if (!more)
            break;
        const walk& last = walks[kept - 1];
        from = last.stop;
        fromk = last.full ? last.stopk : 1;
        if (rebound)
            findbounds(from, chunks);
    }
}

// The polygon list and the projected points are there.
bool listready()
{
    return pols && lwopoints3 && wordcount() > 0;
}

bool canraster()
{
    return chunkybuf1 && zbuf && width > 0 && height > 0;
}

void drawtextured(const float* source)
{
    if (!source || !envmapbuf || !listready() || !canraster())
        return;
    drawframe<texturemode>(source, envmapbuf, true);
}

}  // namespace

void drawpolys_envmap()
{
    drawtextured(lwonormals3);
}

void drawpolys_texturemap()
{
    drawtextured(lwopoints2);
}

void drawpolys_lightsourced()
{
    if (!listready() || !canraster())
        return;
    drawframe<lightsourcedmode>(nullptr, nullptr, true);
}

void drawpolys_gouraud()
{
    if (!lwofis || !lwonormals3 || !listready())
        return;
    // A point already lit (not -1.0) keeps its light, as the walk would have found it.
    vertexlights(lwonormals3, lwofis, lit, pointcount() < POINTS ? pointcount() : POINTS);
    drawframe<gouraudmode>(nullptr, nullptr, canraster());
}

void drawpolys_zlight()
{
    if (!listready() || !canraster())
        return;
    drawframe<zlightmode>(nullptr, nullptr, true);
}
