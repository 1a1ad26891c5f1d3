// present.cpp - the palette pass of the presentation, one table look-up a pixel.
#include "platform/common/present.h"

void convertpicture(const uint8_t* src, uint32_t* dst, size_t count, const uint32_t colours[256])
{
    for (size_t i = 0; i < count; i++)
        dst[i] = colours[src[i]];
}
