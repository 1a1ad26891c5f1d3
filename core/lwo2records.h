// lwo2records.h - the polygon records of a POLS chunk decoded into pols, one after the other or side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/objfile.h"
#include "core/polsgrid.h"

constexpr uint32_t COUNTBITS = 0x3FF;        // of a record's first word; the six above are flags
constexpr uint8_t LONGVX = 0xFF;             // first byte of a 4-byte index
constexpr uint32_t VXBITS = 0xFFFFFF;

// Where the records of one POLS chunk go.
struct Records {
    uint32_t* out;               // the next record
    uint32_t* end;               // the block's end: a record that does not fit ends the chunk
    uint32_t base;               // added to every index
    uint32_t points;             // an index at or beyond this drops its record
    polsgridfill* grid;
    const uint32_t* first;       // the block's start, where record numbers count from
    uint32_t* dropped;           // the numbers of the records dropped, with room for droppedcap
    size_t droppedcap;
    size_t ndropped = 0;
    size_t n = 0;                // records met, dropped ones too
    bool full = false;
    bool droproom = false;       // a record was to be dropped with no room to note it
};

// A VX index at q, with `after` more indices of two bytes at least to come before end:
// false when there is no room for them all.
inline bool takevx(const uint8_t*& q, const uint8_t* end, size_t after, uint32_t* v)
{
    if (q[0] != LONGVX) {
        *v = be16(q);
        q += 2;
        return true;
    }
    if (size_t(end - q) < 4 + 2 * after)
        return false;
    *v = be32(q) & VXBITS;
    q += 4;
    return true;
}

// Takes the whole records of [p, end) and returns where the first one that is not whole
// begins. Each record is written out before it is judged; only a kept one moves `out` on.
const uint8_t* takerecords(const uint8_t* p, const uint8_t* end, Records& r);

// The same records with the same result, decoded side by side on the worker threads when
// [p, end) is large enough to be worth it and nothing in it is out of the ordinary (a record
// dropped, the block full); else one after the other, as takerecords.
const uint8_t* takemanyrecords(const uint8_t* p, const uint8_t* end, Records& r);

// Where the first (VX record, U2 tag) pair of [p, end) that is not whole begins, when every
// pair before it has the tag 0, found side by side on the worker threads; null when a tag is
// not 0, or [p, end) is too small to be worth it.
const uint8_t* untaggedpairs(const uint8_t* p, const uint8_t* end);
