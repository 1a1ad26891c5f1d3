// lwo2reader.cpp - the chunks of a FORM LWO2 or LWO3: every layer's points and polygons.
//
// A first walk over the chunk headers alone finds how large pnts and pols must be; the
// second reads the data once, in large reads: points go straight into pnts, polygon records
// are decoded from a fixed buffer into pols, and nothing is allocated per point, per record
// or per layer. The records take LWOB's form (count, indices, surface word) with their
// indices made global, so that everything after the reader sees one kind of object.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/imapread.h"
#include "core/lwo2records.h"
#include "core/objfile.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/polsrecord.h"
#include "core/subdivide.h"
#include "core/surfaces.h"
#include "platform/platform.h"

namespace {

constexpr size_t TYPEBYTES = 4;              // POLS and PTAG start with their type
constexpr uint32_t MAXRECORDWORDS = uint32_t(recordwords(COUNTBITS));

constexpr uint32_t NORECORD = UINT32_MAX;    // a record that was dropped

// Read at a time; it holds many records, so that only the last one of a piece waits for the next.
constexpr size_t PIECEBYTES = size_t(4) << 20;
alignas(64) uint8_t piece[PIECEBYTES];

constexpr uint64_t FIRSTCHUNK = 12;          // after FORM, its byte count and its type
constexpr uint64_t CHUNKHEADER = 8;

struct Walk {
    FILE* file;
    LwObject& obj;                  // what is read into
    const char* failed = nullptr;   // the message of a block that could not be had
    uint64_t limit;                 // the end of the FORM or of the file, whichever is first
    uint64_t pos = FIRSTCHUNK;      // where the file stands
    uint64_t next = FIRSTCHUNK;     // where the next chunk begins
    bool ended = false;             // a read came up short: the file ends there
    size_t pntscap = 0;             // bytes the pnts block holds
    size_t polscap = 0;             // words the pols block holds
    uint32_t base = 0;              // the first point of the most recent PNTS
    uint32_t points = 0;            // and its whole points
    // For PTAG, the records of the most recent POLS: how many it had, where the first one
    // kept begins, and the numbers of those dropped, in order.
    size_t records = 0;
    size_t firstword = 0;
    uint32_t* dropped = nullptr;
    size_t droppedcount = 0;
    size_t droppedcap = 0;
    // The first word of each of them, or NORECORD, once tags come out of order; and whether
    // a tag has given any of them another surface word than the 1 they start with.
    uint32_t* surfaceat = nullptr;
    bool surfaced = false;
    polsgridfill grid;              // where the records kept so far begin
    int32_t layercap = 0;           // layers obj.layers holds
    size_t namescap = 0;            // bytes obj.names holds, and has used
    size_t namesused = 0;
    surfacelist surfs;              // the SURF chunks, read once the walk is over

