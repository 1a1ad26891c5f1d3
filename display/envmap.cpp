// envmap.cpp - the env-map texture file and its requester.
#include "display/envmap.h"

#include <cstring>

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

void askenvmapfile()
{
    FileRequestTags tags;
    tags.ASLFR_DoPatterns = true;
    tags.ASLFR_TitleText = "Select Kelmo_envmap.chunky file";
    tags.ASLFR_InitialFile = ENVMAP_DEFAULT;
    FileRequester* req = AllocFileRequest(tags);
    if (!req)
        return;
    AslRequest(req);             // confirmed or not, the fields are the answer
    joinenvmapname(req);
    std::printf("envmap filename: %s\n", envmapfilename);
    std::fflush(stdout);
    FreeAslRequest(req);
}

// A file that cannot be opened leaves the texture and its name as they were, so that the
// running session goes on with what it shows.
bool loadenvmap()
{
    char previous[sizeof envmapfilename];
    std::memcpy(previous, envmapfilename, sizeof previous);
    askenvmapfile();
    FILE* file = OpenFile(envmapfilename, "r");
    if (!file) {
        std::memcpy(envmapfilename, previous, sizeof previous);
        return false;
    }
    readenvmap(file);
    return true;
}

// One read of up to 65536 bytes: a short file replaces only the bytes it has.
void readenvmap(FILE* file)
{
    if (!file)
        return;
    if (envmapbuf)
        std::fread(envmapbuf, 1, ENVMAPSIZE, file);
    std::fclose(file);
}
