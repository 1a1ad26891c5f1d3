// polsgrid.cpp - the grid of pols, found by walking it or while its records are written.
#include "core/polsgrid.h"

#include <algorithm>

const polsgridtable* polsgrid = nullptr;

namespace {

int64_t cellwordsfor(int64_t words)
{
    // Rounding up keeps cells within the table: 20000000 words give 306-word cells, 65360 of them.
    return std::max(MINCELLWORDS, (words + POLSGRIDCELLS - 1) / POLSGRIDCELLS);
}

}  // namespace

void polsgridbegin(polsgridfill& f, polsgridtable& grid, int64_t most)
{
    grid.list = nullptr;
    grid.words = -1;
    grid.cellwords = cellwordsfor(most);
    f = polsgridfill{};
    f.grid = &grid;
}

void polsgridend(polsgridfill& f, const uint32_t* list, int64_t words)
{
    polsgridtable& grid = *f.grid;
    const int32_t cells = static_cast<int32_t>((words + grid.cellwords - 1) / grid.cellwords);
    for (; f.cell <= cells; f.cell++) {
        grid.at[f.cell] = static_cast<uint32_t>(words);
        grid.tris[f.cell] = static_cast<uint32_t>(f.tris);
    }
    grid.cells = cells;
    grid.list = list;
    grid.words = words;
}

void findpolsgrid(polsgridtable& grid, const uint32_t* list, int64_t words)
{
    polsgridfill f;
    polsgridbegin(f, grid, words);
    eachrecord(list, words, 0, words, [&](int64_t at, uint32_t n, const uint32_t*) { polsgridnote(f, at, n); });
    polsgridend(f, list, words);
}
