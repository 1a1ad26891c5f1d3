// cpu.cpp - which code runs on this processor: asked once, at start-up.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace {

// The widest code both built in and run by the processor. The AVX2 files are built on x86
// alone (KELMO_AVX2); SSE2 is part of every x86-64.
int widest()
{
#ifdef KELMO_AVX2
    __builtin_cpu_init();       // this runs before main, perhaps before the library's own set-up
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        return VECTORS_AVX2;
#endif
#ifdef __SSE2__
    return VECTORS_SSE2;
#else
    return VECTORS_PLAIN;
#endif
}

bool plainasked()
{
    const char* v = std::getenv("KELMO_PLAIN");
    return v && *v && std::strcmp(v, "0") != 0;
}

const int processor = widest();
std::atomic<int> chosen{plainasked() ? VECTORS_PLAIN : processor};

}  // namespace

int platform_vectors()
{
    return chosen.load(std::memory_order_relaxed);
}

void platform_setvectors(int level)
{
    chosen.store(level < VECTORS_PLAIN ? VECTORS_PLAIN : level > processor ? processor : level,
                 std::memory_order_relaxed);
}
