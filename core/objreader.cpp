// objreader.cpp - reads a LightWave object (FORM LWOB, LWO2 or LWO3) into pnts and pols.
#include "core/objreader.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/cutpolys.h"
#include "core/imagefind.h"
#include "core/imapread.h"
#include "core/main_68k.h"
#include "core/objfile.h"
#include "core/polsgrid.h"
#include "core/polsrecord.h"
#include "core/subdivide.h"
#include "core/surfaces.h"
#include "core/texcoords.h"
#include "geometry/object.h"
#include "platform/partsize.h"
#include "platform/platform.h"

float* pnts = nullptr;
int32_t pntssize = 0;
uint32_t* pols = nullptr;
int32_t polssize = 0;

namespace {

// The walk stops once this many chunks after the header have been looked at, plus one.
constexpr int MAXCHUNKCOUNT = 100;

constexpr size_t FILEWORDBYTES = 2;      // an LWOB polygon word in the file
static_assert(WORDBYTES == sizeof *pols);

// The file's length, or LONG_MAX when the stream cannot tell (the reads then find the end).
long filelength(FILE* file)
{
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0 || size < 0)
        return LONG_MAX;
    return size;
}

// How many of count bytes the chunk can have: no more than the file still holds, so that a
// huge byte count asks for no more memory than the data that is really there.
uint64_t chunkbytes(FILE* file, long length, uint32_t count, size_t widen)
{
    uint64_t want = count;
    long here = std::ftell(file);
    if (here >= 0 && length != LONG_MAX)
        want = std::min<uint64_t>(want, here <= length ? uint64_t(length - here) : 0);
    return std::min(want, MAXCHUNKBYTES / widen);
}

void swapinplace(uint8_t* data, const uint8_t*, size_t bytes)
{
    swap32(data, bytes);
}

// The file's 2-byte words, read into the upper half of a block twice their size, as native
// 4-byte words from the block's start: each word is read before anything overwrites it.
void widen16(uint8_t* data, const uint8_t* from, size_t bytes)
{
    uint32_t* to = reinterpret_cast<uint32_t*>(data);
    for (size_t i = 0; i < bytes / FILEWORDBYTES; i++)
        to[i] = be16(from + FILEWORDBYTES * i);
}

struct ChunkSlot {
    void** block;                // pnts or pols
    int32_t* size;               // pntssize or polssize
    size_t unit;                 // bytes kept come in whole units of the file
    size_t widen;                // bytes in the block for each byte of the file
    void (*convert)(uint8_t* block, const uint8_t* read, size_t bytes);
    const char* message;         // when the block cannot be had
};

// Reads a PNTS or POLS chunk of count bytes into a fresh block that replaces the slot's
// block. A chunk cut short by the end of the file keeps the whole units that were read.
// Returns false when the walk must stop (the end of the file, or a stream that fails), and
// then puts the slot's message in *failed if the block could not be had.
bool readchunk(FILE* file, long length, uint32_t count, const ChunkSlot& slot, const char** failed)
{
    uint64_t want = chunkbytes(file, length, count, slot.widen);
    size_t bytes = size_t(want) * slot.widen;
    // An empty chunk still gets a block: AllocVec(0) may be null, which is no lack of memory.
    uint8_t* data = static_cast<uint8_t*>(AllocVec(bytes ? bytes : 1));
    if (!data) {
        *failed = slot.message;
        return false;
    }
    size_t at = bytes - size_t(want);
    size_t got = std::fread(data + at, 1, size_t(want), file);
    size_t kept = got - got % slot.unit;
    slot.convert(data, data + at, kept);

    // The block it replaces is no longer used by anyone: give it back.
    FreeVec(*slot.block);
    *slot.block = data;
    *slot.size = int32_t(kept * slot.widen);

    if (got < want || std::feof(file))
        return false;
    if (want < count)
        return std::fseek(file, long(count - want), SEEK_CUR) == 0;
    return true;
}

// ---------------------------------------------------------------- polygon records

// A walk over the POLS words that copies the records worth keeping towards the front.
struct PolyWalk {
    uint32_t* w;                 // the file's 16-bit words, widened
    size_t words;
    size_t points;
    size_t in = 0;               // next word to read
    size_t out = 0;              // next word to write; never ahead of in
};