    Walk(FILE* f, uint64_t l, LwObject& o) : file(f), obj(o), limit(l) {}
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    ~Walk()
    {
        std::free(dropped);
        std::free(surfaceat);
        freesurfacelist(surfs);
    }
};

// Up to n bytes of the file; fewer means that it ends there.
size_t readbytes(Walk& w, uint8_t* to, size_t n)
{
    size_t got = std::fread(to, 1, n, w.file);
    w.pos += got;
    if (got < n)
        w.ended = true;
    return got;
}

// Up to n bytes of the file in parts side by side, each handed to after on its thread.
size_t readbulk(Walk& w, uint8_t* to, size_t n, void (*after)(uint8_t*, size_t) = nullptr)
{
    size_t got = ReadFileAt(w.file, w.pos, to, n, after);
    w.pos += got;
    if (got < n)
        w.ended = true;
    return got;
}

// Hands the next `bytes` bytes of the chunk to take in large pieces. take(p, end) returns
// where the first item it could not take whole begins (that item comes again at the start of
// the next piece), or null to end the chunk there.
template <class Take> void readpieces(Walk& w, uint64_t bytes, Take take)
{
    size_t have = 0;
    for (;;) {
        size_t n = readbulk(w, piece + have, size_t(std::min<uint64_t>(PIECEBYTES - have, bytes)));
        bytes = w.ended ? 0 : bytes - n;
        have += n;
        const uint8_t* stop = take(piece, piece + have);
        if (!stop || bytes == 0)
            return;
        have = size_t(piece + have - stop);
        std::memmove(piece, stop, have);
    }
}

struct Chunk {
    uint32_t id;
    uint32_t length;             // as the file gives it
    uint64_t bytes;              // of it inside the FORM and the file
};

// The next chunk's header, the file left at its data. False at the end of the FORM or the
// file, and after a chunk cut short by either.
bool nextchunk(Walk& w, Chunk& c)
{
    uint8_t header[CHUNKHEADER];
    if (w.ended || w.next + CHUNKHEADER > w.limit)
        return false;
    if (w.next != w.pos && std::fseek(w.file, long(w.next), SEEK_SET) != 0)
        return false;
    w.pos = w.next;
    if (readbytes(w, header, CHUNKHEADER) < CHUNKHEADER)
        return false;
    c.id = be32(header);
    c.length = be32(header + 4);
    c.bytes = std::min<uint64_t>(c.length, w.limit - w.pos);
    // The data and its pad byte; a chunk cut short leaves nothing after it.
    w.next = w.pos + c.length + (c.length & 1);
    return true;
}

bool readtype(Walk& w, uint64_t bytes, uint32_t* type)
{
    uint8_t id[TYPEBYTES];
    if (bytes < TYPEBYTES || readbytes(w, id, TYPEBYTES) < TYPEBYTES)
        return false;
    *type = be32(id);
    return true;
}

bool drawntype(uint32_t type)
{
    return type == ID_FACE || type == ID_PTCH || type == ID_SUBD;
}

// A kept record of n points takes 2 + 2n bytes at least and gives n + 2 words: 3 points give
// the most words a byte, 5 for 8.
uint64_t mostwords(uint64_t bytes)
{
    return bytes / 8 * 5 + 5;
}

// ---------------------------------------------------------------- the blocks

struct Measure {
    uint64_t pntsbytes = 0;
    uint64_t polswords = 0;
    uint64_t layers = 1;            // one more than LAYR chunks, for points before the first
    uint64_t namebytes = 0;         // TAGS and LAYR, each with a 0 after it
};

// The first walk: the bytes of every PNTS's whole points and the most words the records of
// every drawn POLS can take, each no more than a block may hold; the layers and the bytes
// of the names.
void measure(Walk& w, Measure& m)
{
    uint64_t* const pntsbytes = &m.pntsbytes;
    uint64_t* const polswords = &m.polswords;
    Chunk c;
    while (nextchunk(w, c)) {
        uint32_t type;
        if (c.id == ID_PNTS)
            *pntsbytes += c.bytes - c.bytes % POINTBYTES;
        else if (c.id == ID_POLS && readtype(w, c.bytes, &type) && drawntype(type))
            *polswords += mostwords(c.bytes - TYPEBYTES);
        else if (c.id == ID_LAYR || c.id == ID_TAGS)
            m.namebytes += c.bytes + 1;
        m.layers += c.id == ID_LAYR;
    }
    *pntsbytes = std::min(*pntsbytes, MAXCHUNKBYTES);
    // A dropped record is written out before it is judged: one record's words more.
    if (*polswords)
        *polswords = std::min(*polswords + MAXRECORDWORDS, MAXCHUNKBYTES / WORDBYTES);
}

template <class T> bool allocblock(Walk& w, T** block, uint64_t bytes, const char* message)
{
    if (!bytes)
        return true;
    *block = static_cast<T*>(AllocVec(size_t(bytes)));
    if (!*block)
        w.failed = message;
    return *block != nullptr;
}

// The grid, the layers, the names and the surface table's default entry, from the C heap.
bool alloctables(Walk& w, const Measure& m)
{
    LwObject& obj = w.obj;
    obj.grid = new (std::nothrow) polsgridtable;
    if (!obj.grid) {
        w.failed = "Couldn't allocate POLS chunk memory\n";
        return false;
    }
    const uint64_t layers = std::min<uint64_t>(m.layers, INT32_MAX / sizeof(lwlayer));
    obj.layers = static_cast<lwlayer*>(std::calloc(size_t(layers), sizeof(lwlayer)));
    obj.names = static_cast<char*>(std::calloc(size_t(std::min(m.namebytes, MAXCHUNKBYTES)) + 1, 1));
    if (!obj.layers || !obj.names) {
        w.failed = !obj.layers ? "Couldn't allocate LAYR chunk memory\n" : "Couldn't allocate TAGS chunk memory\n";
        return false;
    }
    if (!plainsurfaces(obj)) {
        w.failed = "Couldn't allocate TAGS chunk memory\n";
        return false;
    }
    w.layercap = int32_t(layers);
    w.namescap = size_t(std::min(m.namebytes, MAXCHUNKBYTES));
    return true;
}

// pnts and pols, each allocated once at the size the first walk found, and the tables. False
// when any cannot be had.
bool allocblocks(Walk& w)
{
    Measure m;
    measure(w, m);
    const uint64_t pntsbytes = m.pntsbytes;
    uint64_t polswords = m.polswords;
    if (!allocblock(w, &w.obj.pnts, pntsbytes, "Couldn't allocate PNTS chunk memory\n") ||
        !allocblock(w, &w.obj.pols, polswords * WORDBYTES, "Couldn't allocate POLS chunk memory\n") ||
        !alloctables(w, m))
        return false;
    w.pntscap = size_t(pntsbytes);
    w.polscap = size_t(polswords);
    polsgridbegin(w.grid, *w.obj.grid, int64_t(polswords));
    w.next = FIRSTCHUNK;
    w.ended = false;
    return true;
}

// ---------------------------------------------------------------- LAYR

lwlayer* currentlayer(Walk& w)
{
    return w.obj.layercount > 0 ? &w.obj.layers[w.obj.layercount - 1] : nullptr;
}

// The current layer ends where the points and records read so far end.
void endlayer(Walk& w)
{
    if (lwlayer* l = currentlayer(w)) {
        l->points = uint32_t(size_t(w.obj.pntssize) / POINTBYTES) - l->firstpoint;
        l->words = int64_t(size_t(w.obj.polssize) / WORDBYTES) - l->firstword;
    }
}

// A new layer from here on; the last one takes on whatever follows once there is no room.
lwlayer* beginlayer(Walk& w)
{
    if (w.obj.layercount >= w.layercap)
        return currentlayer(w);
    endlayer(w);
    lwlayer& l = w.obj.layers[w.obj.layercount++];
    l = lwlayer{};
    l.firstpoint = uint32_t(size_t(w.obj.pntssize) / POINTBYTES);
    l.firstword = int64_t(size_t(w.obj.polssize) / WORDBYTES);
    return &l;
}

// Points and records before any LAYR belong to a layer of their own.
void inlayer(Walk& w)
{
    if (!currentlayer(w))
        beginlayer(w);
}

// The chunk's bytes into the names, with a 0 after them; where they begin.
char* readnames(Walk& w, uint64_t bytes)
{
    w.namesused = std::min(w.namesused, w.namescap);
    const size_t n = size_t(std::min<uint64_t>(bytes, w.namescap - w.namesused));
    char* to = w.obj.names + w.namesused;
    const size_t got = readbytes(w, reinterpret_cast<uint8_t*>(to), n);
    to[got] = 0;                    // the block has a byte after namescap for it
    w.namesused += got + 1;
    return to;
}

// U2 number, U2 flags, VEC12 pivot, S0 name, and the parent's U2 number where it is there.
void readlayr(Walk& w, uint64_t bytes)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(readnames(w, bytes));
    const size_t got = size_t(w.obj.names + w.namesused - 1 - reinterpret_cast<const char*>(b));
    lwlayer* l = beginlayer(w);
    if (!l)
        return;
    constexpr size_t NAMEAT = 16;
    l->number = got >= 2 ? int32_t(be16(b)) : 0;
    l->flags = got >= 4 ? be16(b + 2) : 0;
    if (got <= NAMEAT)
        return;
    l->name = reinterpret_cast<const char*>(b + NAMEAT);
    size_t after = NAMEAT + strnlen(l->name, got - NAMEAT) + 1;
    after += after & 1;
    if (after + 2 <= got)
        l->parent = int32_t(be16(b + after));
}

