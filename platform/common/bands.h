// bands.h - how the platform's own passes cut their work into parts for the worker threads.
#pragma once

#include <algorithm>
#include <cstddef>

#include "platform/platform.h"

// Where part i of parts starts in n units, on a whole multiple of unit; part parts (the end
// of the last) is n itself.
inline size_t bandedge(size_t n, int i, int parts, size_t unit)
{
    return i >= parts ? n : n * static_cast<size_t>(i) / static_cast<size_t>(parts) / unit * unit;
}

// One part a thread, but never more than most, and at least one.
inline int bandparts(size_t most)
{
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(platform_threads()), std::max<size_t>(most, 1)));
}
