// screenmode.cpp - the screen-mode requester and the reopening of the display.
#include "display/screenmode.h"

#include <cstdio>
#include <cstring>

#include "core/main_68k.h"
#include "core/mainloop.h"
#include "core/settings.h"
#include "display/display.h"
#include "platform/platform.h"

static DisplayMode currentmode()
{
    return {ModeID, width, height};
}

static void setmode(DisplayMode mode)
{
    ModeID = mode.modeid;
    width = mode.width;
    height = mode.height;
}

static void printparameters()
{
    std::printf("display parameters: 0x%08x, %d, %d\n", static_cast<unsigned>(ModeID),
                static_cast<int>(width), static_cast<int>(height));
    std::fflush(stdout);
}

// Opens the display at the settings. Where they cannot be opened, the session goes on at the
// mode and size it had, and the failure is the message; only a failure there ends it.
static void reopen(DisplayMode previous)
{
    const char* failure = tryopendisplay();
    if (!failure)
        return;
    char back[96];
    std::snprintf(back, sizeof back, "; the display is opened again at 0x%08x, %d x %d",
                  static_cast<unsigned>(previous.modeid), static_cast<int>(previous.width),
                  static_cast<int>(previous.height));
    tellexitreason(back);
    closedisplay();
    setmode(previous);
    opendisplay();
    postmessage("%.*s", static_cast<int>(std::strcspn(failure, "\n")), failure);
}

// The requester starts at the current mode and size, so closing it untouched changes
// nothing.
void choosescreenmode()
{
    const bool running = screen != nullptr;
    const DisplayMode previous = currentmode();
    closedisplay();
    ScreenModeTags tags;
    tags.ASLSM_DoWidth = true;
    tags.ASLSM_DoHeight = true;
    tags.ASLSM_DoOverscanType = true;
    tags.ASLSM_InitialDisplayID = ModeID;
    tags.ASLSM_InitialDisplayWidth = width;
    tags.ASLSM_InitialDisplayHeight = height;
    ScreenModeRequester* req = AllocScreenModeRequest(tags);
    if (!req) {
        opendisplay();
        return;
    }
    AslRequest(req);             // confirmed or not, the fields are the answer
    setmode({req->sm_DisplayID, req->sm_DisplayWidth, req->sm_DisplayHeight});
    FreeAslRequest(req);
    printparameters();
    if (running)
        reopen(previous);
    else
        opendisplay();
}

void changescreenmode(DisplayMode mode)
{
    const DisplayMode previous = currentmode();
    closedisplay();
    setmode(mode);
    printparameters();
    reopen(previous);
}