// ---------------------------------------------------------------- TAGS

// The tags' names become the surface table's entries after the default, in order: a record
// whose tag is t has the surface word t + 1, which names entry t + 1.
void readtags(Walk& w, uint64_t bytes)
{
    const char* names = readnames(w, bytes);
    if (!addsurfacenames(w.obj, names, size_t(w.obj.names + w.namesused - 1 - names)))
        w.failed = "Couldn't allocate TAGS chunk memory\n";
}

// ---------------------------------------------------------------- SURF

// An LWO2 SURF, noted for after the walk (LWO3's FORM SURF: readform).
void notesurf(Walk& w, const Chunk& c)
{
    if (!notesurface(w.surfs, w.pos, c.bytes, SURF_LWO2))
        w.failed = "Couldn't allocate TAGS chunk memory\n";
}

// ---------------------------------------------------------------- PNTS

// The chunk's whole points after the ones already read; they are the layer's points.
void readpnts(Walk& w, uint64_t bytes)
{
    inlayer(w);
    const size_t used = size_t(w.obj.pntssize);
    const size_t whole = std::min(size_t(bytes - bytes % POINTBYTES), w.pntscap - used);
    uint8_t* to = reinterpret_cast<uint8_t*>(w.obj.pnts) + used;
    // Each part is made native where it was read; the copy takes in the block's fresh pages.
    const size_t got = readbulk(w, to, whole, swapwords);
    const size_t kept = got - got % POINTBYTES;
    w.base = uint32_t(used / POINTBYTES);
    w.points = uint32_t(kept / POINTBYTES);
    w.obj.pntssize = int32_t(used + kept);
}

