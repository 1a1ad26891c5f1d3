// setup_avx2.h - the set-up of setup_avx2.cpp, for setup8's choice alone.
#pragma once

#include "raster/triblock.h"

#ifdef KELMO_AVX2
template <int NA> setup8fn<NA> setup8_avx2();
#else
// Built without the AVX2 files, where platform_vectors() never allows them.
template <int NA> setup8fn<NA> setup8_avx2() { return nullptr; }
#endif
