// support_impl.h - the template part of support.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/platform.h"

// Runs body with both output streams captured and turns a PlatformExit into its code; flushing
// before and after keeps earlier buffered text out and the body's own in.
template <class F> RunResult runcaptured(F&& body)
{
    RunResult r;
    std::fflush(stdout);
    std::fflush(stderr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        body();
    } catch (const PlatformExit& e) {
        r.code = e.code;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}
