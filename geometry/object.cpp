// object.cpp - the object arrays and their one-time preparation.
#include "geometry/object.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/polsrecord.h"
#include "geometry/pointparts.h"
#include "geometry/transform.h"

float* lwopoints2 = nullptr;
float* lwopoints3 = nullptr;
float* lwonormals2 = nullptr;
float* lwonormals3 = nullptr;
float* lwofis = nullptr;
uint8_t* dot = nullptr;
float sintab[SINTABSIZE];
float objectsize[3] = {};

static constexpr float RADIUS = 110.0f;         // the farthest point after preparation
static constexpr float NORMALLENGTH = 123.0f;

void makesintab()
{
    for (int i = 0; i < SINTABSIZE; i++) {
        float t = static_cast<float>(i) * (1.0f / 4096.0f);
        sintab[i] = static_cast<float>(std::sin(6.283185307179586 * static_cast<double>(t)));
    }
}

// A cone of 255 at (R, R) falling to 0 at distance R.
void makedot()
{
    if (!dot)
        return;
    const int r = (1 << dotshift) - 1;
    for (int y = 0; y < DOTSIDE; y++) {
        for (int x = 0; x < DOTSIDE; x++) {
            double dx = x - r, dy = y - r;
            double d = std::sqrt(dx * dx + dy * dy);
            double v = 255.0 - d * 255.0 / r;
            dot[y * DOTSIDE + x] = v > 0.0 ? static_cast<uint8_t>(v) : 0;
        }
    }
}

void facenormal(const float* tri, float* out)
{
    facenormal(tri, tri + 3, tri + 6, out);
}

