// chunks.h - a frame's records, set up in chunks side by side and sorted into the bands of
// rows they reach; the pools the chunks share.
//
// A drawer sets its records up in chunks, one worker each. A chunk numbers its records in the
// order its drawer meets them and, once they are all set up, lists for every band of the
// frame the records that reach it (count, prefix sum, scatter). A band draws the records of
// every chunk, chunk after chunk, each chunk's in its order: the order of one thread walking
// them all, so every pixel sees the same depth tests and the same additions.
//
// A pool holds the records of one kind of job and is shared by the chunks of one batch;
// framedraw.h hands pools out (takepool) and says when one may be filled again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/bands.h"

// A record's number in its chunk, as the band lists hold it; a chunk numbers at most
// MAXCHUNKRECORDS of them.
using recno = uint16_t;
constexpr int32_t MAXCHUNKRECORDS = 65536;

constexpr int MAXCHUNKS = 64;

// A pool's room: bytes of records, record slots (for records of MINRECORDBYTES and up), and
// band entries.
constexpr size_t POOLBYTES = size_t(8) << 20;
constexpr size_t MINRECORDBYTES = 32;
constexpr size_t POOLSLOTS = POOLBYTES / MINRECORDBYTES;
constexpr size_t POOLENTRIES = size_t(4) << 20;
// Polygons a chunk of triangles lists as it meets them: at most one for each record it has
// room for, and one for each of the POLYGONSLACK triangles that may wait for their set-up.
constexpr int32_t POLYGONSLACK = 8;
constexpr size_t POOLPOLYGONS = POOLSLOTS + size_t(MAXCHUNKS) * POLYGONSLACK;

// The records of one chunk that reach a band, in their order: records[index[0..n-1]]; the
// records' type is their drawer's.
struct recordlist {
    const void* records;
    const recno* index;
    int32_t n;
};

struct chunk {
    // Its share of the pool.
    unsigned char* records;
    int32_t slots;                // records it has room for
    recno* drawn;                 // the numbers of the records that are drawn, in order
    uint32_t* bands;              // ... the bands each reaches: first | last << 16
    uint32_t* cols;               // ... the columns each can reach: from | to << 16 (triangles)
    recno* lists;
    int64_t listcap;              // band entries it has room for
    uint32_t* polygons;           // where the polygons its drawer met begin (triangles)
    int32_t polygoncap;

    int32_t n;                    // records drawn
    int32_t npolygons;
    int64_t entries;              // band entries they take
    // The band lists: band b's records are index[offset[b]] .. index[offset[b + 1] - 1].
    const recno* index;
    int32_t offset[MAXBANDS + 1];
    int32_t from[MAXBANDS];       // the columns from .. to - 1 the records of each band can
    int32_t to[MAXBANDS];         // reach (triangles)
};

struct pool {
    alignas(64) unsigned char records[POOLBYTES];
    recno drawn[POOLSLOTS];
    uint32_t bands[POOLSLOTS];
    uint32_t cols[POOLSLOTS];
    recno lists[POOLENTRIES];
    uint32_t polygons[POOLPOLYGONS];
    chunk chunks[MAXCHUNKS];
};

// The pool shared evenly among `count` chunks of records `size` bytes each, every chunk's
// room a whole number of `grain` records: poolshare records each.
int32_t poolshare(int count, size_t size, int32_t grain);
void sharepool(pool& p, int count, size_t size, int32_t grain);

// A chunk emptied for its set-up.
inline void startchunk(chunk& ch)
{
    ch.n = 0;
    ch.entries = 0;
    ch.npolygons = 0;
}

// The bands rows first..last reach, as chunk::bands holds them, and how many that is.
inline uint32_t bandrange(int32_t first, int32_t last, int32_t shift)
{
    return static_cast<uint32_t>(first >> shift) | static_cast<uint32_t>(last >> shift) << 16;
}
inline int64_t bandspread(uint32_t range)
{
    return int64_t(range >> 16) - int64_t(range & 0xFFFF) + 1;
}

// Whether the chunk's lists have room for `entries` more band entries.
inline bool roomfor(const chunk& ch, int64_t entries)
{
    return ch.entries + entries <= ch.listcap;
}

// Record r drawn, reaching the bands of range (and the columns cols); the caller has made
// sure of the room.
inline void adddrawn(chunk& ch, recno r, uint32_t range, uint32_t cols)
{
    const int32_t n = ch.n;       // read once: the stores below may alias it
    ch.drawn[n] = r;
    ch.bands[n] = range;
    ch.cols[n] = cols;
    ch.n = n + 1;
    ch.entries += bandspread(range);
}

// The band lists of the chunk's drawn records for a frame of `bands` bands, and with
// columns each band's columns.
void sortintobands(chunk& ch, int32_t bands, bool columns);

inline recordlist bandrecords(const chunk& ch, int32_t band)
{
    return {ch.records, ch.index + ch.offset[band], ch.offset[band + 1] - ch.offset[band]};
}

// The columns from .. to - 1 that the records of chunks 0 .. kept - 1 can reach in the band
// (from >= to: none).
void bandcolumns(const pool& p, int kept, int32_t band, int32_t& from, int32_t& to);
