// draw.cpp - the rastport calls: pens, the 8x8 text, the chunky write into a bitmap.
#include "platform/platform.h"

void InitRastPort(RastPort* rp) { *rp = RastPort{}; }
void SetAPen(RastPort* rp, uint8_t pen) { rp->FgPen = pen; }
void SetDrMd(RastPort* rp, uint8_t mode) { rp->DrawMode = mode; }
void Move(RastPort* rp, int32_t x, int32_t y) { rp->cp_x = x; rp->cp_y = y; }
void Text(RastPort*, const char*, size_t) {}
void WriteChunkyPixels(RastPort*, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t) {}
