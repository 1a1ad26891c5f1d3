// clear.h - the render target prepared by the clear style: cleared, faded or blurred.
#pragma once

// chunkybuf1 prepared for the frame by clearstyle from chunkybuf2, the last picture: 0
// cleared, 1 faded, 2 blurred, 3 blurred two rows higher; any other style leaves it alone.
void applyclearstyle();
