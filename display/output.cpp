// output.cpp - the chunky write of the presented buffer.
#include "display/output.h"

#include "core/settings.h"
#include "display/display.h"

// The whole picture in one call, whatever "internal c2p enabled" holds.
void presentframe()
{
    if (!chunkybuf2)
        return;
    WriteChunkyPixels(&framerp, 0, 0, width - 1, height - 1, chunkybuf2, width);
}
