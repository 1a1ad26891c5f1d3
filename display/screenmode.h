// screenmode.h - choosing the display mode and size, and reopening the display.
#pragma once

void choosescreenmode();
