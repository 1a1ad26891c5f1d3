// support_impl.h - the template part of support.h.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/platform.h"

template <class F> RunResult runcaptured(F&& body)
{
    RunResult r;
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    try {
        body();
    } catch (const PlatformExit& e) {
        r.code = e.code;
    }
    std::fflush(stdout);
    r.out = testing::internal::GetCapturedStdout();
    return r;
}
