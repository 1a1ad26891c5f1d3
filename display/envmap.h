// envmap.h - the 256 x 256 env-map texture, its file and its requester.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int ENVMAPSIZE = 65536;
extern uint8_t* envmapbuf;           // the texture, allocated once at start-up

// Asks for the texture file and rebuilds envmapfilename from the answer, printing it; does
// nothing when the requester cannot be created.
void askenvmapfile();
// The "t" command: ask, then read the chosen file. When it cannot be opened the texture and
// envmapfilename stay as they were and the result is false.
bool loadenvmap();
// Reads up to 65536 bytes of the open file into the texture and closes the file.
void readenvmap(FILE* file);
