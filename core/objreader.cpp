// objreader.cpp - reads a LightWave object (FORM LWOB) into pnts and pols.
#include "core/objreader.h"

#include <cstdio>

float* pnts = nullptr;
int32_t pntssize = 0;
uint16_t* pols = nullptr;
int32_t polssize = 0;

void readobject(FILE* file)
{
    std::fclose(file);
}
