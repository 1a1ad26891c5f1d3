// clear.cpp - clear, fade and blur of the render target, and the depth-buffer clear.
#include "geometry/clear.h"

void applyclearstyle() {}
void clearbuf(void*, int64_t) {}
void fadebuf(const uint8_t*, uint8_t*) {}
void blurbuf(const uint8_t*, uint8_t*, int) {}
void clearzbuf() {}