// A kept surface word is never negative, so that nothing after reads a detail group into it.
uint32_t plainsurface(uint32_t surface)
{
    if (!(surface & 0x8000))
        return surface;
    return std::min(0x10000 - surface, uint32_t(0x7FFF));
}

bool wellformed(const PolyWalk& p, uint32_t n)
{
    return n >= 3 && recpointsinside(recindices(p.w, int64_t(p.in)), n, uint32_t(std::min<size_t>(p.points, UINT32_MAX)));
}

// Takes the record at p.in: copies it to p.out when it is well-formed, and steps past it.
// False when the record runs past the end of the words (the walk ends there).
bool takerecord(PolyWalk& p, uint32_t* surface)
{
    const int64_t in = int64_t(p.in);
    if (p.in >= p.words || !recwhole(p.w, in, int64_t(p.words)))
        return false;
    const uint32_t n = reccount(p.w, in);
    const int64_t next = recnext(p.w, in);     // before the copy, which may overwrite it
    *surface = recsurfaceword(p.w, in);
    if (wellformed(p, n)) {
        std::memmove(p.w + p.out, p.w + p.in, size_t(recordwords(n)) * WORDBYTES);
        *recsurface(p.w, int64_t(p.out)) = plainsurface(*surface);
        p.out += size_t(recordwords(n));
    }
    p.in = size_t(next);
    return true;
}

// Takes the detail polygons that follow a parent with a negative surface word, then moves
// them in front of the parent: the depth test keeps the first of equal depths, so a detail
// lying in its parent's plane shows on top of it. False when the words ran out.
bool takedetails(PolyWalk& p, size_t parentstart)
{
    size_t parentend = p.out;
    if (p.in >= p.words)
        return false;
    size_t count = p.w[p.in++];
    bool whole = true;
    for (size_t k = 0; k < count && whole; k++) {
        uint32_t surface;
        whole = takerecord(p, &surface);    // details have no details of their own
    }
    std::rotate(p.w + parentstart, p.w + parentend, p.w + p.out);
    return whole;
}

// Leaves only well-formed plain records in the words (at least 3 points, every index below
// the point count, nothing past the end) and returns how many words they take.
size_t keepplainpolys(uint32_t* words, size_t count, size_t points)
{
    PolyWalk p{words, count, points};
    for (;;) {
        size_t start = p.out;
        uint32_t surface;
        if (!takerecord(p, &surface))
            break;
        if ((surface & 0x8000) && !takedetails(p, start))
            break;
    }
    return p.out;
}

// ---------------------------------------------------------------- reading

struct Header {
    uint32_t type;               // LWOB, LWO2 or LWO3
    uint64_t end;                // where the FORM ends: its byte count after the first 8 bytes
};

// False when the file is no FORM of ours.
bool checkheader(FILE* file, Header* form)
{
    uint8_t header[12] = {};
    size_t got = std::fread(header, 4, 3, file);
    (void)got;              // a short header leaves zeros, which are no FORM of ours
    uint32_t type = be32(header + 8);
    if (be32(header) != ID_FORM || (type != ID_LWOB && type != ID_LWO2 && type != ID_LWO3))
        return false;
    *form = {type, 8 + uint64_t(be32(header + 4))};
    return true;
}

// An SRFS chunk of count bytes: its names become the surface table after the default, in
// place of those of an SRFS before it. False when the walk must stop, as readchunk.
bool readsrfs(FILE* file, long length, uint32_t count, LwObject& obj, const char** failed)
{
    const size_t want = size_t(chunkbytes(file, length, count, 1));
    char* names = static_cast<char*>(std::calloc(want + 1, 1));
    if (!names || !plainsurfaces(obj)) {
        std::free(names);
        *failed = "Couldn't allocate SRFS chunk memory\n";
        return false;
    }
    const size_t got = std::fread(names, 1, want, file);
    std::free(obj.names);
    obj.names = names;
    if (!addsurfacenames(obj, names, got)) {
        *failed = "Couldn't allocate SRFS chunk memory\n";
        return false;
    }
    if (got < want || std::feof(file))
        return false;
    if (want < count)
        return std::fseek(file, long(count - want), SEEK_CUR) == 0;
    return true;
}

