// pointparts.h - the points of a job cut into ranges of whole groups of eight, side by side on
// the worker threads.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/partsize.h"
#include "platform/platform.h"

// Below this many points a range is not worth handing to another thread: a point, read,
// turned or lit and written, is counted as sixteen bytes of a plain pass.
constexpr int32_t POINTSPERPART = int32_t(PARTWORTH / 16);
constexpr int MAXPOINTPARTS = 256;

// How many ranges n points are cut into.
inline int pointparts(int32_t n)
{
    return std::max<int32_t>(1, std::min<int32_t>({platform_threads(), n / POINTSPERPART, MAXPOINTPARTS}));
}

// fn(part, from, to) for the `parts` ranges [from, to) that together cover n points, in whole
// groups of eight, side by side on the threads; fn is called only for ranges with points.
template <class Fn> void eachpart(int32_t n, int parts, const Fn& fn)
{
    auto range = [](int part, int count, void* arg) {
        const auto& [points, each] = *static_cast<const std::pair<int32_t, const Fn*>*>(arg);
        const int32_t groups = (points + 7) / 8;
        const int32_t from = static_cast<int32_t>(int64_t(groups) * part / count) * 8;
        const int32_t to = std::min(points, static_cast<int32_t>(int64_t(groups) * (part + 1) / count) * 8);
        if (from < to)
            (*each)(part, from, to);
    };
    std::pair<int32_t, const Fn*> job{n, &fn};
    platform_parallel(parts, range, &job);
}

// fn(from, to) over ranges that cover the n points.
template <class Fn> void overpoints(int32_t n, const Fn& fn)
{
    eachpart(n, pointparts(n), [&](int, int32_t from, int32_t to) { fn(from, to); });
}
