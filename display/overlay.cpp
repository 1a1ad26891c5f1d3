// overlay.cpp - the message text and the fps meter.
#include "display/overlay.h"

double fpshistory[6] = {};

void drawmessage() {}
void drawfps() {}
