// polsgrid.h - where the records of pols begin, about every so many words, and how many fan
// triangles the records before each such place make: what lets the preparation and the
// drawing cut a long list into pieces side by side without walking it first.
#pragma once

#include <cstdint>

#include "core/objreader.h"
#include "core/polsrecord.h"

constexpr int32_t POLSGRIDCELLS = 1 << 16;
constexpr int64_t MINCELLWORDS = 256;

struct polsgridtable {
    const uint32_t* list = nullptr;      // the list it was found for, and its words
    int64_t words = -1;
    int64_t cellwords = MINCELLWORDS;
    int32_t cells = 0;                   // points 0 .. cells; the last is the list's end
    uint32_t at[POLSGRIDCELLS + 1];      // the first record start at or after word c * cellwords
    uint32_t tris[POLSGRIDCELLS + 1];    // fan triangles (count - 2 each) of the records before at[c]
};

// The grid of the shown object's pols (its LwObject's grid), set where the object is
// installed; null when there was no memory for one. The reader finds an object's grid as it
// writes the records; a list made otherwise is walked for it when it is installed.
extern const polsgridtable* polsgrid;

// The words of pols; 0 while there is no list.
inline int64_t polswords()
{
    return pols && polssize > 0 ? polssize / 4 : 0;
}

// Whether polsgrid is there and was found for the list that pols holds now: where it is
// not, the drawing and the preparation walk the list without it.
inline bool polsgridcurrent()
{
    return polsgrid && polsgrid->list == pols && polsgrid->words == polswords();
}

// Walks the list and finds its grid. A record that runs past the end ends the list there, as
// every walk over it ends.
void findpolsgrid(polsgridtable& grid, const uint32_t* list, int64_t words);

// The grid found while records are written one after the other into a list of at most
// `most` words: each record kept is noted with where it starts, and the end with the words
// the list then has.
struct polsgridfill {
    polsgridtable* grid = nullptr;       // the table being filled
    int32_t cell = 0;
    int64_t nextword = 0;
    int64_t tris = 0;
};
void polsgridbegin(polsgridfill& f, polsgridtable& grid, int64_t most);
inline void polsgridnote(polsgridfill& f, int64_t start, uint32_t count)
{
    while (start >= f.nextword) {
        f.grid->at[f.cell] = static_cast<uint32_t>(start);
        f.grid->tris[f.cell] = static_cast<uint32_t>(f.tris);
        f.cell++;
        f.nextword += f.grid->cellwords;
    }
    f.tris += count > 2 ? count - 2 : 0;
}
void polsgridend(polsgridfill& f, const uint32_t* list, int64_t words);
