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
extern char objectname[1024];        // the object file being read, as named or chosen
extern char shownobject[1024];       // the object file on display, as named or chosen
extern char exitreasontext[1400];    // the next fatal message's line on standard error, or empty

// The entry point: --help and --version, then the start-up steps and the main loop.
// Never returns: it ends through cleanup_exit.
[[noreturn]] void kelmo_main(int argc, char** argv);

// The object requester ("Select a LightWave Object", patterns on, starting in the drawer
// unless it is null): its drawer and file joined into objpath, which is left empty when they
// do not fit in it. Returns what AslRequest returned, false also when there is no requester.
bool askobjectfile(const char* drawer);

// Opens the object file for the reader, keeping its name for the lines on standard error;
// ends with "File open error\n" when it cannot be opened (a directory cannot).
FILE* openobjectfile(const char* name);

// Releases everything that is held, in the fixed order, prints the message (if any) to
// standard output and ends: exit code 20 with a message, 0 without. A message is followed by
// one line on standard error that says which file and why: the reason given to exitreason,
// or else what the message means ("kelmo: x.lwo: no polygon in the object").
[[noreturn]] void cleanup_exit(const char* message);

// The file and the reason for the next fatal message: "kelmo: FILE: REASON" (without a file,
// "kelmo: REASON"). Kept until cleanup_exit prints it; a later call replaces it.
void exitreason(const char* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The line cleanup_exit would print on standard error after this message, printed now, and
// the reason kept dropped: for an object that could not be opened while the program goes on.
void tellfailure(const char* message);
// The reason kept, with `after` added, printed now and dropped: for a failure that the program
// goes on from.
void tellexitreason(const char* after);
