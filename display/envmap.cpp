// envmap.cpp - the env-map texture file and its requester.
#include "display/envmap.h"

#include <cstring>

#include "core/main_68k.h"
#include "core/settings.h"
#include "platform/platform.h"

uint8_t* envmapbuf = nullptr;

// The requester's drawer and file joined into envmapfilename. A join that would not fit
// keeps the name as it was.
static void joinenvmapname(const FileRequester* req)
{
    char path[sizeof envmapfilename];
    size_t n = strnlen(req->fr_Drawer, sizeof path);
    if (n >= sizeof path)
        return;
    std::memcpy(path, req->fr_Drawer, n + 1);
    if (AddPart(path, req->fr_File ? req->fr_File : "", sizeof path))
        std::memcpy(envmapfilename, path, sizeof path);
}

enum class Asked { norequester, cancelled, confirmed };

// Shows the requester and rebuilds envmapfilename from its answer, printing it. A cancel
// answers with the initial fields, unless cancelkeeps: then the path stays and nothing is
// printed.
static Asked asktexture(bool cancelkeeps)
{
    FileRequestTags tags;
    tags.ASLFR_DoPatterns = true;
    tags.ASLFR_TitleText = "Select Kelmo_envmap.chunky file";
    tags.ASLFR_InitialFile = ENVMAP_DEFAULT;
    FileRequester* req = AllocFileRequest(tags);
    if (!req)
        return Asked::norequester;
    const bool confirmed = AslRequest(req);
    if (confirmed || !cancelkeeps) {
        joinenvmapname(req);
        std::printf("envmap filename: %s\n", envmapfilename);
        std::fflush(stdout);
    }
    FreeAslRequest(req);
    return confirmed ? Asked::confirmed : Asked::cancelled;
}

void askenvmapfile()
{
    asktexture(false);
}

// The running session goes on with what it shows unless a new texture could be read.
EnvmapLoad loadenvmap()
{
    char previous[sizeof envmapfilename];
    std::memcpy(previous, envmapfilename, sizeof previous);
    if (asktexture(true) == Asked::cancelled)
        return ENVMAP_KEPT;
    const char* why = nullptr;
    if (readenvmapfile(&why))
        return ENVMAP_LOADED;
    std::fprintf(stderr, "kelmo: %s: %s\n", envmapfilename, why);
    std::memcpy(envmapfilename, previous, sizeof previous);
    return ENVMAP_FAILED;
}

bool readenvmapfile(const char** why)
{
    FILE* file = OpenRegularFile(envmapfilename, why);
    if (!file)
        return false;
    readenvmap(file);
    return true;
}

void readenvmapfileorexit()
{
    const char* why = nullptr;
    if (readenvmapfile(&why))
        return;
    exitreason(envmapfilename, "%s", why);
    cleanup_exit("envmap file open error\n");
}

// One read of up to 65536 bytes. What a short file lacks is 0, whatever the texture held
// before, so that a texture shows the same after "t" as after a restart.
void readenvmap(FILE* file)
{
    if (!file)
        return;
    if (envmapbuf) {
        size_t got = std::fread(envmapbuf, 1, ENVMAPSIZE, file);
        std::memset(envmapbuf + got, 0, ENVMAPSIZE - got);
    }
    std::fclose(file);
}