// ---------------------------------------------------------------- POLS

// Room for more numbers of dropped records; false when it cannot be had.
bool growdropped(Walk& w, Records& r)
{
    const size_t cap = std::max<size_t>(1024, 2 * w.droppedcap);
    void* grown = std::realloc(w.dropped, cap * sizeof *w.dropped);
    if (!grown) {
        w.failed = "Couldn't allocate POLS chunk memory\n";
        return false;
    }
    w.dropped = static_cast<uint32_t*>(grown);
    w.droppedcap = cap;
    r.dropped = w.dropped;
    r.droppedcap = cap;
    r.droproom = false;
    return true;
}

// The records of a PTCH or SUBD chunk are a subdivision cage: their surface words carry
// CAGEWORD until the subdivision has taken them.
void markcage(uint32_t* pols, int64_t from, int64_t to)
{
    eachrecord(pols, to, from, to, [&](int64_t at, uint32_t, const uint32_t*) { *recsurface(pols, at) |= CAGEWORD; });
}

// The records of a FACE, PTCH or SUBD chunk after the ones already read; other types (curves,
// metaballs, bones) are not drawn.
void readpols(Walk& w, uint64_t bytes)
{
    w.records = 0;
    uint32_t type;
    if (!readtype(w, bytes, &type) || !drawntype(type))
        return;
    inlayer(w);
    bytes -= TYPEBYTES;

    uint32_t* const pols = w.obj.pols;
    const size_t used = size_t(w.obj.polssize) / WORDBYTES;
    // A record kept takes at least as many bytes in pols as in the file: the chunk's bytes of
    // pols will be written unless records are dropped.
    touchblock(pols + used, std::min<size_t>(size_t(bytes), (w.polscap - used) * WORDBYTES));
    Records r{pols + used, pols + w.polscap, w.base, w.points, &w.grid, pols, w.dropped, w.droppedcap};
    readpieces(w, bytes, [&](const uint8_t* p, const uint8_t* end) -> const uint8_t* {
        const uint8_t* stop = takemanyrecords(p, end, r);
        while (r.droproom) {
            if (!growdropped(w, r))
                return nullptr;
            stop = takerecords(stop, end, r);
        }
        return r.full ? nullptr : stop;
    });
    w.obj.polssize = int32_t((r.out - pols) * WORDBYTES);
    if (type != ID_FACE)
        markcage(pols, int64_t(used), int64_t(r.out - pols));
    w.records = r.n;
    w.firstword = used;
    w.droppedcount = r.ndropped;
    w.surfaced = false;
}

