// args.cpp - the command line and its one template, "FILE/A".
#include "platform/platform.h"

#include <cstring>

// The parsed arguments point into the command line itself, which lives as long as the
// process; the record only says whether a parse is held.
struct RDArgs {
    bool held;
};

static int argcount;
static char** argvector;
static RDArgs theargs;

void platform_setargs(int argc, char** argv)
{
    argcount = argc;
    argvector = argv;
}

// "FILE/A" wants exactly one argument; none (also a start without a command line) or more
// than one is a failed parse, and the caller falls back to the file requester.
RDArgs* ReadArgs(const char* tmpl, const char** array, RDArgs*)
{
    if (!tmpl || !array || std::strcmp(tmpl, "FILE/A") != 0 || argcount != 2 || !argvector ||
        !argvector[1]) {
        platform_event("ReadArgs failed");
        return nullptr;
    }
    array[0] = argvector[1];
    theargs.held = true;
    platform_event("ReadArgs");
    return &theargs;
}

void FreeArgs(RDArgs* args)
{
    if (!args)
        return;
    args->held = false;
    platform_event("FreeArgs");
}
