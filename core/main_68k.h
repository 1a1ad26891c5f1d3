// main_68k.h - the program's entry, its start-up sequence and its single way out.
#pragma once

#include "platform/platform.h"

#define KELMO_NAME "Kelmo"
#define KELMO_VERSION "0.67"
#define KELMO_DATE "23-Feb-2005"

// "$VER: Kelmo 0.67 (23-Feb-2005)", kept in the binary.
extern const char versiontag[];

extern Library* GfxBase;
extern Library* IntuitionBase;
extern Library* LowLevelBase;
extern Library* AslBase;
extern RDArgs* rdargs;               // the parsed "FILE/A" command line, null while not held
extern char objpath[1024];           // object file name built from the file requester

// The entry point: --help and --version, then the start-up steps and the main loop.
// Never returns: it ends through cleanup_exit.
[[noreturn]] void kelmo_main(int argc, char** argv);

// Releases everything that is held, in the fixed order, prints the message (if any) to
// standard output and ends: exit code 20 with a message, 0 without.
[[noreturn]] void cleanup_exit(const char* message);