// ---------------------------------------------------------------- PTAG

// Where the surface words of the most recent POLS's records lie: reached by walking over
// its records in pols from the last one asked for, as tags usually come in record order, or
// looked up in an index of them all, made the first time a tag comes out of order.
struct Surfaces {
    Walk& w;
    size_t next = 0;             // the record the walk stands at
    size_t word;                 // where it begins in pols, if it was kept
    size_t drop = 0;             // the first of the dropped records not yet passed
    bool indexed = false;

    explicit Surfaces(Walk& walk) : w(walk), word(walk.firstword) {}
    bool droppedhere() const { return drop < w.droppedcount && w.dropped[drop] == next; }
    void step()
    {
        if (droppedhere())
            drop++;
        else
            word = size_t(recnext(w.obj.pols, int64_t(word)));
        next++;
    }
};

// False when the index cannot be had.
bool makeindex(Surfaces& s)
{
    Walk& w = s.w;
    w.surfaceat = static_cast<uint32_t*>(std::malloc(std::max<size_t>(w.records, 1) * sizeof *w.surfaceat));
    if (!w.surfaceat) {
        w.failed = "Couldn't allocate POLS chunk memory\n";
        return false;
    }
    Surfaces walk(w);
    for (; walk.next < w.records; walk.step())
        w.surfaceat[walk.next] = walk.droppedhere() ? NORECORD : uint32_t(walk.word);
    s.indexed = true;
    return true;
}

// Where record r begins in pols; false when it was dropped or is no record of the POLS (or
// the index it needs cannot be had: the walk's failed then says so).
bool recordword(Surfaces& s, uint32_t r, uint32_t* start)
{
    if (r >= s.w.records)
        return false;
    if (!s.indexed && r < s.next && !makeindex(s))
        return false;
    if (s.indexed) {
        *start = s.w.surfaceat[r];
        return *start != NORECORD;
    }
    while (s.next < r)
        s.step();
    *start = uint32_t(s.word);
    return !s.droppedhere();
}

// The surface word of record r, or null as recordword.
uint32_t* surfaceword(Surfaces& s, uint32_t r)
{
    uint32_t start;
    return recordword(s, r, &start) ? recsurface(s.w.obj.pols, int64_t(start)) : nullptr;
}

// (VX record, U2 tag) pairs: the surface word of a kept record becomes its tag + 1. Until a
// tag other than 0 has been met, every record still has the 1 that tag 0 gives it, and the
// record need not be looked for.
const uint8_t* takesurfaces(const uint8_t* p, const uint8_t* end, Surfaces& s)
{
    while (end - p >= 4) {
        const uint8_t* q = p;
        uint32_t record;
        if (!takevx(q, end, 1, &record))
            break;
        const uint32_t tag = be16(q);
        q += 2;
        if (tag != 0 || s.w.surfaced) {
            if (uint32_t* surface = surfaceword(s, record)) {
                *surface = (*surface & CAGEWORD) | (tag + 1);
                s.w.surfaced = s.w.surfaced || tag != 0;
            } else if (s.w.failed) {
                return nullptr;
            }
        }
        p = q;
    }
    return p;
}

