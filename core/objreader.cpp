// objreader.cpp - reads a LightWave object (FORM LWOB) into pnts and pols.
#include "core/objreader.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/main_68k.h"
#include "geometry/object.h"
#include "platform/platform.h"

float* pnts = nullptr;
int32_t pntssize = 0;
uint16_t* pols = nullptr;
int32_t polssize = 0;

namespace {

constexpr uint32_t ID_FORM = 0x464F524D;
constexpr uint32_t ID_LWOB = 0x4C574F42;
constexpr uint32_t ID_PNTS = 0x504E5453;
constexpr uint32_t ID_POLS = 0x504F4C53;

// The walk stops once this many chunks after the header have been looked at, plus one.
constexpr int MAXCHUNKCOUNT = 100;

// The largest block a chunk may keep: whole points and whole words, and its size still a
// positive int32_t however the byte count in the file reads.
constexpr uint64_t MAXCHUNKBYTES = 2147483640;      // 12 * 178956970

constexpr size_t POINTBYTES = 12;
constexpr size_t WORDBYTES = 2;

uint32_t be32(const uint8_t* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

[[noreturn]] void fail(FILE* file, const char* message)
{
    std::fclose(file);
    cleanup_exit(message);
}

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
uint64_t chunkbytes(FILE* file, long length, uint32_t count)
{
    uint64_t want = count;
    long here = std::ftell(file);
    if (here >= 0 && length != LONG_MAX)
        want = std::min<uint64_t>(want, here <= length ? uint64_t(length - here) : 0);
    return std::min(want, MAXCHUNKBYTES);
}

void swap32(uint8_t* data, size_t bytes)
{
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t v = be32(data + i);
        std::memcpy(data + i, &v, 4);
    }
}

void swap16(uint8_t* data, size_t bytes)
{
    for (size_t i = 0; i + 2 <= bytes; i += 2) {
        uint16_t v = uint16_t(data[i] << 8 | data[i + 1]);
        std::memcpy(data + i, &v, 2);
    }
}

struct ChunkSlot {
    void** block;                // pnts or pols
    int32_t* size;               // pntssize or polssize
    size_t unit;                 // bytes kept come in whole units
    void (*swap)(uint8_t*, size_t);
    const char* message;         // when the block cannot be had
};

// Reads a PNTS or POLS chunk of count bytes into a fresh block that replaces the slot's
// block. A chunk cut short by the end of the file keeps the whole units that were read.
// Returns false when the walk must stop (the end of the file, or a stream that fails).
bool readchunk(FILE* file, long length, uint32_t count, const ChunkSlot& slot)
{
    uint64_t want = chunkbytes(file, length, count);
    // An empty chunk still gets a block: AllocVec(0) may be null, which is no lack of memory.
    uint8_t* data = static_cast<uint8_t*>(AllocVec(want ? size_t(want) : 1));
    if (!data)
        fail(file, slot.message);
    size_t got = std::fread(data, 1, size_t(want), file);
    size_t kept = got - got % slot.unit;
    slot.swap(data, kept);

    // The block it replaces is no longer used by anyone: give it back.
    FreeVec(*slot.block);
    *slot.block = data;
    *slot.size = int32_t(kept);

    if (got < want || std::feof(file))
        return false;
    if (want < count)
        return std::fseek(file, long(count - want), SEEK_CUR) == 0;
    return true;
}

// ---------------------------------------------------------------- polygon records

// A walk over the POLS words that copies the records worth keeping towards the front.
struct PolyWalk {
    uint16_t* w;
    size_t words;
    size_t points;
    size_t in = 0;               // next word to read
    size_t out = 0;              // next word to write; never ahead of in
};

// A kept surface word is never negative, so that nothing after reads a detail group into it.
uint16_t plainsurface(uint16_t surface)
{
    if (!(surface & 0x8000))
        return surface;
    return uint16_t(std::min(0x10000 - int32_t(surface), 0x7FFF));
}

bool wellformed(const PolyWalk& p, size_t n)
{
    if (n < 3)
        return false;
    const uint16_t* index = p.w + p.in + 1;
    for (size_t k = 0; k < n; k++)
        if (index[k] >= p.points)
            return false;
    return true;
}

// Takes the record at p.in: copies it to p.out when it is well-formed, and steps past it.
// False when the record runs past the end of the words (the walk ends there).
bool takerecord(PolyWalk& p, uint16_t* surface)
{
    if (p.in >= p.words)
        return false;
    size_t n = p.w[p.in];
    if (p.in + n + 1 >= p.words)
        return false;
    *surface = p.w[p.in + n + 1];
    if (wellformed(p, n)) {
        std::memmove(p.w + p.out, p.w + p.in, (n + 2) * WORDBYTES);
        p.out += n + 2;
        p.w[p.out - 1] = plainsurface(*surface);
    }
    p.in += n + 2;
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
        uint16_t surface;
        whole = takerecord(p, &surface);    // details have no details of their own
    }
    std::rotate(p.w + parentstart, p.w + parentend, p.w + p.out);
    return whole;
}

