// clock.h - ElapsedTime on a monotonic clock, shared by the backends that run on real time.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/platform.h"

// The steady clock in nanoseconds, never 0 (0 marks a context that has not been used).
inline uint64_t steadynanoseconds()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    return ns > 0 ? static_cast<uint64_t>(ns) : 1;
}

// Nanoseconds as unsigned 16.16 seconds, saturated at the largest value.
inline uint32_t nanosecondsto1616(uint64_t ns)
{
    const uint64_t whole = ns / 1000000000u;
    if (whole >= 0x10000u)
        return 0xFFFFFFFFu;
    const uint64_t frac = (ns % 1000000000u) * 65536u / 1000000000u;
    return static_cast<uint32_t>((whole << 16) | frac);
}

// Time since the previous call on ctx, which then remembers now; 0 on a fresh context.
inline uint32_t clockelapsed(EClockVal* ctx, uint64_t now)
{
    if (!ctx)
        return 0;
    const uint64_t last = ctx->last;
    ctx->last = now;
    if (last == 0 || now < last)
        return 0;
    return nanosecondsto1616(now - last);
}
