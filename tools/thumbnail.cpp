// thumbnail.cpp - cutting the drawn object out of a frame and averaging it down to a square RGBA picture.
#include "tools/thumbnail.h"

#include <algorithm>

namespace {

struct Box {
    int32_t x0, y0, x1, y1;      // x1 and y1 one past the last drawn column and row
};

bool drawnbox(const uint8_t* pixels, int32_t w, int32_t h, Box& box)
{
    box = Box{w, h, 0, 0};
    for (int32_t y = 0; y < h; y++) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(w);
        int32_t first = 0;
        while (first < w && row[first] == 0)
            first++;
        if (first == w)
            continue;
        int32_t last = w - 1;
        while (row[last] == 0)
            last--;
        box.x0 = std::min(box.x0, first);
        box.x1 = std::max(box.x1, last + 1);
        box.y0 = std::min(box.y0, y);
        box.y1 = y + 1;
    }
    return box.x1 > box.x0;
}

// Sums of one output pixel: colour of the drawn pixels, how many were drawn, how many looked at.
struct Cell {
    uint32_t r, g, b, drawn, seen;
};

// The source pixels [first, end) that make output pixel i, from a square of side pixels
// starting at start scaled to size; never empty, so that a square smaller than the output is
// repeated, not lost.
struct Span {
    int32_t first, end;
};

Span span(int32_t i, int32_t start, int32_t side, int32_t size)
{
    const int32_t first = static_cast<int32_t>(static_cast<int64_t>(i) * side / size);
    const int32_t end = std::max(first + 1, static_cast<int32_t>(static_cast<int64_t>(i + 1) * side / size));
    return Span{start + first, start + end};
}

// Adds source row y (which may lie outside the frame: then nothing is drawn there) to cells.
void addrow(const uint8_t* pixels, int32_t w, int32_t h, const uint32_t* palette, int32_t y,
            const std::vector<Span>& columns, Cell* cells)
{
    const size_t rowstart = static_cast<size_t>(y) * static_cast<size_t>(w);
    for (size_t ox = 0; ox < columns.size(); ox++) {
        const Span col = columns[ox];
        Cell& c = cells[ox];
        c.seen += static_cast<uint32_t>(col.end - col.first);
        if (y < 0 || y >= h)
            continue;
        const int32_t from = std::max(col.first, 0), to = std::min(col.end, w);
        for (int32_t x = from; x < to; x++) {
            const uint8_t v = pixels[rowstart + static_cast<size_t>(x)];
            if (v == 0)
                continue;
            const uint32_t rgb = palette[v];
            c.r += rgb >> 16 & 0xFF;
            c.g += rgb >> 8 & 0xFF;
            c.b += rgb & 0xFF;
            c.drawn++;
        }
    }
}

uint8_t average(uint32_t sum, uint32_t n)
{
    return static_cast<uint8_t>(n ? (sum + n / 2) / n : 0);
}

void storerow(const Cell* cells, int32_t size, uint8_t* out)
{
    for (int32_t ox = 0; ox < size; ox++, out += 4) {
        const Cell& c = cells[ox];
        out[0] = average(c.r, c.drawn);
        out[1] = average(c.g, c.drawn);
        out[2] = average(c.b, c.drawn);
        out[3] = average(c.drawn * 255, c.seen);
    }
}

}  // namespace

void thumbnailframe(int32_t size, int32_t& w, int32_t& h)
{
    h = (3 * size + 3) / 4 * 4;
    w = h / 4 * 5;
}

bool composethumbnail(const uint8_t* pixels, int32_t w, int32_t h, const uint32_t* palette,
                      int32_t size, std::vector<uint8_t>& rgba)
{
    rgba.clear();
    Box box;
    if (size <= 0 || !drawnbox(pixels, w, h, box))
        return false;
    const int32_t extent = std::max(box.x1 - box.x0, box.y1 - box.y0);
    const int32_t side = extent + 2 * std::max(1, extent / 40);
    const int32_t x0 = (box.x0 + box.x1 - side) / 2;
    const int32_t y0 = (box.y0 + box.y1 - side) / 2;
    rgba.assign(static_cast<size_t>(size) * static_cast<size_t>(size) * 4, 0);
    std::vector<Cell> cells(static_cast<size_t>(size));
    std::vector<Span> columns(static_cast<size_t>(size));
    for (int32_t ox = 0; ox < size; ox++)
        columns[static_cast<size_t>(ox)] = span(ox, x0, side, size);
    for (int32_t oy = 0; oy < size; oy++) {
        std::fill(cells.begin(), cells.end(), Cell{});
        const Span rows = span(oy, y0, side, size);
        for (int32_t y = rows.first; y < rows.end; y++)
            addrow(pixels, w, h, palette, y, columns, cells.data());
        storerow(cells.data(), size, rgba.data() + static_cast<size_t>(oy) * static_cast<size_t>(size) * 4);
    }
    return true;
}
