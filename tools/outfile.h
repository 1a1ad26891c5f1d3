// outfile.h - output files written under a temporary name and renamed into place once whole.
//
// A reader never sees half a picture, and a run that fails, or is ended by its time limit,
// leaves nothing behind: the temporary file is removed, and the name is never created.
#pragma once

#include <cstdio>
#include <string>

struct OutFile {
    FILE* file = nullptr;        // open on the temporary while a file is being written
    std::string path;            // the name it gets when whole
    bool direct = false;         // written in place: the name is not a regular file
};

// Opens a fresh temporary beside path (path + ".XXXXXX", mode 0644 less the umask). False
// when it cannot be made. One OutFile at a time is open. A path that names something other
// than a regular file (/dev/null, a pipe, a terminal) is written in place, since renaming
// over it would put a plain file where the device was; a symbolic link is written through
// to its target.
bool outbegin(OutFile& out, const std::string& path);
// Closes the temporary and renames it to its name. False, and nothing left, if ok is false or
// the close or the rename fails; errno then tells what failed first (as it stood on the call
// when ok was false). outbegin leaves errno telling why it failed too.
bool outcommit(OutFile& out, bool ok);

// Removes the temporary of the OutFile that is open, if any. Safe to call from a signal
// handler: it only unlinks a name kept ready in a static buffer.
void outremovepending();
