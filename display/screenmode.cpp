// screenmode.cpp - the screen-mode requester and the reopening of the display.
#include "display/screenmode.h"

void choosescreenmode() {}
