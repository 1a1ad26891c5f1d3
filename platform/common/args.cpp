// args.cpp - the command line and its one template, "FILE/A".
#include "platform/platform.h"

void platform_setargs(int, char**) {}
RDArgs* ReadArgs(const char*, const char**, RDArgs*) { return nullptr; }
void FreeArgs(RDArgs*) {}
