// envmap.h - the 256 x 256 env-map texture, its file and its requester.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int ENVMAPSIZE = 65536;
extern uint8_t* envmapbuf;           // the texture, allocated once at start-up

void askenvmapfile();
// The "t" command: ask, then read the chosen file; keeps the texture (and returns false)
// when the file cannot be opened.
bool loadenvmap();
// Reads up to 65536 bytes of the open file into the texture and closes the file.
void readenvmap(FILE* file);