// LWOB's walk: at most 101 chunks, no pad bytes, a second PNTS, POLS or SRFS replacing the first.
// The SURF chunks are noted, to be read after the walk. Null, or the message of a block that
// could not be had.
const char* readlwobchunks(FILE* file, long length, LwObject& obj, surfacelist& surfs)
{
    const ChunkSlot pntsslot{reinterpret_cast<void**>(&obj.pnts), &obj.pntssize, POINTBYTES, 1, swapinplace,
                             "Couldn't allocate PNTS chunk memory\n"};
    const ChunkSlot polsslot{reinterpret_cast<void**>(&obj.pols), &obj.polssize, FILEWORDBYTES,
                             WORDBYTES / FILEWORDBYTES, widen16, "Couldn't allocate POLS chunk memory\n"};
    const char* failed = nullptr;
    for (int chunks = 0;;) {
        uint8_t header[8];
        if (std::fread(header, 1, 8, file) < 8)
            return nullptr;
        uint32_t id = be32(header);
        uint32_t count = be32(header + 4);
        bool more;
        if (id == ID_PNTS)
            more = readchunk(file, length, count, pntsslot, &failed);
        else if (id == ID_POLS)
            more = readchunk(file, length, count, polsslot, &failed);
        else if (id == ID_SRFS)
            more = readsrfs(file, length, count, obj, &failed);
        else if (id == ID_SURF && !notesurface(surfs, uint64_t(std::ftell(file)), count, SURF_LWOB))
            return "Couldn't allocate SRFS chunk memory\n";
        else
            more = std::fseek(file, long(count), SEEK_CUR) == 0;
        if (!more || ++chunks > MAXCHUNKCOUNT)
            return failed;
    }
}

// The five working arrays in their order; the message of the first that cannot be had.
const char* allocworkarrays(LwObject& obj)
{
    const size_t bytes = size_t(obj.pntssize);
    struct Array {
        float** block;
        size_t bytes;
        const char* message;
    };
    const Array arrays[] = {
        {&obj.lwopoints2, bytes, "Couldn't allocate *lwopoints2 memory\n"},
        {&obj.lwopoints3, bytes, "Couldn't allocate *lwopoints3 memory\n"},
        {&obj.lwonormals2, bytes, "Couldn't allocate *lwonormals2 memory\n"},
        {&obj.lwonormals3, bytes, "Couldn't allocate *lwonormals3 memory\n"},
        {&obj.lwofis, bytes / 3, "Couldn't allocate *lwofis memory\n"},
    };
    for (const Array& a : arrays) {
        *a.block = static_cast<float*>(AllocVec(a.bytes));
        if (!*a.block)
            return a.message;
    }
    return nullptr;
}

// The chunks after the header, in the walk of the form's generation.
const char* readchunks(FILE* file, long length, const Header& form, LwObject& obj)
{
    if (form.type != ID_LWOB) {
        // A stream that cannot tell its length is read until its reads come up short.
        return readlwo2chunks(file, length == LONG_MAX ? form.end : std::min(form.end, uint64_t(length)), obj);
    }
    surfacelist surfs;
    const char* failed = obj.surfaces || plainsurfaces(obj) ? readlwobchunks(file, length, obj, surfs)
                                                            : "Couldn't allocate SRFS chunk memory\n";
    if (!failed)
        failed = readsurfaces(file, obj, surfs, "Couldn't allocate SRFS chunk memory\n");
    freesurfacelist(surfs);
    if (obj.pols)
        obj.polssize = int32_t(keepplainpolys(obj.pols, size_t(obj.polssize) / WORDBYTES,
                                              size_t(obj.pntssize) / POINTBYTES) * WORDBYTES);
    if (failed)
        return failed;
    obj.grid = new (std::nothrow) polsgridtable;
    if (!obj.grid || !onelayer(obj))
        return "Couldn't allocate POLS chunk memory\n";
    findpolsgrid(*obj.grid, obj.pols, obj.polssize / int32_t(WORDBYTES));
    return nullptr;
}

