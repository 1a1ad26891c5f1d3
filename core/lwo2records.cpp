// lwo2records.cpp - the polygon records of a POLS chunk decoded into pols, one after the other or side by side.
//
// A record's start hangs on the sizes of every record before it, so a long run of records
// is cut into parts at guessed places. A first sweep walks each part from its guess over
// the record sizes alone; where the walk of the part before crosses into it, the two walks
// must meet at one record start, and from there they step on the same starts, since a walk
// goes on from a start in one way only. Once every part's true first record, its words and
// its triangles are known, a second sweep decodes the parts into their places in pols. Any
// part whose walks do not meet soon, and anything out of the ordinary (a record dropped, too
// short to be drawn, or the block full), sends the whole run back to the walk one after the
// other, which gives the same words.
#include "core/lwo2records.h"

#include <algorithm>

#include "core/polsrecord.h"
#include "platform/partsize.h"
#include "platform/platform.h"

// (The fields are copied into locals: the words written could otherwise be them.)
const uint8_t* takerecords(const uint8_t* p, const uint8_t* end, Records& r)
{
    uint32_t* out = r.out;
    uint32_t* const outend = r.end;
    const uint32_t base = r.base, points = r.points;
    polsgridfill& grid = *r.grid;
    uint32_t* const dropped = r.dropped;
    const uint32_t* const first = r.first;
    size_t n = r.n, ndropped = r.ndropped;
    uint32_t count;
    while (vxcount(p, end, &count)) {
        if (int64_t(outend - out) < recordwords(count)) {
            r.full = true;
            break;
        }
        bool keep = count >= 3;
        const size_t bytes = vxindices(p, end, count, [&](uint32_t k, uint32_t v) {
            keep &= v < points;
            out[k] = base + v;
        });
        if (!bytes)
            break;
        out[0] = count;
        out[count + 1] = 1;
        if (keep) {
            polsgridnote(grid, out - first, count);
            out += recordwords(count);
        } else if (ndropped < r.droppedcap) {
            dropped[ndropped++] = uint32_t(n);
        } else {
            r.droproom = true;
            break;
        }
        n++;
        p += bytes;
    }
    r.out = out;
    r.n = n;
    r.ndropped = ndropped;
    return p;
}

// ---------------------------------------------------------------- side by side

