// clear.cpp - the clear style's preparation of the render target.
#include "geometry/clear.h"

#include <cstdint>

#include "core/settings.h"
#include "display/display.h"
#include "raster/fade.h"

void applyclearstyle()
{
    if (!chunkybuf1 || width <= 0 || height <= 0)
        return;
    switch (clearstyle) {
    case 0:
        // The cast comes before the multiplication, so the product is formed in 64 bits; 65536 x
        // 65536 would not fit in 32.
        clearbuf(chunkybuf1, static_cast<int64_t>(width) * height);
        break;
    case 1:
        fadebuf(chunkybuf2, chunkybuf1);
        break;
    case 2:
        blurbuf(chunkybuf2, chunkybuf1, 0);
        break;
    case 3:
        blurbuf(chunkybuf2, chunkybuf1, 1);
        break;
    default:
        // beginframe then calls openframe(false), so no band is cleared either and the frame draws
        // over what chunkybuf1 already held.
        break;
    }
}
