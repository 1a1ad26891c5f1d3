// chunks.cpp - the pools shared among the chunks, and the chunks' records sorted into bands.
#include "raster/chunks.h"

#include <algorithm>

// Dividing by grain before count rounds each share down to whole grains: 48-byte records, grain 4
// and 3 chunks give 174762, 43690, 14563, then 58252 slots. The cap keeps record numbers within
// the 16 bits of recno.
int32_t poolshare(int count, size_t size, int32_t grain)
{
    const size_t slots = POOLBYTES / size / size_t(grain) / size_t(count) * size_t(grain);
    return static_cast<int32_t>(std::min(slots, size_t(MAXCHUNKRECORDS / grain * grain)));
}

// Size must be at least MINRECORDBYTES, or the shares could overrun the per-slot arrays, which
// have POOLSLOTS entries.
void sharepool(pool& p, int count, size_t size, int32_t grain)
{
    const size_t slots = size_t(poolshare(count, size, grain));
    const size_t entries = POOLENTRIES / size_t(count);
    for (int c = 0; c < count; c++) {
        chunk& ch = p.chunks[c];
        ch.records = p.records + size_t(c) * slots * size;
        ch.slots = static_cast<int32_t>(slots);
        ch.drawn = p.drawn + size_t(c) * slots;
        ch.bands = p.bands + size_t(c) * slots;
        ch.cols = p.cols + size_t(c) * slots;
        ch.lists = p.lists + size_t(c) * entries;
        ch.listcap = static_cast<int64_t>(entries);
        ch.polygons = p.polygons + size_t(c) * (slots + POLYGONSLACK);
        ch.polygoncap = static_cast<int32_t>(slots + POLYGONSLACK);
        startchunk(ch);
    }
}

namespace {

// How many records each band gets, into offset[b + 1]; with Columns the columns they reach.
template <bool Columns> void countbands(chunk& ch, int32_t bands)
{
    if (Columns)
        for (int32_t b = 0; b < bands; b++) {
            // An inverted range, so a band no record reaches ends with from >= to.
            ch.from[b] = INT32_MAX;
            ch.to[b] = 0;
        }
    for (int32_t r = 0; r < ch.n; r++) {
        const int32_t fb = static_cast<int32_t>(ch.bands[r] & 0xFFFF);
        const int32_t lb = static_cast<int32_t>(ch.bands[r] >> 16);
        for (int32_t b = fb; b <= lb; b++) {
            // Counted one place up, so that the running sum turns offset[b] into the start of band
            // b.
            ch.offset[b + 1]++;
            if (Columns) {
                ch.from[b] = std::min(ch.from[b], static_cast<int32_t>(ch.cols[r] & 0xFFFF));
                ch.to[b] = std::max(ch.to[b], static_cast<int32_t>(ch.cols[r] >> 16));
            }
        }
    }
}

}  // namespace

// Each record goes into the list of every band it reaches, in record order. With one band
// the list is the drawn records themselves.
void sortintobands(chunk& ch, int32_t bands, bool columns)
{
    for (int32_t b = 0; b <= bands; b++)
        ch.offset[b] = 0;
    ch.index = ch.drawn;
    // Columns need the counting pass even for one band; it also leaves offset[1] equal to n.
    if (columns)
        countbands<true>(ch, bands);
    else if (bands > 1)
        countbands<false>(ch, bands);
    else
        ch.offset[1] = ch.n;
    if (bands <= 1)
        return;
    int32_t cursor[MAXBANDS];
    // Counts 2, 0, 3 become offsets 0, 2, 2, 5. The cursors advance while filling, leaving the
    // offsets intact for bandrecords.
    for (int32_t b = 0; b < bands; b++) {
        ch.offset[b + 1] += ch.offset[b];
        cursor[b] = ch.offset[b];
    }
    // No bounds check here: the set-up must have asked roomfor before each adddrawn.
    for (int32_t r = 0; r < ch.n; r++) {
        const int32_t fb = static_cast<int32_t>(ch.bands[r] & 0xFFFF);
        const int32_t lb = static_cast<int32_t>(ch.bands[r] >> 16);
        for (int32_t b = fb; b <= lb; b++)
            ch.lists[cursor[b]++] = ch.drawn[r];
    }
    ch.index = ch.lists;
}

// Valid only after sortintobands ran with columns on every kept chunk.
void bandcolumns(const pool& p, int kept, int32_t band, int32_t& from, int32_t& to)
{
    from = INT32_MAX;
    to = 0;
    for (int c = 0; c < kept; c++) {
        from = std::min(from, p.chunks[c].from[band]);
        to = std::max(to, p.chunks[c].to[band]);
    }
}
