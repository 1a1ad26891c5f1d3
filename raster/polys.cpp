// polys.cpp - the polygon walk of each polygon mode: cull, fan, set up once, draw by bands.
//
// A frame's polygons are walked in file order in a few chunks side by side; each chunk sets
// up its triangles into records and sorts them into the bands of rows they reach. Then every
// band draws its rows of the records, chunk after chunk, in the order of the walk, so each
// pixel sees the same depth tests in the same order as when the polygons are drawn one
// after the other. Records live in fixed pools; a frame with more triangles than fit is
// drawn in several batches, each one whole before the next.
#include "raster/polys.h"

#include <algorithm>
#include <atomic>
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
#include "raster/framedraw.h"
#include "raster/fixed.h"
#include "raster/tridraw.h"
#include "raster/triblock.h"
#include "raster/trisetup.h"

namespace {

constexpr int MAXCHUNKS = 64;
constexpr size_t POOLBYTES = size_t(8) << 20;         // triangle records of one batch
constexpr size_t BINSLOTS = size_t(4) << 20;          // band entries of one batch
constexpr size_t MAXRECORDS = POOLBYTES / sizeof(trirecord<1>);
constexpr int32_t MAXBLOCKS = 65536 / LANES;          // band lists hold 16-bit record numbers
constexpr int32_t POINTS = 65536;                     // point indices are 16-bit words
constexpr int32_t USEDWORDS = POINTS / 64;
// Below this many words of polygon list a frame is set up as one chunk.
constexpr int64_t WORDSPERCHUNK = 2048;

alignas(64) unsigned char recordpool[POOLBYTES];
uint16_t recpool[MAXRECORDS];                         // the record numbers that have rows
uint32_t rowpool[MAXRECORDS];                         // ... their first | last << 16
uint32_t colpool[MAXRECORDS];                         // ... the columns they reach: from | to << 16
uint16_t binpool[BINSLOTS];
float lit[POINTS];                                    // gouraud: each point's light this frame
uint64_t usedpool[MAXCHUNKS][USEDWORDS];              // gouraud: points of drawn polygons

// One chunk of the walk: from polygon `start` (its fan from triangle `startk` on) to the
// first polygon that starts at or after `end`.
struct chunk {
    int64_t start = 0;
    int32_t startk = 1;
    int64_t end = 0;

    int64_t stop = 0;             // where the walk stopped: the next polygon, or the one to resume
    int32_t stopk = 1;            // ... and its fan triangle, when the chunk ran out of room
    bool broke = false;           // a polygon ran past the end of the list: the walk ends there
    bool full = false;

    unsigned char* records = nullptr;   // trirecord<NA>, eight for each batch set up
    int32_t blockcap = 0;               // batches of eight it has room for
    int32_t nblocks = 0;
    uint16_t* recs = nullptr;     // record numbers of the triangles with rows, in walk order
    uint32_t* rows = nullptr;
    uint32_t* cols = nullptr;
    int32_t n = 0;
    uint16_t* bins = nullptr;
    int64_t bincap = 0;
    int64_t entries = 0;          // band entries the records take
    int32_t binoff[MAXBANDS + 1];
    int32_t cursor[MAXBANDS];
    int32_t from[MAXBANDS];       // the columns the records of each band may draw
    int32_t to[MAXBANDS];
};
chunk chunks[MAXCHUNKS];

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
    explicit zlightmode(int) {}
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
    explicit lightsourcedmode(int) {}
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
    explicit gouraudmode(int c) : used(usedpool[c]) {}
    void polygon(const uint32_t* idx, int32_t n)
    {
        for (int32_t k = 0; k < n; k++)
            used[idx[k] >> 6] |= uint64_t(1) << (idx[k] & 63);
    }
    void vertex(float* a, uint32_t p) const { a[0] = lit[p]; }
    uint32_t colour() const { return 0; }
};

// u and v are x and y of a per-point vector: the rotated normal, or the model-space point.
const float* uvsource = nullptr;
struct texturemode {
    static constexpr int NA = 3;
    static constexpr trikind kind = KIND_TEXTURE;
    static constexpr bool FACELIT = false;
    const float* source = uvsource;
    explicit texturemode(int) {}
    void polygon(const uint32_t*, int32_t) {}
    void vertex(float* a, uint32_t p) const
    {
        a[0] = source[3 * p];
        a[LANES] = source[3 * p + 1];
    }
    uint32_t colour() const { return 0; }
};

// ---------------------------------------------------------------- set-up

