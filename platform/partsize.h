// partsize.h - how much work a part of a side-by-side job must have to be worth a thread.
//
// Every job that is cut into parts for platform_parallel keeps a part on the calling thread
// below the same amount of work: PARTWORTH bytes of a plain pass over memory (a load, a few
// operations and a store a byte). Below it, waking a worker and moving the part's cache
// lines to its core cost more than the part saves. A job whose unit is not a byte of such a
// pass (a point, a word of the polygon list, a pixel of a table look-up) sets its own
// threshold from this one, scaled by what its unit costs, and says why where it does.
//
// The thresholds only decide how many parts a job has: the parts give the same bytes on any
// cut, so they may be changed freely for speed.
#pragma once

#include <cstddef>

constexpr size_t PARTWORTH = size_t(64) << 10;

// The fuzz build cuts the parts of the reading small, so that its small inputs are read side
// by side too and go the ways large objects go.
#ifdef KELMO_SMALLPARTS
constexpr bool SMALLPARTS = true;
#else
constexpr bool SMALLPARTS = false;
#endif