// Leaves only well-formed plain records in the words (at least 3 points, every index below
// the point count, nothing past the end) and returns how many words they take.
size_t keepplainpolys(uint16_t* words, size_t count, size_t points)
{
    PolyWalk p{words, count, points};
    for (;;) {
        size_t start = p.out;
        uint16_t surface;
        if (!takerecord(p, &surface))
            break;
        if ((surface & 0x8000) && !takedetails(p, start))
            break;
    }
    return p.out;
}

// ---------------------------------------------------------------- reading

void checkheader(FILE* file)
{
    uint8_t header[12] = {};
    size_t got = std::fread(header, 4, 3, file);
    (void)got;              // a short header leaves zeros, which are no FORM LWOB
    if (be32(header) != ID_FORM || be32(header + 8) != ID_LWOB)
        fail(file, "This is not a(n) LW object\n");
}

void walkchunks(FILE* file, long length)
{
    const ChunkSlot pntsslot{reinterpret_cast<void**>(&pnts), &pntssize, POINTBYTES, swap32,
                             "Couldn't allocate PNTS chunk memory\n"};
    const ChunkSlot polsslot{reinterpret_cast<void**>(&pols), &polssize, WORDBYTES, swap16,
                             "Couldn't allocate POLS chunk memory\n"};
    for (int chunks = 0;;) {
        uint8_t header[8];
        if (std::fread(header, 1, 8, file) < 8)
            return;
        uint32_t id = be32(header);
        uint32_t count = be32(header + 4);
        bool more;
        if (id == ID_PNTS)
            more = readchunk(file, length, count, pntsslot);
        else if (id == ID_POLS)
            more = readchunk(file, length, count, polsslot);
        else
            more = std::fseek(file, long(count), SEEK_CUR) == 0;
        if (!more || ++chunks > MAXCHUNKCOUNT)
            return;
    }
}

float* allocarray(size_t bytes, const char* message)
{
    float* block = static_cast<float*>(AllocVec(bytes));
    if (!block)
        cleanup_exit(message);
    return block;
}

void allocworkarrays()
{
    size_t bytes = size_t(pntssize);
    lwopoints2 = allocarray(bytes, "Couldn't allocate *lwopoints2 memory\n");
    lwopoints3 = allocarray(bytes, "Couldn't allocate *lwopoints3 memory\n");
    lwonormals2 = allocarray(bytes, "Couldn't allocate *lwonormals2 memory\n");
    lwonormals3 = allocarray(bytes, "Couldn't allocate *lwonormals3 memory\n");
    lwofis = allocarray(bytes / 3, "Couldn't allocate *lwofis memory\n");
}

} // namespace

void readobject(FILE* file)
{
    long length = filelength(file);
    checkheader(file);
    walkchunks(file, length);
    std::fclose(file);

    if (pols)
        polssize = int32_t(keepplainpolys(pols, size_t(polssize) / WORDBYTES,
                                          size_t(pntssize) / POINTBYTES) * WORDBYTES);
    if (pntssize == 0 || polssize == 0)
        cleanup_exit("nincs polygon az objektben!\n");
    allocworkarrays();
}
