// cutpolys.cpp - hidden layers taken out of a freshly read object, its concave polygons cut into triangles.
#include "core/cutpolys.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/objfile.h"
#include "core/polsgrid.h"
#include "core/polsrecord.h"
#include "platform/platform.h"

namespace {

constexpr int64_t TRIWORDS = recordwords(3);

// The containment tests and corners one polygon's cut may look at before it takes the
// corner it stands at each time: four times n squared, which a drawn outline of a thousand
// points does not reach, and never more than this, so that a file of polygons twisted on
// purpose is still read in a time that grows with its size alone, and cut into the same
// triangles on every machine.
constexpr int64_t MOSTCUTWORK = int64_t(1) << 22;

int64_t cutbudget(uint32_t n)
{
    return std::min(4 * int64_t(n) * int64_t(n), MOSTCUTWORK);
}

int64_t listwords(const LwObject& obj)
{
    return obj.pols && obj.polssize > 0 ? obj.polssize / int32_t(WORDBYTES) : 0;
}

uint32_t pointsof(const LwObject& obj)
{
    return obj.pnts && obj.pntssize > 0 ? uint32_t(size_t(obj.pntssize) / POINTBYTES) : 0;
}

void refindgrid(LwObject& obj)
{
    if (obj.grid)
        findpolsgrid(*obj.grid, obj.pols, listwords(obj));
}

// ---------------------------------------------------------------- the layers' word ranges

// The layers' word ranges followed through a walk that writes the records elsewhere: each
// boundary moves as far as the first record at or after it. While the walk runs, a layer's
// `words` holds where it ended.
struct layerwalk {
    lwlayer* l;
    int32_t count;
    int32_t starts = 0, ends = 0;    // the layers whose first word, and end, have been moved

    explicit layerwalk(LwObject& obj) : l(obj.layers), count(obj.layers ? obj.layercount : 0)
    {
        for (int32_t k = 0; k < count; k++)
            l[k].words += l[k].firstword;
    }

    // The record at word `at` of the old list is about to be written at word `out`.
    void passing(int64_t at, int64_t out)
    {
        for (; starts < count && l[starts].firstword <= at; starts++)
            l[starts].firstword = std::clamp<int64_t>(l[starts].firstword + out - at, 0, out);
        for (; ends < count && l[ends].words <= at; ends++)
            l[ends].words = std::clamp<int64_t>(l[ends].words + out - at, 0, out);
    }

    // The old list of `at` words has become `out` words.
    void end(int64_t at, int64_t out)
    {
        passing(at, out);
        for (; starts < count; starts++)
            l[starts].firstword = out;
        for (; ends < count; ends++)
            l[ends].words = out;
        for (int32_t k = 0; k < count; k++)
            l[k].words = std::max<int64_t>(0, l[k].words - l[k].firstword);
    }

    // The layer the record now passed lies in, or -1 before the first.
    int32_t current() const { return starts - 1; }
};

// ---------------------------------------------------------------- hidden layers

bool hidden(const lwlayer& l)
{
    return (l.flags & LAYERHIDDEN) != 0;
}

// Whether the layers cover the points and the list one after the other, as the readers
// leave them, and one that is hidden holds anything: then there is something to take out.
bool anythinghidden(const LwObject& obj)
{
    if (!obj.layers || obj.layercount < 1)
        return false;
    bool any = false;
    uint32_t point = 0;
    int64_t word = 0;
    for (int32_t k = 0; k < obj.layercount; k++) {
        const lwlayer& l = obj.layers[k];
        if (l.firstpoint != point || l.firstword != word || l.words < 0)
            return false;
        point += l.points;
        word += l.words;
        any = any || (hidden(l) && (l.points > 0 || l.words > 0));
    }
    return any && point == pointsof(obj) && word == listwords(obj);
}

// Where each point goes once the hidden layers' points are out.
struct pointmap {
    const lwlayer* l;
    int32_t count;
    const uint32_t* before;      // a layer's first point moves down by this many
    mutable int32_t last = 0;    // the layer found the last time: usually the next one's too

