// objfile.h - what the object reader's two chunk walks share: LWOB's, and LWO2's and LWO3's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/lwobject.h"

// The largest block a chunk may keep: whole points and whole words, and its size still a
// positive int32_t however the byte counts in the file read.
constexpr uint64_t MAXCHUNKBYTES = 2147483640;      // 12 * 178956970

constexpr size_t POINTBYTES = 12;
constexpr size_t WORDBYTES = sizeof(uint32_t);   // a word of pols

// The IDs of the forms and chunks the readers look at.
constexpr uint32_t idof(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}
constexpr uint32_t ID_FORM = idof("FORM");
constexpr uint32_t ID_LWOB = idof("LWOB");
constexpr uint32_t ID_LWO2 = idof("LWO2");
constexpr uint32_t ID_LWO3 = idof("LWO3");
constexpr uint32_t ID_PNTS = idof("PNTS");
constexpr uint32_t ID_POLS = idof("POLS");
constexpr uint32_t ID_SRFS = idof("SRFS");
constexpr uint32_t ID_LAYR = idof("LAYR");
constexpr uint32_t ID_TAGS = idof("TAGS");
constexpr uint32_t ID_PTAG = idof("PTAG");
constexpr uint32_t ID_FACE = idof("FACE");
constexpr uint32_t ID_PTCH = idof("PTCH");
constexpr uint32_t ID_SUBD = idof("SUBD");
constexpr uint32_t ID_SURF = idof("SURF");
static_assert(ID_FORM == 0x464F524D && ID_PNTS == 0x504E5453);

inline uint32_t be32(const uint8_t* b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

inline uint64_t be64(const uint8_t* b)
{
    return uint64_t(be32(b)) << 32 | be32(b + 4);
}

inline uint32_t be16(const uint8_t* b)
{
    return uint32_t(b[0]) << 8 | uint32_t(b[1]);
}

// Big-endian 4-byte values to native ones, in place, side by side on the worker threads.
void swap32(uint8_t* data, size_t bytes);
// The same on this thread alone; a short last word is left alone.
void swapwords(uint8_t* data, size_t bytes);

// The pages of a block just had from AllocVec (all zeros) taken in side by side on the worker
// threads, before a read fills them one after the other and would take them in one by one.
void touchblock(void* block, size_t bytes);

// The S0 names of a chunk's bytes (each ended by a 0 and padded to an even length; the last
// may lack its 0 when the byte after the chunk's is one) made entries 1, 2, ... after the
// table's: false when the table cannot grow.
bool addsurfacenames(LwObject& obj, const char* names, size_t bytes);

// Walks the chunks of a FORM LWO2 or LWO3, from just after its 12-byte header up to `limit`
// bytes into the file, appending every layer's points to obj.pnts and its records to
// obj.pols. Null, or the message of a block that could not be had (the walk stops there).
const char* readlwo2chunks(FILE* file, uint64_t limit, LwObject& obj);
