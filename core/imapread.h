// imapread.h - the image maps of a file read into the object: clips, the colour channel's image layers, the UV maps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/lwobject.h"

// The TXUV maps as the file gives them, kept while the object is read: a point's (u, v) in a
// map (VMAP), and one corner's of one record (VMAD), which wins there.
struct uvpoint {
    uint32_t map;                // into names
    uint32_t point;              // a point of pnts, as read
    float u, v;
};
struct uvcorner {
    uint32_t map;
    uint32_t point;
    uint32_t record;             // the word of pols its record begins at, as read
    float u, v;
};
struct uvread {
    char** names = nullptr;
    int32_t count = 0, cap = 0;
    uvpoint* points = nullptr;
    size_t npoints = 0, cappoints = 0;
    uvcorner* corners = nullptr;
    size_t ncorners = 0, capcorners = 0;
};

// Every read below stays inside [d, d + len). Without memory, what could not be kept is
// passed over: a textured surface then shows its colour, and nothing else changes.

// An LWO2 CLIP chunk's data, or an LWO3 FORM CLIP's after its type.
void takeclip(LwObject& obj, const uint8_t* d, size_t len, bool lwo3);

// A BLOK sub-chunk of surface `surface` (LWO2: 2-byte lengths; LWO3: a FORM BLOK's data
// after its type, 4-byte lengths). Kept when its header is IMAP and its channel COLR; a
// block without CHAN counts as colour when `colour` (the node graph's Color input).
void takeblock(LwObject& obj, int32_t surface, const uint8_t* d, size_t len, bool lwo3, bool colour);

// LWOB's texture sub-chunks of one SURF, in order: a CTEX starts a colour layer (the image
// maps alone), the T... that follow describe it.
struct lwobtexture {
    int32_t imap = -1;           // the layer the T... describe, or -1
    int32_t count = 0;           // CTEX met in this surface, for their order
};
void takelwobtexture(LwObject& obj, int32_t surface, lwobtexture& t, uint32_t id, const uint8_t* d, size_t len);

// A VMAP or VMAD chunk's data: TXUV maps of dimension 2 only. `base` and `points`: the
// latest PNTS's first point and its count; `record(r, &start)` finds the word the latest
// POLS's record r begins at (false: no such record, or it was dropped).
void takevmap(LwObject& obj, const uint8_t* d, size_t len, uint32_t base, uint32_t points);
template <class Record>
void takevmad(LwObject& obj, const uint8_t* d, size_t len, uint32_t base, uint32_t points, const Record& record);

// Once the surfaces are read: each surface's layers in the byte order of their ordinals (the
// file's order among equal ones).
void orderimagemaps(LwObject& obj);

void freeuvread(LwObject& obj);

// ---------------------------------------------------------------- the pieces the readers share

// A VX index at p; false when it does not lie whole before end.
inline bool readvx(const uint8_t*& p, const uint8_t* end, uint32_t* v)
{
    if (end - p < 2)
        return false;
    if (p[0] != 0xFF) {
        *v = uint32_t(p[0]) << 8 | p[1];
        p += 2;
        return true;
    }
    if (end - p < 4)
        return false;
    *v = (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    p += 4;
    return true;
}

// The map's number for a name running at most to end; -1 without memory.
int32_t uvmapnumber(LwObject& obj, const uint8_t* name, const uint8_t* end);
bool adduvcorner(LwObject& obj, const uvcorner& c);
// The header of a VMAP or VMAD: TXUV of dimension 2; p is left after the name.
bool txuvheader(const uint8_t*& p, const uint8_t* end, int32_t* map, LwObject& obj);
float readf4(const uint8_t* b);

template <class Record>
void takevmad(LwObject& obj, const uint8_t* d, size_t len, uint32_t base, uint32_t points, const Record& record)
{
    const uint8_t* p = d;
    const uint8_t* const end = d + len;
    int32_t map;
    if (!txuvheader(p, end, &map, obj))
        return;
    for (;;) {
        uint32_t point, poly, start;
        if (!readvx(p, end, &point) || !readvx(p, end, &poly) || end - p < 8)
            return;
        const float u = readf4(p), v = readf4(p + 4);
        p += 8;
        if (point < points && record(poly, &start) &&
            !adduvcorner(obj, {uint32_t(map), base + point, start, u, v}))
            return;
    }
}
