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

// ---------------------------------------------------------------- the file's records
// A record of a POLS chunk is a 2-byte word whose low 10 bits are its count, then that many
// VX indices: two bytes, or four when the first is 0xFF (the low 24 bits then). Every
// reading of a record goes through these.

// The bytes of the VX index at q.
inline size_t vxbytes(const uint8_t* q)
{
    return q[0] == LONGVX ? 4 : 2;
}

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

// The count of the record at p, when its count word and its indices in their short form
// lie before end; false when it is not whole.
inline bool vxcount(const uint8_t* p, const uint8_t* end, uint32_t* count)
{
    if (end - p < 2)
        return false;
    const uint32_t n = be16(p) & COUNTBITS;
    if (size_t(end - p - 2) < 2 * size_t(n))
        return false;
    *count = n;
    return true;
}

// A triangle's record read as one 8-byte value (the count word, then three indices): true
// when none of the indices is a long one.
inline bool shortindices(uint64_t eight)
{
    return ((eight >> 40) & 0xFF) != LONGVX && ((eight >> 24) & 0xFF) != LONGVX &&
           ((eight >> 8) & 0xFF) != LONGVX;
}

// The indices of the record at p, whose count vxcount gave, handed to put(k, v) for k = 1 to
// count in order; the record's bytes, or 0 when a long index leaves no room for the rest
// before end (put may then have had some of them).
template <class Put> inline size_t vxindices(const uint8_t* p, const uint8_t* end, uint32_t count, const Put& put)
{
    const uint8_t* q = p + 2;
    if (count == 3) {
        // The usual record, a triangle whose indices all take two bytes, in one read.
        const uint64_t eight = be64(p);
        if (shortindices(eight)) {
            put(1, uint32_t(eight >> 32) & 0xFFFF);
            put(2, uint32_t(eight >> 16) & 0xFFFF);
            put(3, uint32_t(eight) & 0xFFFF);
            return 8;
        }
    }
    if (size_t(end - q) >= 4 * size_t(count)) {
        // Room for every index in its long form: each one is read as four bytes.
        for (uint32_t k = 1; k <= count; k++) {
            const uint32_t four = be32(q);
            const bool longvx = (four >> 24) == LONGVX;
            put(k, longvx ? four & VXBITS : four >> 16);
            q += longvx ? 4 : 2;
        }
        return size_t(q - p);
    }
    for (uint32_t k = 1; k <= count; k++) {
        uint32_t v = 0;
        if (!takevx(q, end, count - k, &v))
            return 0;
        put(k, v);
    }
    return size_t(q - p);
}

// The bytes of the record at p, or 0 when it is not whole before end; its count in *count.
inline size_t recordbytes(const uint8_t* p, const uint8_t* end, uint32_t* count)
{
    if (!vxcount(p, end, count))
        return 0;
    return vxindices(p, end, *count, [](uint32_t, uint32_t) {});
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
