// drawing.h - what the tests of the drawing share: the platform's settings kept, bytes of
// noise, frames drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "tests/support/geometry.h"

// The thread count and the vector code as they were when it was made, put back when it goes.
struct KeepPlatform {
    int threads = platform_threads();
    int vectors = platform_vectors();
    ~KeepPlatform()
    {
        platform_setthreads(threads);
        platform_setvectors(vectors);
    }
};

// n bytes of noise, the same for the same seed.
std::vector<uint8_t> noise(size_t n, uint32_t seed);

// Three frames of the prepared shape in a fresh program of w x h, in that style and clear
// style with the overlay on or off (double-sided in the texture-map style), turned a little
// from one pass to the next: chunkybuf1 of each, one after the other. The threads and the
// vector code are the caller's.
std::vector<uint8_t> drawframes(const Shape& shape, int32_t w, int32_t h, int style, int clear, bool overlay);