    // The layer that holds point i: the first whose points end after it.
    int32_t layerof(uint32_t i) const
    {
        if (i - l[last].firstpoint < l[last].points)
            return last;
        const lwlayer* at = std::upper_bound(l, l + count, i, [](uint32_t p, const lwlayer& x) {
            return p < x.firstpoint + x.points;
        });
        last = at < l + count ? int32_t(at - l) : 0;
        return at < l + count ? last : -1;
    }

    // False when the point goes (its layer is hidden).
    bool moved(uint32_t i, uint32_t* to) const
    {
        const int32_t k = layerof(i);
        if (k < 0 || hidden(l[k]))
            return false;
        *to = i - before[k];
        return true;
    }
};

// The records of the shown layers moved down over those that go, in place: a record is
// written no later than where it was read.
int64_t keepshownrecords(LwObject& obj, const pointmap& map)
{
    uint32_t* const list = obj.pols;
    const int64_t words = listwords(obj);
    layerwalk layers(obj);
    int64_t out = 0;
    eachrecord(list, words, 0, words, [&](int64_t at, uint32_t n, const uint32_t* idx) {
        layers.passing(at, out);
        const int32_t layer = layers.current();
        if (layer >= 0 && hidden(obj.layers[layer]))
            return;
        uint32_t to;
        for (uint32_t k = 0; k < n; k++)
            if (!map.moved(idx[k], &to))
                return;
        const uint32_t surface = idx[n];
        list[out] = n;
        for (uint32_t k = 0; k < n; k++) {
            map.moved(idx[k], &to);
            list[out + 1 + k] = to;
        }
        list[out + 1 + n] = surface;
        // The corners' texture coordinates go with them (out is never ahead of at).
        if (float* tc = obj.texcoords)
            std::memmove(tc + 2 * (out + 1), tc + 2 * (at + 1), size_t(n) * 2 * sizeof(float));
        out += recordwords(n);
    });
    layers.end(words, out);
    return out;
}

// The shown layers' points moved down over the hidden ones'; the layers' point ranges after.
void keepshownpoints(LwObject& obj, const uint32_t* before)
{
    uint32_t kept = 0;
    for (int32_t k = 0; k < obj.layercount; k++) {
        lwlayer& l = obj.layers[k];
        const uint32_t to = l.firstpoint - before[k];
        if (hidden(l)) {
            l.points = 0;
        } else {
            std::memmove(obj.pnts + 3 * size_t(to), obj.pnts + 3 * size_t(l.firstpoint), l.points * POINTBYTES);
            kept += l.points;
        }
        l.firstpoint = to;
    }
    obj.pntssize = int32_t(kept * POINTBYTES);
}

const char* drophidden(LwObject& obj)
{
    if (!anythinghidden(obj))
        return nullptr;
    uint32_t* before = static_cast<uint32_t*>(std::malloc(size_t(obj.layercount) * sizeof(uint32_t)));
    if (!before)
        return "Couldn't allocate LAYR chunk memory\n";
    uint32_t gone = 0;
    for (int32_t k = 0; k < obj.layercount; k++) {
        before[k] = gone;
        gone += hidden(obj.layers[k]) ? obj.layers[k].points : 0;
    }
    const pointmap map{obj.layers, obj.layercount, before};
    obj.polssize = int32_t(keepshownrecords(obj, map) * int64_t(WORDBYTES));
    keepshownpoints(obj, before);
    std::free(before);
    refindgrid(obj);
    return nullptr;
}

// ---------------------------------------------------------------- a polygon in its plane

struct pt {
    double u, v;
};

// Twice the signed area of a, b, c: positive where they turn the way the polygon does.
inline double turn(pt a, pt b, pt c)
{
    return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

// The two coordinates of the polygon's plane, in the order that makes the polygon turn
// positively: the normal's largest component (Newell's normal) is dropped, and the other
// two taken cyclically after it, swapped where that component is negative.
struct plane {
    const float* pnts;
    int u, v;
    pt at(uint32_t point) const
    {
        const float* p = pnts + 3 * size_t(point);
        return {double(p[u]), double(p[v])};
    }
};

plane planeof(const float* pnts, const uint32_t* idx, uint32_t n)
{
    double nx = 0, ny = 0, nz = 0;
    for (uint32_t i = 0; i < n; i++) {
        const float* a = pnts + 3 * size_t(idx[i]);
        const float* b = pnts + 3 * size_t(idx[i + 1 < n ? i + 1 : 0]);
        nx += (double(a[1]) - double(b[1])) * (double(a[2]) + double(b[2]));
        ny += (double(a[2]) - double(b[2])) * (double(a[0]) + double(b[0]));
        nz += (double(a[0]) - double(b[0])) * (double(a[1]) + double(b[1]));
    }
    const double ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    int k = 1;
    double nk = ny;
    if (az >= ax && az >= ay) {
        k = 2;
        nk = nz;
    } else if (ax >= ay) {
        k = 0;
        nk = nx;
    }
    int u = (k + 1) % 3, v = (k + 2) % 3;
    if (nk < 0)
        std::swap(u, v);
    return {pnts, u, v};
}

// Whether every fan triangle (P0, Pk, Pk+1) turns the way the polygon does. One of no area
// does not count against it, and neither does one that cannot be told (a NaN), so that a
// harmless degenerate fan is kept as it always was drawn.
bool fanholds(const plane& pl, const uint32_t* idx, uint32_t n)
{
    const pt a = pl.at(idx[0]);
    pt b = pl.at(idx[1]);
    for (uint32_t k = 2; k < n; k++) {
        const pt c = pl.at(idx[k]);
        if (turn(a, b, c) < 0)
            return false;
        b = c;
    }
    return true;
}

bool cutneeded(const float* pnts, const uint32_t* idx, uint32_t n)
{
    return n > 3 && !fanholds(planeof(pnts, idx, n), idx, n);
}

// ---------------------------------------------------------------- ear clipping

// What one polygon's cut works in: its points in its plane and the ring of those still left.
struct ring {
    pt* q = nullptr;
    uint32_t* prev = nullptr;
    uint32_t* next = nullptr;
    uint32_t cap = 0;

    ~ring() { std::free(q); }
    bool hold(uint32_t n)
    {
        if (n <= cap)
            return true;
        std::free(q);
        const size_t bytes = size_t(n) * (sizeof(pt) + 2 * sizeof(uint32_t));
        q = static_cast<pt*>(std::malloc(bytes));
        cap = q ? n : 0;
        prev = q ? reinterpret_cast<uint32_t*>(q + n) : nullptr;
        next = q ? prev + n : nullptr;
        return q != nullptr;
    }
};

struct clipping {
    const float* pnts;
    const uint32_t* idx;
    ring& r;
    int64_t budget;

    bool convex(uint32_t c) const { return turn(r.q[r.prev[c]], r.q[c], r.q[r.next[c]]) > 0; }

    bool samepoint(uint32_t a, uint32_t b) const
    {
        const float* p = pnts + 3 * size_t(idx[a]);
        const float* s = pnts + 3 * size_t(idx[b]);
        return idx[a] == idx[b] || (p[0] == s[0] && p[1] == s[1] && p[2] == s[2]);
    }

    // A convex corner whose triangle, edges included, holds none of the points still left
    // but those at the same place as one of its own three (a bridge to a hole repeats two).
    // False too when the budget runs out.
    bool ear(uint32_t c)
    {
        const uint32_t a = r.prev[c], b = r.next[c];
        if (!convex(c))
            return false;
        const pt pa = r.q[a], pc = r.q[c], pb = r.q[b];
        for (uint32_t x = r.next[b]; x != a; x = r.next[x]) {
            if (--budget < 0)
                return false;
            if (samepoint(x, a) || samepoint(x, b) || samepoint(x, c))
                continue;
            const pt px = r.q[x];
            if (turn(pa, pc, px) >= 0 && turn(pc, pb, px) >= 0 && turn(pb, pa, px) >= 0)
                return false;
        }
        return true;
    }

    // The corner to cut of the `left` still there: the first ear from `start` on, else the
    // first convex corner, else `start` itself.
    uint32_t pick(uint32_t start, uint32_t left)
    {
        uint32_t c = start;
        for (uint32_t t = 0; t < left && budget > 0; t++, c = r.next[c], budget--)
            if (ear(c))
                return c;
        c = start;
        for (uint32_t t = 0; t < left && budget > 0; t++, c = r.next[c], budget--)
            if (convex(c))
                return c;
        return start;
    }
};

// The n - 2 triangles of the polygon as records at `out`; the words written. Where the
// corners have texture coordinates (`tcin`, the polygon's first corner's pair), each
// triangle's corners take theirs (at `tcout`, the pair of the word `out`).
int64_t earclip(const plane& pl, const uint32_t* idx, uint32_t n, uint32_t surface, ring& r, uint32_t* out,
                const float* tcin, float* tcout)
{
    for (uint32_t i = 0; i < n; i++) {
        r.q[i] = pl.at(idx[i]);
        r.prev[i] = i > 0 ? i - 1 : n - 1;
        r.next[i] = i + 1 < n ? i + 1 : 0;
    }
    clipping cl{pl.pnts, idx, r, cutbudget(n)};
    uint32_t* const from = out;
    auto cut = [&](uint32_t c) {
        out[0] = 3;
        out[1] = idx[r.prev[c]];
        out[2] = idx[c];
        out[3] = idx[r.next[c]];
        out[4] = surface;
        if (tcout) {
            const uint32_t corners[3] = {r.prev[c], c, r.next[c]};
            for (int k = 0; k < 3; k++) {
                tcout[2 * (1 + k)] = tcin[2 * corners[k]];
                tcout[2 * (1 + k) + 1] = tcin[2 * corners[k] + 1];
            }
            tcout += 2 * TRIWORDS;
        }
        out += TRIWORDS;
    };
    uint32_t start = 1;
    for (uint32_t left = n; left > 3; left--) {
        const uint32_t c = cl.pick(start, left);
        cut(c);
        r.next[r.prev[c]] = r.next[c];
        r.prev[r.next[c]] = r.prev[c];
        start = r.next[c];
    }
    cut(start);
    return out - from;
}

// ---------------------------------------------------------------- the list

// Which records are cut: the first of them, how many, the words they add, the most points
// one has.
struct cutplan {
    int64_t first = -1;
    int64_t cuts = 0, grown = 0, most = 0;
};

// The words a record of n points takes more once it is cut.
int64_t cutgrowth(uint32_t n)
{
    return TRIWORDS * (int64_t(n) - 2) - recordwords(n);
}

bool tocut(const LwObject& obj, uint32_t points, const uint32_t* idx, uint32_t n)
{
    return n > 3 && recpointsinside(idx, n, points) && cutneeded(obj.pnts, idx, n);
}

// The records from word `from` on that begin before `to` and are to be cut, in list order,
// as long as the cut list stays within `room` more words; from the first that would not
// fit on, the fans are kept.
void plancut(const LwObject& obj, int64_t from, int64_t to, int64_t room, cutplan& plan)
{
    const uint32_t points = pointsof(obj);
    bool full = false;
    eachrecord(obj.pols, listwords(obj), from, to, [&](int64_t at, uint32_t n, const uint32_t* idx) {
        if (full || !tocut(obj, points, idx, n))
            return;
        if (plan.grown + cutgrowth(n) > room) {
            full = true;
            return;
        }
        plan.first = plan.first < 0 ? at : plan.first;
        plan.cuts++;
        plan.grown += cutgrowth(n);
        plan.most = std::max<int64_t>(plan.most, n);
    });
}

// One part of the grid's cells planned side by side with the others, without a limit (the
// plans are joined after). The cells that hold triangles alone (a record of n >= 3 points
// takes n + 2 words and makes n - 2 fan triangles: 5 words a triangle only where n is 3) are
// passed over unwalked.
struct planjob {
    const LwObject* obj;
    const polsgridtable* grid;
    cutplan* plans;
};

void plancells(int part, int parts, void* arg)
{
    const planjob& job = *static_cast<const planjob*>(arg);
    const polsgridtable& g = *job.grid;
    cutplan& plan = job.plans[part];
    const int32_t from = int32_t(int64_t(g.cells) * part / parts), to = int32_t(int64_t(g.cells) * (part + 1) / parts);
    for (int32_t c = from; c < to; c++) {
        const int64_t at = g.at[c], end = g.at[c + 1];
        if (end - at != TRIWORDS * (int64_t(g.tris[c + 1]) - int64_t(g.tris[c])))
            plancut(*job.obj, at, end, INT64_MAX, plan);
    }
}

// Below this many cells a list is planned on this thread alone.
constexpr int32_t PARTCELLS = 256;
constexpr int MAXPARTS = 64;

// The records to cut, the cells of the grid side by side on the worker threads where it is
// the list's; the plan of one walk in list order all the same.
cutplan findcuts(const LwObject& obj, int64_t room)
{
    cutplan plan;
    const polsgridtable* g = obj.grid;
    if (!g || g->list != obj.pols || g->words != listwords(obj)) {
        plancut(obj, 0, listwords(obj), room, plan);
        return plan;
    }
    cutplan plans[MAXPARTS];
    const int parts = int(std::clamp<int64_t>(std::min<int64_t>(platform_threads(), g->cells / PARTCELLS), 1, MAXPARTS));
    planjob job{&obj, g, plans};
    platform_parallel(parts, plancells, &job);
    for (int p = 0; p < parts; p++) {
        plan.first = plan.first < 0 ? plans[p].first : plan.first;
        plan.cuts += plans[p].cuts;
        plan.grown += plans[p].grown;
        plan.most = std::max(plan.most, plans[p].most);
    }
    if (plan.grown > room) {
        // The limit is met somewhere: which records still fit is a matter of their order.
        plan = cutplan{};
        plancut(obj, 0, listwords(obj), room, plan);
    }
    return plan;
}

const char* cutconcave(LwObject& obj)
{
    const int64_t words = listwords(obj);
    const uint32_t points = pointsof(obj);
    if (words == 0 || points == 0)
        return nullptr;
    const cutplan plan = findcuts(obj, int64_t(MAXCHUNKBYTES / WORDBYTES) - words);
    if (plan.cuts == 0)
        return nullptr;

    ring r;
    uint32_t* list = static_cast<uint32_t*>(AllocVec(size_t(words + plan.grown) * WORDBYTES));
    const float* const oldtc = obj.texcoords;
    float* tc = oldtc ? static_cast<float*>(std::calloc(size_t(words + plan.grown) * 2, sizeof(float))) : nullptr;
    if (!list || !r.hold(uint32_t(plan.most)) || (oldtc && !tc)) {
        FreeVec(list);
        std::free(tc);
        return "Couldn't allocate POLS chunk memory\n";
    }
    const uint32_t* const old = obj.pols;
    std::memcpy(list, old, size_t(plan.first) * WORDBYTES);
    if (tc)
        std::memcpy(tc, oldtc, size_t(plan.first) * 2 * sizeof(float));
    layerwalk layers(obj);
    int64_t out = plan.first, cuts = plan.cuts;
    eachrecord(old, words, plan.first, words, [&](int64_t at, uint32_t n, const uint32_t* idx) {
        layers.passing(at, out);
        if (cuts > 0 && tocut(obj, points, idx, n)) {
            out += earclip(planeof(obj.pnts, idx, n), idx, n, idx[n], r, list + out,
                           tc ? oldtc + 2 * (at + 1) : nullptr, tc ? tc + 2 * out : nullptr);
            cuts--;
            return;
        }
        std::memcpy(list + out, old + at, size_t(recordwords(n)) * WORDBYTES);
        if (tc)
            std::memcpy(tc + 2 * out, oldtc + 2 * at, size_t(recordwords(n)) * 2 * sizeof(float));
        out += recordwords(n);
    });
    layers.end(words, out);
    FreeVec(obj.pols);
    obj.pols = list;
    if (tc) {
        std::free(obj.texcoords);
        obj.texcoords = tc;
    }
    obj.polssize = int32_t(out * int64_t(WORDBYTES));
    refindgrid(obj);
    return nullptr;
}

}  // namespace

const char* cutpolys(LwObject& obj)
{
    if (const char* failed = drophidden(obj))
        return failed;
    return cutconcave(obj);
}

const char* drophiddenlayers(LwObject& obj)
{
    return drophidden(obj);
}

const char* cutconcavepolys(LwObject& obj)
{
    return cutconcave(obj);
}
