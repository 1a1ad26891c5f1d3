// parts.h - how the platform's own jobs are cut into parts for platform_parallel.
#pragma once

#include <algorithm>
#include <cstddef>

#include "platform/partsize.h"
#include "platform/platform.h"

// Where part i of parts starts in n units, on a whole multiple of unit; part parts (the end
// of the last) is n itself.
inline size_t partedge(size_t n, int i, int parts, size_t unit)
{
    return i >= parts ? n : n * static_cast<size_t>(i) / static_cast<size_t>(parts) / unit * unit;
}

// One part a thread, but never more than most, and at least one.
inline int partcount(size_t most)
{
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(platform_threads()), std::max<size_t>(most, 1)));
}
