// tridraw_avx2.h - the drawers of tridraw_avx2.cpp, for tridrawer's choice alone.
#pragma once

#include "raster/tridraw.h"

#ifdef KELMO_AVX2
tridrawfn tridrawer_avx2(trikind kind);
#else
// Built without the AVX2 files, where platform_vectors() never allows them.
inline tridrawfn tridrawer_avx2(trikind) { return nullptr; }
#endif
