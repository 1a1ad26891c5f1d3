// dots.h - the additive dot sprite: the overlay and the effect figure.
#pragma once

void drawdot(double x, double y, double s);
void drawdots();
void drawknot();
