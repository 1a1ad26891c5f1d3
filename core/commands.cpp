// commands.cpp - the keyboard and mouse commands.
#include "core/commands.h"

int32_t flipped = 0;
int32_t doubleside = 0;
int32_t lightrotate = 0;
int32_t mousex = 0;
int32_t mousey = 0;

void handlemessage(const IntuiMessage*)
{
}
