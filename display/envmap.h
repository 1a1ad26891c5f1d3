// envmap.h - the 256 x 256 env-map texture, its file and its requester.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int ENVMAPSIZE = 65536;
extern uint8_t* envmapbuf;           // the texture, allocated once at start-up

// Asks for the texture file and rebuilds envmapfilename from the answer, printing it; a
// cancelled requester answers with its initial fields. Does nothing when the requester cannot
// be created. The start-up's way when the stored texture cannot be read.
void askenvmapfile();

enum EnvmapLoad { ENVMAP_LOADED, ENVMAP_KEPT, ENVMAP_FAILED };
// The "t" command: ask, then read the chosen file. A cancel keeps the texture and its path
// (ENVMAP_KEPT); so does a file that cannot be read (ENVMAP_FAILED, the reason on standard
// error).
EnvmapLoad loadenvmap();
// Reads the file envmapfilename names into the texture. False, with the reason in *why, when
// it is not a regular file or cannot be opened; the texture is then untouched.
bool readenvmapfile(const char** why);
// The same, or the end with "envmap file open error\n" and the reason on standard error.
void readenvmapfileorexit();
// Reads up to 65536 bytes of the open file into the texture, the bytes a short file lacks as
// 0, and closes the file.
void readenvmap(FILE* file);