// Below this many bytes a pass over a block is not worth handing to other threads: a word
// swapped in place, or a store a page, is counted as a sixteenth of a plain pass a byte.
constexpr size_t PARTBYTES = 16 * PARTWORTH;
// Pages are this size or larger: a byte written in each of these is one in every page.
constexpr size_t PAGEBYTES = 4096;

struct blockpass {
    uint8_t* data;
    size_t bytes;
    void (*each)(uint8_t* data, size_t bytes);
};

// each over ranges of whole 4-byte words that together cover the block, side by side on the
// worker threads; a short last word is left alone.
void overblock(uint8_t* data, size_t bytes, void (*each)(uint8_t*, size_t))
{
    const size_t words = bytes / 4;
    const int parts = int(std::min<size_t>(size_t(platform_threads()), bytes / PARTBYTES + 1));
    blockpass pass{data, words * 4, each};
    platform_parallel(parts, [](int part, int count, void* arg) {
        const blockpass& b = *static_cast<const blockpass*>(arg);
        const size_t words = b.bytes / 4;
        const size_t from = words * size_t(part) / size_t(count) * 4;
        const size_t to = words * size_t(part + 1) / size_t(count) * 4;
        b.each(b.data + from, to - from);
    }, &pass);
}

void touchrange(uint8_t* data, size_t bytes)
{
    for (size_t i = 0; i < bytes; i += PAGEBYTES)
        data[i] = 0;
}

}  // namespace

void swapwords(uint8_t* data, size_t bytes)
{
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t v = be32(data + i);
        std::memcpy(data + i, &v, 4);
    }
}

void swap32(uint8_t* data, size_t bytes)
{
    overblock(data, bytes, swapwords);
}

void touchblock(void* block, size_t bytes)
{
    overblock(static_cast<uint8_t*>(block), bytes, touchrange);
}

char imagenotice[100];

const char* readobjectinto(FILE* file, LwObject& obj, const char* path)
{
    long length = filelength(file);
    Header form;
    const char* failed = checkheader(file, &form) ? readchunks(file, length, form, obj)
                                                  : "This is not a(n) LW object\n";
    std::fclose(file);
    imagenotice[0] = 0;
    if (!failed) {
        // The texture coordinates come from the points and polygons as the file stores them,
        // before the hidden layers go and the cut (both carry them along), and long before the
        // preparation moves the points.
        orderimagemaps(obj);
        loadimages(obj, path, imagenotice, sizeof imagenotice);
        maketexcoords(obj);
        failed = drophiddenlayers(obj);
    }
    if (!failed)
        failed = subdivide(obj, subdivlevel, subdivasked);
    return failed ? failed : readyobject(obj);
}

const char* readyobject(LwObject& obj)
{
    if (const char* failed = cutconcavepolys(obj))
        return failed;
    if (obj.pntssize == 0 || obj.polssize == 0)
        return "nincs polygon az objektben!\n";
    return allocworkarrays(obj);
}

void readobject(FILE* file, const char* path)
{
    LwObject obj;
    const char* failed = readobjectinto(file, obj, path);
    installobject(obj);
    if (failed)
        cleanup_exit(failed);
}

namespace {

// Where the S0 name after the one at `at` begins: past its 0 and its pad byte.
size_t nextname(const char* names, size_t at, size_t bytes)
{
    at += strnlen(names + at, bytes - at) + 1;
    return at + (at & 1);
}

}  // namespace

bool addsurfacenames(LwObject& obj, const char* names, size_t bytes)
{
    size_t count = 0;
    for (size_t at = 0; at < bytes; at = nextname(names, at, bytes))
        count++;
    const size_t total = size_t(obj.surfacecount) + count;
    if (count == 0)
        return true;
    if (total > size_t(INT32_MAX) / sizeof(lwsurface))
        return false;
    void* grown = std::realloc(obj.surfaces, total * sizeof(lwsurface));
    if (!grown)
        return false;
    obj.surfaces = static_cast<lwsurface*>(grown);
    for (size_t at = 0; at < bytes; at = nextname(names, at, bytes))
        obj.surfaces[obj.surfacecount++] = defaultsurface(names + at);
    return true;
}
