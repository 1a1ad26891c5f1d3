// dots.cpp - the scaled, additive dot sprite, the point overlay and the effect figure.
#include "raster/dots.h"

void drawdot(double, double, double) {}
void drawdots() {}
void drawknot() {}
