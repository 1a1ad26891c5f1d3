// palette.cpp - the gamma-bent grey ramp.
#include "display/palette.h"

#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"

uint32_t palettetable[PALETTEWORDS];

int gammavalue(int i, double) { return i; }
void fillpalette() {}
// Loads the table into the open screen and shows the three gammas.
void buildpalette()
{
    fillpalette();
    if (screen)
        LoadRGB32(screen->viewport, palettetable);
    postmessage("R-gamma:%1.2f G-gamma:%1.2f B-gamma:%1.2f", rgamma, ggamma, bgamma);
}
