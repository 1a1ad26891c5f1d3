// envmap.cpp - the env-map texture file and its requester.
#include "display/envmap.h"

uint8_t* envmapbuf = nullptr;

void askenvmapfile() {}
bool loadenvmap() { return true; }
void readenvmap(FILE* file) { std::fclose(file); }