struct framestate {
    int64_t words;
    int32_t points;
    int32_t height;
    bandplan plan;
    int chunks;
};
framestate frame;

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
template <class Mode> bool flushbatch(chunk& ch, batch<Mode::NA>& b, setup8fn<Mode::NA> setup)
{
    constexpr int NA = Mode::NA;
    if (b.n == 0)
        return true;
    if (ch.nblocks >= ch.blockcap)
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
    trirecord<NA>* recs = reinterpret_cast<trirecord<NA>*>(ch.records) + size_t(ch.nblocks) * LANES;
    trireach reach;
    const unsigned drawn = setup(b.v, b.n, width, frame.height, recs, reach);
    const int32_t shift = frame.plan.shift;
    int64_t spread = 0;
    for (unsigned m = drawn; m; m &= m - 1) {
        const int l = __builtin_ctz(m);
        spread += ((reach.rows[l] >> 16) >> shift) - ((reach.rows[l] & 0xFFFF) >> shift) + 1;
    }
    if (ch.entries + spread > ch.bincap)
        return false;
    for (unsigned m = drawn; m; m &= m - 1) {
        const int l = __builtin_ctz(m);
        ch.recs[ch.n] = static_cast<uint16_t>(ch.nblocks * LANES + l);
        ch.rows[ch.n] = reach.rows[l];
        ch.cols[ch.n] = reach.cols[l];
        ch.n++;
    }
    ch.entries += spread;
    ch.nblocks++;
    b.n = 0;
    return true;
}

// Walks the chunk's polygons as the whole list would be walked.
template <class Mode> void walkchunk(chunk& ch, Mode& mode)
{
    constexpr int NA = Mode::NA;
    const setup8fn<NA> setup = setup8<NA>();
    batch<NA> b{};
    const int64_t words = frame.words;
    int64_t i = ch.start;
    int32_t k0 = ch.startk;
    while (i < words) {
        if (i >= ch.end && k0 == 1)
            break;
        const int32_t n = pols[i];
        if (i + n >= words) {
            ch.broke = true;            // its indices would run past the list
            break;
        }
        const uint32_t* idx = pols + i + 1;
        const int64_t next = i + int64_t(n) + 2;
        if (n < 3 || !indicesinside(idx, n, frame.points) || culled(idx)) {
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
            if (++b.n == LANES && !flushbatch<Mode>(ch, b, setup)) {
                ch.full = true;
                ch.stop = b.at[0];
                ch.stopk = b.k[0];
                return;
            }
        }
        i = next;
        k0 = 1;
    }
    if (!flushbatch<Mode>(ch, b, setup)) {
        ch.full = true;
        ch.broke = false;
        ch.stop = b.at[0];
        ch.stopk = b.k[0];
        return;
    }
    ch.stop = i;
}

// Each record goes into the list of every band it reaches, in record order; each band
// notes the columns its records may draw.
void binchunk(chunk& ch)
{
    const int32_t bands = frame.plan.count;
    const int32_t shift = frame.plan.shift;
    for (int32_t b = 0; b < bands; b++) {
        ch.binoff[b] = 0;
        ch.from[b] = INT32_MAX;
        ch.to[b] = 0;
    }
    ch.binoff[bands] = 0;
    for (int32_t r = 0; r < ch.n; r++) {
        const int32_t fb = static_cast<int32_t>(ch.rows[r] & 0xFFFF) >> shift;
        const int32_t lb = static_cast<int32_t>(ch.rows[r] >> 16) >> shift;
        const int32_t from = static_cast<int32_t>(ch.cols[r] & 0xFFFF);
        const int32_t to = static_cast<int32_t>(ch.cols[r] >> 16);
        for (int32_t b = fb; b <= lb; b++) {
            ch.binoff[b + 1]++;
            ch.from[b] = std::min(ch.from[b], from);
            ch.to[b] = std::max(ch.to[b], to);
        }
    }
    if (bands <= 1)
        return;
    for (int32_t b = 0; b < bands; b++) {
        ch.binoff[b + 1] += ch.binoff[b];
        ch.cursor[b] = ch.binoff[b];
    }
    for (int32_t r = 0; r < ch.n; r++) {
        const int32_t fb = static_cast<int32_t>(ch.rows[r] & 0xFFFF) >> shift;
        const int32_t lb = static_cast<int32_t>(ch.rows[r] >> 16) >> shift;
        for (int32_t b = fb; b <= lb; b++)
            ch.bins[ch.cursor[b]++] = ch.recs[r];
    }
}

template <class Mode> void setupjob(int part, int, void*)
{
    chunk& ch = chunks[part];
    ch.broke = ch.full = false;
    ch.n = 0;
    ch.nblocks = 0;
    ch.entries = 0;
    ch.stopk = 1;
    if (Mode::kind == KIND_GOURAUD)
        std::memset(usedpool[part], 0, sizeof usedpool[part]);
    Mode mode(part);
    walkchunk(ch, mode);
    binchunk(ch);
}

// Room for `count` chunks, shared evenly.
template <class Mode> void sharepools(int count)
{
    const size_t size = sizeof(trirecord<Mode::NA>) * LANES;
    size_t blockcap = POOLBYTES / size / size_t(count);
    if (blockcap > size_t(MAXBLOCKS))
        blockcap = MAXBLOCKS;
    const size_t bincap = BINSLOTS / size_t(count);
    for (int c = 0; c < count; c++) {
        chunks[c].records = recordpool + size_t(c) * blockcap * size;
        chunks[c].blockcap = static_cast<int32_t>(blockcap);
        chunks[c].recs = recpool + size_t(c) * blockcap * LANES;
        chunks[c].rows = rowpool + size_t(c) * blockcap * LANES;
        chunks[c].cols = colpool + size_t(c) * blockcap * LANES;
        chunks[c].bins = binpool + size_t(c) * bincap;
        chunks[c].bincap = static_cast<int64_t>(bincap);
    }
}

