// datafiles.h - where the files installed with the program are looked for.
#pragma once

#include <cstddef>

// The places OpenDataFile searches: share/kelmo beside the bin/ folder of the executable at
// exepath; then, only when that executable lies in the folder builddir, the folder
// sourcedata; then the folder datadir. An empty text leaves that place out; nulls for exepath
// and datadir bring back the places a process starts with: its own executable
// (/proc/self/exe), the folder it was built in with the source tree's data/, and the folder it
// was built to be installed in. The headless backend's reset searches nowhere, so that what is
// installed on the host never reaches a test.
void setdataplaces(const char* exepath, const char* datadir, const char* builddir = "",
                   const char* sourcedata = "");

// The path OpenDataFile would open for name: the first place that holds it as a regular
// file. False, out empty, when none does or the path does not fit in outsize bytes.
bool finddatafile(const char* name, char* out, size_t outsize);
