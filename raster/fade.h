// fade.h - whole buffers cleared, faded or blurred, and the depth buffer cleared.
//
// Each works in parts on the worker threads when the buffer is large; fade and blur with the
// widest code platform_vectors() allows, which gives the same bytes as the plain loops. In
// the surfaces style they step the level within each pixel's ramp (display/colormap.h), never
// into another ramp.
#pragma once

#include <cstddef>
#include <cstdint>

// Zero bytes, all of them.
void clearbuf(void* buffer, int64_t bytes);
// Every row of width x height but the last: a sixteenth darker, and one step more.
void fadebuf(const uint8_t* src, uint8_t* dst);
// The mean of the four neighbours, a little darker. shift 0 blurs in place of the source
// rows; shift 1 reads the source one row lower and writes the destination one row higher, so
// the picture rises by two rows (clear style 3).
void blurbuf(const uint8_t* src, uint8_t* dst, int shift = 0);
// All of zbuf. The frames clear their depth rows band by band as they draw (framedraw.h);
// the benchmark and the tests call this.
void clearzbuf();
