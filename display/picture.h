// picture.h - F12: the picture on display saved as a PNG in the user's pictures folder.
#pragma once

// The picture on display (chunkybuf2, without the overlay text) under the palette as it
// stands, as an 8-bit indexed PNG "kelmo-NNNN.png" in the pictures folder (PicturesDrawer),
// the first number from 0001 on whose name is free: nothing is ever overwritten. The message
// names the file and its folder ("kelmo-0001.png in /home/u/Pictures"), or is "couldn't save
// picture" with the reason on standard error.
void savepicture();
