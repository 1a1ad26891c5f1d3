// screenmode.cpp - the screen-mode requester and the reopening of the display.
#include "display/screenmode.h"

#include <cstdio>

#include "core/settings.h"
#include "display/display.h"
#include "platform/platform.h"

// The requester starts at the current mode and size, so closing it untouched changes
// nothing.
void choosescreenmode()
{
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
    ModeID = req->sm_DisplayID;
    width = req->sm_DisplayWidth;
    height = req->sm_DisplayHeight;
    FreeAslRequest(req);
    std::printf("display parameters: 0x%08x, %d, %d\n", static_cast<unsigned>(ModeID),
                static_cast<int>(width), static_cast<int>(height));
    std::fflush(stdout);
    opendisplay();
}