// The surfaces of the records of the most recent POLS; other tags do not change the drawing.
void readptag(Walk& w, uint64_t bytes)
{
    uint32_t type;
    if (w.records == 0 || !readtype(w, bytes, &type) || type != ID_SURF)
        return;
    std::free(w.surfaceat);
    w.surfaceat = nullptr;
    Surfaces s(w);
    readpieces(w, bytes - TYPEBYTES, [&](const uint8_t* p, const uint8_t* end) {
        // Tags of 0 change nothing until another tag has been met: such pieces are only walked.
        if (!w.surfaced) {
            if (const uint8_t* stop = untaggedpairs(p, end))
                return stop;
        }
        return takesurfaces(p, end, s);
    });
}

// ---------------------------------------------------------------- CLIP, VMAP, VMAD

constexpr uint32_t ID_CLIP = idof("CLIP");
constexpr uint32_t ID_VMAP = idof("VMAP");
constexpr uint32_t ID_VMAD = idof("VMAD");

// The rest of the chunk's data from the C heap (what the file holds of it); null when empty
// or without memory, which passes the chunk over.
uint8_t* readrest(Walk& w, uint64_t bytes, size_t* got)
{
    *got = 0;
    if (bytes == 0)
        return nullptr;
    uint8_t* data = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
    if (data)
        *got = readbytes(w, data, size_t(bytes));
    return data;
}

void readclip(Walk& w, uint64_t bytes, bool lwo3)
{
    size_t got;
    uint8_t* data = readrest(w, bytes, &got);
    if (data)
        takeclip(w.obj, data, got, lwo3);
    std::free(data);
}

// A FORM inside the object: LWO3's SURF and CLIP.
void readform(Walk& w, const Chunk& c)
{
    uint32_t type;
    if (!readtype(w, c.bytes, &type))
        return;
    if (type == ID_SURF) {
        if (!notesurface(w.surfs, w.pos, c.bytes - TYPEBYTES, SURF_LWO3))
            w.failed = "Couldn't allocate TAGS chunk memory\n";
    } else if (type == ID_CLIP) {
        readclip(w, c.bytes - TYPEBYTES, true);
    }
}

// A TXUV map of the latest PNTS (VMAP), or of the corners of the latest POLS's records (VMAD).
void readvmap(Walk& w, const Chunk& c)
{
    size_t got;
    uint8_t* data = readrest(w, c.bytes, &got);
    if (!data)
        return;
    if (c.id == ID_VMAP) {
        takevmap(w.obj, data, got, w.base, w.points);
    } else if (w.records > 0) {
        std::free(w.surfaceat);
        w.surfaceat = nullptr;
        Surfaces s(w);
        takevmad(w.obj, data, got, w.base, w.points, [&](uint32_t r, uint32_t* start) {
            return recordword(s, r, start);
        });
    }
    std::free(data);
}

} // namespace

const char* readlwo2chunks(FILE* file, uint64_t limit, LwObject& obj)
{
    Walk w(file, limit, obj);
    if (!allocblocks(w))
        return w.failed;
    Chunk c;
    while (!w.failed && nextchunk(w, c)) {
        if (c.id == ID_PNTS)
            readpnts(w, c.bytes);
        else if (c.id == ID_POLS)
            readpols(w, c.bytes);
        else if (c.id == ID_PTAG)
            readptag(w, c.bytes);
        else if (c.id == ID_LAYR)
            readlayr(w, c.bytes);
        else if (c.id == ID_TAGS)
            readtags(w, c.bytes);
        else if (c.id == ID_SURF)
            notesurf(w, c);
        else if (c.id == ID_FORM)
            readform(w, c);
        else if (c.id == ID_CLIP)
            readclip(w, c.bytes, false);
        else if (c.id == ID_VMAP || c.id == ID_VMAD)
            readvmap(w, c);
    }
    if (!w.failed)
        w.failed = readsurfaces(file, obj, w.surfs, "Couldn't allocate TAGS chunk memory\n");
    if (w.failed)
        return w.failed;
    inlayer(w);
    endlayer(w);
    polsgridend(w.grid, obj.pols, obj.polssize / int32_t(WORDBYTES));
    return nullptr;
}
