// settings.cpp - the Settings fields, their reset values and the vars file.
#include "core/settings.h"

double rgamma = 1.0;
double ggamma = 1.0;
double bgamma = 1.0;
double rotate = 0.0;
int32_t objstyle = 1;
int32_t clearstyle = 0;
int32_t fps = 1;
int32_t dots = 0;
int32_t dotlum = 25600;
int32_t dotluminblur = 2560;
int32_t internalc2p = 0;
char envmapfilename[1024] = ENVMAP_DEFAULT;
uint32_t ModeID = 0;
int32_t width = 320;
int32_t height = 256;

int loadvars(const char*)
{
    return 0;
}

void savevars(const char*)
{
}

void resetvars()
{
    rgamma = ggamma = bgamma = 1.0;
    rotate = 0.0;
    internalc2p = 0;
    fps = 1;
    dotlum = 25600;
    dotluminblur = 2560;
    objstyle = 1;
    clearstyle = 0;
    dots = 0;
}