// ---------------------------------------------------------------- drawing

// What the pass draws of the last set-up: its first `kept` chunks.
struct drawjob {
    tridrawfn draw;
    int kept;
    const uint8_t* texture;
} job;

void drawband(int band, int32_t top, int32_t bottom, const drawtarget& tg, bool freshdepth)
{
    if (freshdepth) {
        int32_t from = INT32_MAX, to = 0;
        for (int c = 0; c < job.kept; c++) {
            from = std::min(from, chunks[c].from[band]);
            to = std::max(to, chunks[c].to[band]);
        }
        const size_t w = static_cast<size_t>(tg.width);
        for (int32_t y = top; y <= bottom && from < to; y++)
            std::memset(tg.z + size_t(y - tg.ztop) * w + from, 0, size_t(to - from) * sizeof(uint16_t));
    }
    trilist lists[MAXCHUNKS];
    for (int c = 0; c < job.kept; c++) {
        const chunk& ch = chunks[c];
        if (frame.plan.count <= 1)
            lists[c] = {ch.records, ch.recs, ch.n};
        else
            lists[c] = {ch.records, ch.bins + ch.binoff[band], ch.binoff[band + 1] - ch.binoff[band]};
    }
    job.draw(lists, job.kept, top, bottom, tg, job.texture);
}

// lwofis gets the light of every point a drawn polygon of the kept chunks uses.
void marklit(int kept)
{
    const int32_t points = frame.points < POINTS ? frame.points : POINTS;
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
int layout(int64_t from, int32_t fromk)
{
    int count = 0;
    int64_t start = from;
    int32_t startk = fromk;
    for (int c = 1; c <= bounds.count; c++) {
        if (c < bounds.count && bounds.at[c] <= from)
            continue;
        chunks[count].start = start;
        chunks[count].startk = startk;
        chunks[count].end = bounds.at[c];
        count++;
        start = bounds.at[c];
        startk = 1;
    }
    return count;
}

int chunkcount(int threads)
{
    if (threads <= 1)
        return 1;
    const int64_t bywords = frame.words / WORDSPERCHUNK + 1;
    int64_t c = int64_t(threads) * 2;
    if (c > bywords)
        c = bywords;
    return static_cast<int>(c > MAXCHUNKS ? MAXCHUNKS : c);
}

// The frame's polygons through the set-up and, when there is a picture to draw into, the
// bands. Without one the walk still runs where it leaves something behind (the lights of
// the points that drawn polygons use).
template <class Mode> void drawframe(const uint8_t* texture, bool raster)
{
    flushtris();                    // the records of a waiting pass are about to be replaced
    const int threads = platform_threads();
    frame.words = wordcount();
    frame.points = pointcount();
    frame.height = height;
    frame.plan = passplan();
    frame.chunks = chunkcount(threads);

    if (bounds.list != pols || bounds.words != frame.words || bounds.count != frame.chunks)
        findbounds(0, frame.chunks);
    int count = layout(0, 1);
    sharepools<Mode>(count);

    for (;;) {
        platform_parallel(count, setupjob<Mode>, nullptr);

        // The chunks to draw: up to the first that ran out of room, ended the list, or did
        // not end where the next one begins.
        bool more = false, rebound = false;
        int kept = 0;
        for (int c = 0; c < count; c++) {
            kept = c + 1;
            const chunk& ch = chunks[c];
            if (ch.full) {
                more = true;
                break;
            }
            if (ch.broke)
                break;
            if (c + 1 < count && ch.stop != chunks[c + 1].start) {
                more = rebound = true;
                break;
            }
        }
        if (Mode::kind == KIND_GOURAUD)
            marklit(kept);
        if (raster) {
            job = {tridrawer(Mode::kind), kept, texture};
            if (more)
                drawtrisnow(drawband);
            else
                drawtris(drawband);
        }
        if (!more)
            break;

        const chunk& last = chunks[kept - 1];
        const int64_t from = last.stop;
        const int32_t fromk = last.full ? last.stopk : 1;
        if (rebound)
            findbounds(from, frame.chunks);
        count = layout(from, fromk);
        sharepools<Mode>(count);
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
    uvsource = source;
    drawframe<texturemode>(envmapbuf, true);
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
    drawframe<lightsourcedmode>(nullptr, true);
}

void drawpolys_gouraud()
{
    if (!lwofis || !lwonormals3 || !listready())
        return;
    // A point already lit (not -1.0) keeps its light, as the walk would have found it.
    vertexlights(lwonormals3, lwofis, lit, pointcount() < POINTS ? pointcount() : POINTS);
    drawframe<gouraudmode>(nullptr, canraster());
}

void drawpolys_zlight()
{
    if (!listready() || !canraster())
        return;
    drawframe<zlightmode>(nullptr, true);
}
