// output.h - putting the finished picture into the screen's visible bitmap.
#pragma once

void presentframe();
