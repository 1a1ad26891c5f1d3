// palette.cpp - the gamma-bent grey ramp.
#include "display/palette.h"

uint32_t palettetable[PALETTEWORDS];

int gammavalue(int i, double) { return i; }
void fillpalette() {}
void buildpalette() {}
