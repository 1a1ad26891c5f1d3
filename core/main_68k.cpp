// main_68k.cpp - the program's entry point, its start-up and its single way out.
#include "core/main_68k.h"

#include <cstdio>

#include "platform/platform.h"

__attribute__((used)) const char versiontag[] = "$VER: " KELMO_NAME " " KELMO_VERSION " (" KELMO_DATE ")";

Library* GfxBase = nullptr;
Library* IntuitionBase = nullptr;
Library* LowLevelBase = nullptr;
Library* AslBase = nullptr;
RDArgs* rdargs = nullptr;
char objpath[1024] = "";

void kelmo_main(int argc, char** argv)
{
    platform_setargs(argc, argv);
    cleanup_exit(nullptr);
}

void cleanup_exit(const char* message)
{
    if (message) {
        std::fputs(message, stdout);
        std::fflush(stdout);
        platform_exit(20);
    }
    std::fflush(stdout);
    platform_exit(0);
}
