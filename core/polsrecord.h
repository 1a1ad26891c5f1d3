// polsrecord.h - the one layout of a record of pols: its point count, that many point indices, its surface word.
//
// Every walk over a polygon list steps with these: the readers as they keep records, the
// grid, the preparation's normals, the drawing's set-up and the lights of drawn points. A
// walk goes on while a record's indices lie inside the list (recinside); the first that
// runs past the end ends the list there. The readers keep only whole records, surface word
// included (recwhole).
#pragma once

#include <cstdint>

// The words a record of n points takes: the count, the indices, the surface word.
constexpr int64_t recordwords(uint32_t n)
{
    return int64_t(n) + 2;
}

inline uint32_t reccount(const uint32_t* list, int64_t at)
{
    return list[at];
}

inline const uint32_t* recindices(const uint32_t* list, int64_t at)
{
    return list + at + 1;
}

// Where the surface word of the record at `at` lies in the list.
inline int64_t recsurfaceat(const uint32_t* list, int64_t at)
{
    return at + int64_t(list[at]) + 1;
}

inline uint32_t* recsurface(uint32_t* list, int64_t at)
{
    return list + recsurfaceat(list, at);
}

inline uint32_t recsurfaceword(const uint32_t* list, int64_t at)
{
    return list[recsurfaceat(list, at)];
}

// Where the record after the one at `at` begins.
inline int64_t recnext(const uint32_t* list, int64_t at)
{
    return at + recordwords(list[at]);
}

// Where a record begins, from its indices (the drawing lists its polygons so).
inline int64_t recstart(const uint32_t* list, const uint32_t* indices)
{
    return indices - 1 - list;
}

// Whether the indices of the record at `at` (< words) lie inside the list's words.
inline bool recinside(const uint32_t* list, int64_t at, int64_t words)
{
    return at + int64_t(list[at]) < words;
}

// Whether its surface word does too: the record is whole.
inline bool recwhole(const uint32_t* list, int64_t at, int64_t words)
{
    return recsurfaceat(list, at) < words;
}

// Whether every index of a record of n points names one of `points` points.
inline bool recpointsinside(const uint32_t* idx, uint32_t n, uint32_t points)
{
    for (uint32_t k = 0; k < n; k++)
        if (idx[k] >= points)
            return false;
    return true;
}

// The records from word `from` on that begin before `to`, in list order, while their indices
// lie inside the list: each(at, n, indices) for each. Returns where the walk stopped: the
// first record at or after `to`, or the one that runs past the end.
template <class Each>
inline int64_t eachrecord(const uint32_t* list, int64_t words, int64_t from, int64_t to, const Each& each)
{
    int64_t at = from;
    while (at < to && at < words && recinside(list, at, words)) {
        each(at, list[at], list + at + 1);
        at = recnext(list, at);
    }
    return at;
}
