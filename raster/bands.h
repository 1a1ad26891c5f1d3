// bands.h - the frame cut into bands of rows that are drawn side by side.
#pragma once

#include <cstdint>

// Bands of 1 << shift rows from row 0 on; the last one may be shorter.
struct bandplan {
    int32_t shift;
    int32_t count;
};

constexpr int32_t MAXBANDS = 1024;

// The bands for a picture of cols x rows drawn by `threads` threads: enough of them to
// keep every thread busy, each small enough that its picture and depth rows stay in the
// core's own cache.
bandplan planbands(int32_t cols, int32_t rows, int threads);

inline int32_t bandtop(const bandplan& p, int32_t b)
{
    return b << p.shift;
}
// The last row of band b (inclusive) of a picture of `rows` rows.
inline int32_t bandbottom(const bandplan& p, int32_t b, int32_t rows)
{
    const int64_t end = (int64_t(b) + 1) << p.shift;
    return static_cast<int32_t>(end < rows ? end - 1 : rows - 1);
}
