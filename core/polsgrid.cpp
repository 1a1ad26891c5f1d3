// polsgrid.cpp - the grid of pols, found by walking it or while its records are written.
#include "core/polsgrid.h"

#include <algorithm>

// Cuts a polygon list into cells and notes the first record at or after each cell boundary. Begin
// sizes the cells, records are noted in list order, and end closes the table. Fills share one
// table, so they cannot overlap.
polsgridtable polsgrid;

namespace {

int64_t cellwordsfor(int64_t words)
{
    // Rounding up keeps cells within the table: 20000000 words give 306-word cells, 65360 of them.
    return std::max(MINCELLWORDS, (words + POLSGRIDCELLS - 1) / POLSGRIDCELLS);
}

}  // namespace

void polsgridbegin(polsgridfill& f, int64_t most)
{
    polsgrid.list = nullptr;
    // No list has -1 words, so even a null pols cannot match mid-fill.
    polsgrid.words = -1;
    polsgrid.cellwords = cellwordsfor(most);
    f = polsgridfill{};
}

void polsgridend(polsgridfill& f, const uint32_t* list, int64_t words)
{
    const int32_t cells = static_cast<int32_t>((words + polsgrid.cellwords - 1) / polsgrid.cellwords);
    // Boundaries after the last record's start get the list's end and the full triangle count.
    for (; f.cell <= cells; f.cell++) {
        polsgrid.at[f.cell] = static_cast<uint32_t>(words);
        polsgrid.tris[f.cell] = static_cast<uint32_t>(f.tris);
    }
    polsgrid.cells = cells;
    polsgrid.list = list;
    polsgrid.words = words;
}

void findpolsgrid(const uint32_t* list, int64_t words)
{
    polsgridfill f;
    polsgridbegin(f, words);
    for (int64_t i = 0; i < words;) {
        const uint32_t n = list[i];
        if (i + n >= words)
            break;
        polsgridnote(f, i, n);
        i += int64_t(n) + 2;
    }
    polsgridend(f, list, words);
}
