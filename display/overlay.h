// overlay.h - the message text and the fps meter, drawn over the presented picture.
#pragma once

extern double fpshistory[6];         // the shown average, then the five readings, newest first

void drawmessage();
void drawfps();
