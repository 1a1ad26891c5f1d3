// palette.cpp - the gamma-bent grey ramp, or the colour map of the surfaces style.
#include "display/palette.h"

#include <cmath>

#include "core/mainloop.h"
#include "core/settings.h"
#include "display/colormap.h"
#include "display/display.h"
#include "raster/fixed.h"

uint32_t palettetable[PALETTEWORDS];

// pow(i / 255, 1 / g) * 255, truncated. A gamma of 0 or below (or NaN), which only an edited
// vars file can bring, would leave 0..255 (infinite or negative exponents): such results are
// clamped into the range.
int gammavalue(int i, double g)
{
    double x = i / 255.0;
    int32_t v = ftoi_sat(std::pow(x, 1.0 / g) * 255.0);
    if (v < 0)
        return 0;
    if (v > 255)
        return 255;
    return v;
}

// Word 0: 256 colours from colour 0; then red, green, blue of each index in the top byte.
// The surfaces style's index is ramp and level (display/colormap.h), each channel bent as
// the grey ramp's.
void fillpalette()
{
    const double gammas[3] = {rgamma, ggamma, bgamma};
    const bool colours = colourpicture();
    const int32_t shift = colormap.shift;
    palettetable[0] = 0x01000000;
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) {
            const int v = colours ? rampbyte(i >> shift, i & ((1 << shift) - 1), c) : i;
            palettetable[1 + 3 * i + c] = static_cast<uint32_t>(gammavalue(v, gammas[c])) << 24;
        }
    palettetable[PALETTEWORDS - 1] = 0;
}
void palettecolours(uint32_t rgb[256])
{
    for (int i = 0; i < 256; i++)
        rgb[i] = (palettetable[1 + 3 * i] >> 24) << 16 | (palettetable[2 + 3 * i] >> 24) << 8 |
                 palettetable[3 + 3 * i] >> 24;
}

void loadpalette()
{
    fillpalette();
    if (screen)
        LoadRGB32(screen->viewport, palettetable);
}

// Loads the table into the open screen and shows the three gammas.
void buildpalette()
{
    loadpalette();
    postmessage("R-gamma:%1.2f G-gamma:%1.2f B-gamma:%1.2f", rgamma, ggamma, bgamma);
}