namespace {

// Below this many bytes a part is not worth a thread of its own: a byte of records decoded is
// counted as a byte of a plain pass. The fuzz build's parts are of a few records.
constexpr size_t PARTBYTES = SMALLPARTS ? 64 : PARTWORTH;
constexpr int MOSTPARTS = 64;
// The first item starts of a part's walk, kept for the walk of the part before to meet.
constexpr int MARKS = 128;
// A guess is moved on, up to this many bytes, to the first place where a few records of few
// points follow one another, as they do in most objects: a walk from inside a record takes
// an index for a count, most often a large one, and seldom meets the true walk soon.
constexpr size_t SEEKBYTES = 4096;
constexpr int LIKELYRECORDS = 4;
constexpr uint32_t LIKELYPOINTS = 16;

// What a run of polygon records makes.
struct RecordSizes {
    uint64_t records = 0;
    uint64_t words = 0;          // in pols, every record kept
    uint64_t tris = 0;           // fan triangles
    uint64_t unkept = 0;         // records of fewer than 3 points, which are dropped
};

inline RecordSizes operator-(const RecordSizes& a, const RecordSizes& b)
{
    return {a.records - b.records, a.words - b.words, a.tris - b.tris, a.unkept - b.unkept};
}

inline RecordSizes& operator+=(RecordSizes& a, const RecordSizes& b)
{
    a.records += b.records;
    a.words += b.words;
    a.tris += b.tris;
    a.unkept += b.unkept;
    return a;
}

// Whether LIKELYRECORDS whole records of 3 to LIKELYPOINTS points follow one another from p.
bool likelystart(const uint8_t* p, const uint8_t* end)
{
    for (int k = 0; k < LIKELYRECORDS; k++) {
        // The count first, so that a large one is not walked.
        uint32_t n;
        if (!vxcount(p, end, &n) || n < 3 || n > LIKELYPOINTS)
            return false;
        const size_t bytes = vxindices(p, end, n, [](uint32_t, uint32_t) {});
        if (!bytes)
            return false;
        p += bytes;
    }
    return true;
}

// Polygon records, for the walks.
struct RecordItem {
    using Sizes = RecordSizes;
    static size_t step(const uint8_t* p, const uint8_t* end, Sizes& s)
    {
        uint32_t count;
        const size_t bytes = recordbytes(p, end, &count);
        if (!bytes)
            return 0;
        s.records++;
        if (count >= 3) {
            s.words += uint64_t(recordwords(count));
            s.tris += count - 2;
        } else {
            s.unkept++;
        }
        return bytes;
    }
    // The guess at g moved on to a likely record start before edge, or left where it is.
    static const uint8_t* guess(const uint8_t* g, const uint8_t* edge, const uint8_t* end)
    {
        const uint8_t* const last = g + std::min<size_t>(SEEKBYTES, size_t(edge - g));
        for (const uint8_t* p = g; p < last; p += 2) {
            if (likelystart(p, end))
                return p;
        }
        return g;
    }
};

// What a run of (VX record, U2 tag) pairs of a PTAG chunk makes.
struct TagSizes {
    uint64_t pairs = 0;
    uint64_t tagged = 0;         // pairs whose tag is not 0
};

inline TagSizes operator-(const TagSizes& a, const TagSizes& b)
{
    return {a.pairs - b.pairs, a.tagged - b.tagged};
}

inline TagSizes& operator+=(TagSizes& a, const TagSizes& b)
{
    a.pairs += b.pairs;
    a.tagged += b.tagged;
    return a;
}

// Tag pairs, for the walks: 4 or 6 bytes each, so a walk from a wrong place soon meets the
// true one and any guess will do.
struct TagItem {
    using Sizes = TagSizes;
    static size_t step(const uint8_t* p, const uint8_t* end, Sizes& s)
    {
        if (end - p < 4)
            return 0;
        const size_t bytes = vxbytes(p) + 2;
        if (size_t(end - p) < bytes)
            return 0;
        s.pairs++;
        s.tagged += be16(p + bytes - 2) != 0;
        return bytes;
    }
    static const uint8_t* guess(const uint8_t* g, const uint8_t*, const uint8_t*) { return g; }
};

template <class Item> struct Part {
    using Sizes = typename Item::Sizes;
    // The first sweep's walk: from the guess up to the first start at or after the next
    // part's guess, or to an item that is not whole.
    const uint8_t* guess;
    const uint8_t* edge;
    const uint8_t* stop;
    bool crossed;                // reached edge (else stopped at an item not whole)
    Sizes walked;                // from guess to stop
    int marks;
    const uint8_t* mark[MARKS];
    Sizes before[MARKS];         // what the walk made before each mark
    // Found between the sweeps: the part's true first item and what it makes up to stop.
    const uint8_t* from;
    Sizes own;
};

template <class Item> struct Run {
    const uint8_t* end;
    int parts;
    Part<Item> part[MOSTPARTS];
};

template <class Item> void walkpart(Part<Item>& a, const uint8_t* end)
{
    const uint8_t* p = a.guess;
    typename Item::Sizes s;
    int marks = 0;
    a.crossed = false;
    for (;;) {
        if (marks < MARKS) {
            a.mark[marks] = p;
            a.before[marks] = s;
            marks++;
        }
        if (p >= a.edge) {
            a.crossed = true;
            break;
        }
        const size_t bytes = Item::step(p, end, s);
        if (!bytes)
            break;
        p += bytes;
    }
    a.stop = p;
    a.walked = s;
    a.marks = marks;
}

// Steps the true walk at `at` on until it meets a mark of part a; *steps gets what the items
// stepped over make. False when it passes every mark, or stops, without meeting one.
template <class Item>
bool meet(const Part<Item>& a, const uint8_t*& at, const uint8_t* end, typename Item::Sizes* steps, int* met)
{
    int m = 0;
    for (;;) {
        while (m < a.marks && a.mark[m] < at)
            m++;
        if (m == a.marks)
            return false;
        if (a.mark[m] == at) {
            *met = m;
            return true;
        }
        const size_t bytes = Item::step(at, end, *steps);
        if (!bytes)
            return false;
        at += bytes;
    }
}

// The first sweep over [p, end) in `parts` parts, then, one after the other, each part's true
// items from where the part before ends. False when a part's walks do not meet, or a part
// before the last stops at an item that is not whole (only the end of the run may).
template <class Item> bool walkparts(Run<Item>& run, const uint8_t* p, const uint8_t* end, int parts)
{
    run.end = end;
    run.parts = parts;
    const size_t bytes = size_t(end - p);
    for (int k = 0; k < parts; k++) {
        // Item starts lie an even number of bytes after one another.
        run.part[k].guess = p + (bytes * size_t(k) / size_t(parts) & ~size_t(1));
        run.part[k].edge = k + 1 < parts ? p + (bytes * size_t(k + 1) / size_t(parts) & ~size_t(1)) : end;
    }
    platform_parallel(parts, [](int k, int, void* arg) {
        Run<Item>& run = *static_cast<Run<Item>*>(arg);
        Part<Item>& a = run.part[k];
        if (k > 0)
            a.guess = Item::guess(a.guess, a.edge, run.end);
        walkpart(a, run.end);
    }, &run);
    const uint8_t* at = p;
    for (int k = 0; k < parts; k++) {
        Part<Item>& a = run.part[k];
        typename Item::Sizes steps;
        int met = 0;
        a.from = at;
        if (!meet(a, at, end, &steps, &met) || (!a.crossed && k + 1 < parts))
            return false;
        a.own = steps;
        a.own += a.walked - a.before[met];
        at = a.stop;
    }
    return true;
}

int partsfor(const uint8_t* p, const uint8_t* end)
{
    return int(std::min<size_t>({size_t(platform_threads()), size_t(end - p) / PARTBYTES, MOSTPARTS}));
}

// ---------------------------------------------------------------- records

// A part's place in pols, its grid's start, whether it notes the start after its last
// record, and whether it was decoded as its walk said.
struct Placed {
    uint32_t* out;
    polsgridfill grid;
    bool noteend;
    bool decoded;
};

struct RecordRun {
    Run<RecordItem> walks;
    Records* r;
    Placed placed[MOSTPARTS];
};

// The parts' places in pols and in the grid; false when the run holds a record that is
// dropped for its count or the block has no room for them all.
bool placeparts(RecordRun& run)
{
    Records& r = *run.r;
    RecordSizes sum;
    int last = -1;                                // the last part with records
    for (int k = 0; k < run.walks.parts; k++) {
        const RecordSizes& own = run.walks.part[k].own;
        Placed& a = run.placed[k];
        a.out = r.out + sum.words;
        a.noteend = false;
        if (own.records) {
            if (last < 0) {
                a.grid = *r.grid;
            } else {
                // The start of its first record fills the grid's points up to it: the part
                // before notes it, so this part begins past them.
                const int64_t start = a.out - r.first;
                const int64_t cellwords = r.grid->grid->cellwords;
                a.grid.grid = r.grid->grid;
                a.grid.cell = int32_t(start / cellwords + 1);
                a.grid.nextword = int64_t(a.grid.cell) * cellwords;
                a.grid.tris = r.grid->tris + int64_t(sum.tris);
                run.placed[last].noteend = true;
            }
            last = k;
        }
        sum += own;
    }
    return sum.unkept == 0 && sum.words <= uint64_t(r.end - r.out);
}

void decodepart(int k, int, void* arg)
{
    RecordRun& run = *static_cast<RecordRun*>(arg);
    const Part<RecordItem>& walk = run.walks.part[k];
    Placed& a = run.placed[k];
    Records& r = *run.r;
    a.decoded = true;
    if (!walk.own.records)
        return;
    uint32_t* const end = a.out + walk.own.words;
    Records mine{a.out, end, r.base, r.points, &a.grid, r.first, nullptr, 0};
    const uint8_t* stop = takerecords(walk.from, walk.stop, mine);
    a.decoded = stop == walk.stop && mine.out == end && !mine.droproom && !mine.full;
    if (a.noteend)
        polsgridnote(a.grid, end - r.first, 0);
}

// The run's records side by side: where the first one that is not whole begins, or null
// (with nothing of r changed) when they must be taken one after the other. (One run at a
// time: objects are read by one thread.)
const uint8_t* tryparts(const uint8_t* p, const uint8_t* end, Records& r, int parts)
{
    static RecordRun run;
    run.r = &r;
    if (!walkparts(run.walks, p, end, parts) || !placeparts(run))
        return nullptr;
    platform_parallel(parts, decodepart, &run);
    RecordSizes sum;
    int last = -1;
    for (int k = 0; k < parts; k++) {
        if (!run.placed[k].decoded)
            return nullptr;
        sum += run.walks.part[k].own;
        if (run.walks.part[k].own.records)
            last = k;
    }
    if (last >= 0)
        *r.grid = run.placed[last].grid;
    r.out += sum.words;
    r.n += sum.records;
    return run.walks.part[parts - 1].stop;
}

}  // namespace

const uint8_t* takemanyrecords(const uint8_t* p, const uint8_t* end, Records& r)
{
    const int parts = partsfor(p, end);
    const uint8_t* stop = parts >= 2 ? tryparts(p, end, r, parts) : nullptr;
    return stop ? stop : takerecords(p, end, r);
}

const uint8_t* untaggedpairs(const uint8_t* p, const uint8_t* end)
{
    static Run<TagItem> run;
    const int parts = partsfor(p, end);
    if (parts < 2 || !walkparts(run, p, end, parts))
        return nullptr;
    for (int k = 0; k < parts; k++) {
        if (run.part[k].own.tagged)
            return nullptr;
    }
    return run.part[parts - 1].stop;
}
