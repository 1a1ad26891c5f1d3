// avx2.h - the one way code is compiled for AVX2: each *_avx2.cpp includes this and puts its
// vector code between AVX2_BEGIN and AVX2_END.
//
// What stands between the two is compiled for AVX2 and FMA and lives in an anonymous
// namespace: an inline function compiled for AVX2 with external linkage could stand in for
// its plain copy in another file and run on a processor without AVX2. Headers included
// before AVX2_BEGIN stay plain, so every standard header goes there; the headers made to be
// included after it (rowwalk.h, plainspan.h, simd8.h) have internal linkage and include
// nothing new, so the file gets an AVX2 copy of its own of what they define. The
// entry points the plain code calls follow AVX2_END and only hand the AVX2 functions out.
// Nothing is fused that is not written as a fused operation: -ffp-contract=off holds here
// too. The files are built on x86 alone, where CMakeLists.txt defines KELMO_AVX2, and their
// code runs only while platform_vectors() is VECTORS_AVX2.
#pragma once

#ifndef KELMO_AVX2
#error "AVX2 code is built on x86 only, where CMakeLists.txt defines KELMO_AVX2"
#endif

#include <immintrin.h>

#ifdef __clang__
// clang takes no GCC target pragma: the same by an attribute on every function in between.
#define AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2,fma\"))), apply_to = function)")
#define AVX2_END _Pragma("clang attribute pop")
#else
#define AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,fma\")")
#define AVX2_END _Pragma("GCC pop_options")
#endif
