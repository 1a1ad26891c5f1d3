// tridraw_avx2.cpp - the span kernels on 256-bit vectors, for processors that have them.
#include "raster/tridraw.h"

tridrawfn tridrawer_wide(trikind)
{
    return nullptr;
}
