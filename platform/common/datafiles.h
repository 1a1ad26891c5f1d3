// datafiles.h - where the files installed with the program are looked for.
#pragma once

#include <cstddef>

// The places OpenDataFile searches: share/kelmo beside the bin/ folder of the executable at
// exepath, then the folder datadir. An empty text leaves that place out; two nulls bring back
// the places a process starts with: its own executable (/proc/self/exe) and the folder it
// was built for. The headless backend's reset searches nowhere, so that what is installed on
// the host never reaches a test.
void setdataplaces(const char* exepath, const char* datadir);

// The path OpenDataFile would open for name: the first place that holds it as a regular
// file. False, out empty, when none does or the path does not fit in outsize bytes.
bool finddatafile(const char* name, char* out, size_t outsize);
