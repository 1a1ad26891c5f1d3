// picture.cpp - F12: the picture on display, without the overlay text, as an indexed PNG in the user's pictures folder.
#include "display/picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/main_68k.h"
#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/palette.h"
#include "platform/platform.h"
#include "tools/pngout.h"

namespace {

constexpr int LASTNUMBER = 9999;         // kelmo-0001.png to kelmo-9999.png

void cannotsave(const char* path, const char* why)
{
    exitreason(path, "%s", why);
    tellexitreason(nullptr);
    postmessage("couldn't save picture");
}

// The picture into the new file, which is removed again if it cannot be written whole.
bool writepicture(FILE* file, const char* path)
{
    uint32_t rgb[256];
    palettecolours(rgb);
    const bool written = writepng8(file, chunkybuf2, width, height, rgb);
    // A failed write leaves its errno (a full disk: ENOSPC), and the stream's error flag
    // says that it was a write that failed and not the encoder.
    int err = !written && std::ferror(file) ? errno : 0;
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return true;
    if (written)
        err = errno;
    std::remove(path);
    cannotsave(path, err ? std::strerror(err) : "the picture could not be encoded");
    return false;
}

// "kelmo-0001.png in /home/u/Pictures"; a folder too long for the message keeps its end,
// which tells the folders apart, after "...".
void savedmessage(const char* name, const char* drawer)
{
    if (!drawer[0]) {
        postmessage("%s in the current directory", name);
        return;
    }
    const size_t room = sizeof messagetext - 1 - std::strlen(name) - std::strlen(" in ");
    const size_t length = std::strlen(drawer);
    if (length <= room)
        postmessage("%s in %s", name, drawer);
    else
        postmessage("%s in ...%s", name, drawer + length - (room - 3));
}

} // namespace

void savepicture()
{
    if (!chunkybuf2 || width <= 0 || height <= 0)
        return;
    char drawer[1024];
    if (!PicturesDrawer(drawer, sizeof drawer)) {
        cannotsave("the pictures folder", std::strerror(ENAMETOOLONG));
        return;
    }
    for (int n = 1; n <= LASTNUMBER; n++) {
        char name[32];
        char path[sizeof drawer];
        std::snprintf(name, sizeof name, "kelmo-%04d.png", n);
        std::strcpy(path, drawer);
        if (!AddPart(path, name, sizeof path)) {
            cannotsave(drawer, std::strerror(ENAMETOOLONG));
            return;
        }
        FILE* file = CreateNewFile(path);
        if (!file && errno == EEXIST)
            continue;
        if (!file) {
            cannotsave(path, std::strerror(errno));
            return;
        }
        if (writepicture(file, path))
            savedmessage(name, drawer);
        return;
    }
    cannotsave(drawer[0] ? drawer : ".", "kelmo-0001.png to kelmo-9999.png are all taken");
}