void facenormal(const float* p0, const float* p1, const float* p2, float* out)
{
    float a[3] = {p0[0] - p1[0], p0[1] - p1[1], p0[2] - p1[2]};
    float b[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    out[0] = a[2] * b[1] - a[1] * b[2];
    out[1] = a[0] * b[2] - a[2] * b[0];
    out[2] = a[1] * b[0] - a[0] * b[1];
}

// A zero vector has no direction to keep: it is left as it is rather than turned into NaNs.
void setlength(float* v, float length)
{
    float q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (q == 0.0f)
        return;
    float f = static_cast<float>(static_cast<double>(length) / std::sqrt(static_cast<double>(q)));
    v[0] *= f;
    v[1] *= f;
    v[2] *= f;
}

// ---------------------------------------------------------------- the points
//
// Each step over the points runs in ranges side by side (pointparts.h); a bound or a largest
// value found in ranges is then taken over the ranges in their order, with the comparison
// one walk over all the points makes, so every result is the one of that walk.

constexpr float INF = std::numeric_limits<float>::infinity();

struct box {
    float lo[3], hi[3];
};

// The bounding box as one walk from the first point finds it: a value replaces a bound only
// when it lies strictly beyond it (so NaN never does, and the first point's values stand
// if they are NaN). A later range starts from bounds that any value replaces.
static box boundingbox(int32_t n)
{
    box parts[MAXPOINTPARTS];
    const int count = pointparts(n);
    eachpart(n, count, [&](int part, int32_t from, int32_t to) {
        box b = {{INF, INF, INF}, {-INF, -INF, -INF}};
        if (part == 0)
            for (int c = 0; c < 3; c++)
                b.lo[c] = b.hi[c] = pnts[c];
        for (int32_t k = from; k < to; k++)
            for (int c = 0; c < 3; c++) {
                const float v = pnts[k * 3 + c];
                if (v < b.lo[c])
                    b.lo[c] = v;
                if (v > b.hi[c])
                    b.hi[c] = v;
            }
        parts[part] = b;
    });
    box all = parts[0];
    for (int p = 1; p < count; p++)
        for (int c = 0; c < 3; c++) {
            if (parts[p].lo[c] < all.lo[c])
                all.lo[c] = parts[p].lo[c];
            if (parts[p].hi[c] > all.hi[c])
                all.hi[c] = parts[p].hi[c];
        }
    return all;
}

// Moves the bounding-box centre to the origin and returns the largest squared distance from
// it.
static float centrepoints(int32_t n)
{
    const box b = boundingbox(n);
    float off[3];
    for (int c = 0; c < 3; c++) {
        off[c] = (b.lo[c] + b.hi[c]) * -0.5f;
        objectsize[c] = b.hi[c] - b.lo[c];
    }
    float r2[MAXPOINTPARTS];
    const int count = pointparts(n);
    eachpart(n, count, [&](int part, int32_t from, int32_t to) {
        float most = 0.0f;
        for (int32_t k = from; k < to; k++) {
            float* p = pnts + k * 3;
            for (int c = 0; c < 3; c++)
                p[c] += off[c];
            const float q = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
            if (q > most)
                most = q;
        }
        r2[part] = most;
    });
    float most = 0.0f;
    for (int p = 0; p < count; p++)
        if (r2[p] > most)
            most = r2[p];
    return most;
}

// Scales the farthest point to RADIUS and mirrors x, into pnts and lwopoints2; every normal
// starts at (1, 1, 1). When every point sits at the centre
// there is no scale to find: the object stays unscaled, mirrored all the same.
static void scalepoints(int32_t n, float r2)
{
    float s = 1.0f;
    if (r2 > 0.0f)
        s = static_cast<float>(static_cast<double>(RADIUS) / std::sqrt(static_cast<double>(r2)));
    overpoints(n, [&](int32_t from, int32_t to) {
        for (int32_t k = from; k < to; k++) {
            float* p = pnts + k * 3;
            float* q = lwopoints2 + k * 3;
            q[0] = p[0] = p[0] * -s;
            q[1] = p[1] = p[1] * s;
            q[2] = p[2] = p[2] * s;
            float* nrm = lwonormals2 + k * 3;
            nrm[0] = nrm[1] = nrm[2] = 1.0f;
        }
    });
}

// ---------------------------------------------------------------- the normals

// A record is used only when it has three points and names points that exist; anything
// else adds nothing.
static bool recordusable(uint32_t count, const uint32_t* idx, int32_t n)
{
    return count >= 3 && recpointsinside(idx, count, uint32_t(n));
}

static void facenormalof(const uint32_t* idx, float* f)
{
    facenormal(lwopoints2 + idx[0] * 3, lwopoints2 + idx[1] * 3, lwopoints2 + idx[2] * 3, f);
}

static void addnormal(uint32_t point, const float* f)
{
    float* nrm = lwonormals2 + size_t(point) * 3;
    nrm[0] += f[0];
    nrm[1] += f[1];
    nrm[2] += f[2];
}

// The records from word `from` on that start before `to`, in order: each(count, indices) for
// those that are used. Returns where the walk stopped (polsrecord.h).
template <class Each> static int64_t eachused(int64_t from, int64_t to, int64_t words, int32_t n, const Each& each)
{
    return eachrecord(pols, words, from, to, [&](int64_t, uint32_t count, const uint32_t* idx) {
        if (recordusable(count, idx, n))
            each(count, idx);
    });
}

// Every point collects the face normal of each record that lists it, in list order, onto
// the (1, 1, 1) it starts from.
static void sumnormals(int32_t n)
{
    const int64_t words = polswords();
    eachused(0, words, words, n, [&](uint32_t count, const uint32_t* idx) {
        float f[3];
        facenormalof(idx, f);
        for (uint32_t j = 0; j < count; j++)
            addnormal(idx[j], f);
    });
}

// The same sums from pieces of the list side by side (polsgrid.h cuts it). A point's sum
// must see the face normals in list order, so it is made by the first piece that lists the
// point, there and then, while every later piece keeps its normals for that point in a list
// of its own; those lists are added after, piece by piece. Where a piece does not end where
// the next begins (a grid that is not the list's), or a piece keeps more than its list holds
// (points shared all over the list), the sums are made again in one walk.
constexpr int PIECES = 64;
constexpr int32_t NOPIECE = 0xFF;
static_assert(PIECES < NOPIECE);

struct laternormal {
    uint32_t point;
    float f[3];
};

struct piecework {
    int count;
    int64_t words;
    int32_t n;
    int64_t start[PIECES + 1];
    int64_t end[PIECES];               // where each piece's walk ended
    uint8_t* first;                    // the first piece that lists each point
    laternormal* later;                // each piece's kept normals: its room, and how many
    int64_t room;
    int64_t kept[PIECES];
    bool overflow[PIECES];
};

// How many pieces, and where they start: whole cells of the grid, about as many words each.
static bool cutlist(piecework& w)
{
    if (!polsgridcurrent())
        return false;
    w.count = std::min<int>({platform_threads(), PIECES, polsgrid->cells});
    if (w.count < 2)
        return false;
    for (int c = 0; c <= w.count; c++)
        w.start[c] = polsgrid->at[int64_t(polsgrid->cells) * c / w.count];
    return true;
}

static void markfirst(int piece, int, void* arg)
{
    piecework& w = *static_cast<piecework*>(arg);
    const uint8_t p = static_cast<uint8_t>(piece);
    w.end[piece] = eachused(w.start[piece], w.start[piece + 1], w.words, w.n, [&](uint32_t count, const uint32_t* idx) {
        for (uint32_t j = 0; j < count; j++) {
            std::atomic_ref<uint8_t> first(w.first[idx[j]]);
            uint8_t seen = first.load(std::memory_order_relaxed);
            while (seen > p && !first.compare_exchange_weak(seen, p, std::memory_order_relaxed))
                ;
        }
    });
}

static void sumpiece(int piece, int, void* arg)
{
    piecework& w = *static_cast<piecework*>(arg);
    laternormal* later = w.later + w.room * piece;
    int64_t kept = 0;
    bool overflow = false;
    eachused(w.start[piece], w.start[piece + 1], w.words, w.n, [&](uint32_t count, const uint32_t* idx) {
        float f[3];
        facenormalof(idx, f);
        for (uint32_t j = 0; j < count; j++) {
            const uint32_t point = idx[j];
            if (w.first[point] == piece)
                addnormal(point, f);
            else if (kept < w.room)
                later[kept++] = {point, {f[0], f[1], f[2]}};
            else
                overflow = true;
        }
    });
    w.kept[piece] = kept;
    w.overflow[piece] = overflow;
}

static void startnormals(int32_t n)
{
    overpoints(n, [&](int32_t from, int32_t to) {
        for (int32_t k = from * 3; k < to * 3; k++)
            lwonormals2[k] = 1.0f;
    });
}

// False when the sums could not be made in pieces; lwonormals2 then holds its start again.
static bool sumnormalsinpieces(int32_t n)
{
    piecework w;
    w.words = polswords();
    w.n = n;
    if (!cutlist(w))
        return false;
    w.room = w.words / 8 / w.count + 4096;
    std::unique_ptr<uint8_t[]> first(new (std::nothrow) uint8_t[size_t(n)]);
    std::unique_ptr<laternormal[]> later(new (std::nothrow) laternormal[size_t(w.room) * w.count]);
    if (!first || !later)
        return false;
    w.first = first.get();
    w.later = later.get();
    overpoints(n, [&](int32_t from, int32_t to) { std::memset(w.first + from, NOPIECE, size_t(to - from)); });
    platform_parallel(w.count, markfirst, &w);
    for (int c = 0; c + 1 < w.count; c++)
        if (w.end[c] != w.start[c + 1])
            return false;
    platform_parallel(w.count, sumpiece, &w);
    for (int c = 0; c < w.count; c++)
        if (w.overflow[c]) {
            startnormals(n);
            return false;
        }
    for (int c = 1; c < w.count; c++)
        for (int64_t e = 0; e < w.kept[c]; e++)
            addnormal(w.later[w.room * c + e].point, w.later[w.room * c + e].f);
    return true;
}

// A sum that cancelled out exactly keeps the start direction (1, 1, 1).
static void normalisenormals(int32_t n)
{
    overpoints(n, [&](int32_t from, int32_t to) {
        for (int32_t k = from; k < to; k++) {
            float* nrm = lwonormals2 + k * 3;
            if (nrm[0] == 0.0f && nrm[1] == 0.0f && nrm[2] == 0.0f)
                nrm[0] = nrm[1] = nrm[2] = 1.0f;
            setlength(nrm, NORMALLENGTH);
        }
    });
}

void prepareobject()
{
    makesintab();
    makedot();
    const int32_t n = pointcount();
    objectsize[0] = objectsize[1] = objectsize[2] = 0.0f;
    if (n <= 0 || !pnts || !lwopoints2 || !lwopoints3 || !lwonormals2 || !lwonormals3 || !lwofis)
        return;
    scalepoints(n, centrepoints(n));
    transformpoints();
    rotatelight();
    if (pols && !sumnormalsinpieces(n))
        sumnormals(n);
    normalisenormals(n);
    // The Gouraud mode may turn the light from its first frame on, before any frame has
    // rotated the normals: give it those of the preparation pose.
    rotatenormals();
    resetlwofis();
}
