// colormap.cpp - the surfaces style's ramps: one for each colour of the shown object's surfaces.
#include "display/colormap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/lwobject.h"

colormaptable colormap;

void freecolormap()
{
    std::free(colormap.surfaceramp);
    colormap = colormaptable{};
}

// Each distinct colour its ramp, after the grey one; surfaces of the same colour share one.
void buildcolormap()
{
    freecolormap();
    colormap.surfaceramp = static_cast<uint8_t*>(std::calloc(size_t(std::max(lwobj.surfacecount, 1)), 1));
    if (!colormap.surfaceramp)
        return;
    colormap.surfaces = lwobj.surfacecount;
    int32_t used = 1;
    colormap.rgb[0][0] = colormap.rgb[0][1] = colormap.rgb[0][2] = 1.0f;
    for (int32_t s = 0; s < lwobj.surfacecount; s++) {
        const float* c = lwobj.surfaces[s].colour;
        int32_t r = 1;
        while (r < used && std::memcmp(colormap.rgb[r], c, sizeof colormap.rgb[r]) != 0)
            r++;
        if (r == used && used < MOSTRAMPS)
            std::memcpy(colormap.rgb[used++], c, sizeof colormap.rgb[0]);
        colormap.surfaceramp[s] = uint8_t(r < used ? r : 1 + s % (MOSTRAMPS - 1));
    }
    int32_t ramps = 1;
    while (ramps < used)
        ramps *= 2;
    colormap.ramps = ramps;
    colormap.shift = 8;
    for (int32_t r = ramps; r > 1; r /= 2)
        colormap.shift--;
    colormap.levels = 1 << colormap.shift;
}
