// paths.cpp - joining drawers and files, the ENV: and ENVARC: assigns, opening and replacing files.
#include "platform/platform.h"

#include <cstring>

bool AddPart(char*, const char*, size_t) { return false; }
bool ResolvePath(const char* name, char* out, size_t outsize)
{
    if (std::strlen(name) >= outsize)
        return false;
    std::strcpy(out, name);
    return true;
}
FILE* OpenFile(const char* name, const char* mode) { return std::fopen(name, mode); }
bool WriteFileAtomic(const char*, const void*, size_t) { return false; }
