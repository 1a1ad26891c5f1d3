// freshprogram.cpp - every program-wide variable back to its initial value, for tests and the benchmark.
#include "tests/support/freshprogram.h"


#include "core/commands.h"
#include "core/main_68k.h"
#include "core/mainloop.h"
#include "core/lwobject.h"
#include "core/objreader.h"
#include "core/refinejob.h"
#include "core/reload.h"
#include "core/settings.h"
#include "core/subdivide.h"
#include "display/display.h"
#include "display/envmap.h"
#include "display/overlay.h"
#include "geometry/object.h"
#include "geometry/transform.h"
#include "platform/headless/headless.h"

void resetprogram()
{
    stoprefine();               // before the blocks it holds go with the reset
    headless_reset();           // frees every block the program still holds
    GfxBase = IntuitionBase = LowLevelBase = AslBase = nullptr;
    rdargs = nullptr;
    objpath[0] = 0;
    objectname[0] = 0;
    shownobject[0] = 0;
    droppedfile[0] = 0;
    browsefrom[0] = 0;
    exitreasontext[0] = 0;

    abandonobject();                // its AllocVec blocks went with the reset
    dot = nullptr;
    envmapbuf = nullptr;

    chunkybuf1 = chunkybuf2 = planarbuf1 = planarbuf2 = nullptr;
    zbuf = nullptr;
    screen = nullptr;
    window = nullptr;
    screenbuffers[0] = screenbuffers[1] = screenbuffers[2] = nullptr;
    framerp = RastPort{};

    startvars();
    subdivlevel = SUBDIVDEFAULT;
    subdivasked = false;

    flipped = doubleside = lightrotate = 0;
    mousex = mousey = 0;
    vsync = 0;
    infopage = INFO_NONE;
    objectsize[0] = objectsize[1] = objectsize[2] = 0.0f;
    zoomnotches = 0;
    zoom = 1.0;
    quitflag = moderequest = displayrequest = 0;
    requesteddisplay = DisplayMode{};
    for (double& t : phasetimes)
        t = 0.0;
    for (double& t : acctimes)
        t = 0.0;
    lastframetime = 0.0;
    timerctx = EClockVal{};
    requesterctx = EClockVal{};
    requestertime = lastrequestertime = 0.0;
    messagetext[0] = 0;
    messagetimer = 0.0;
    rotangle = 0.0;
    for (double& f : fpshistory)
        f = 0.0;

    const float l0[3] = {-1.0f, -1.0f, 3.0f};
    for (int i = 0; i < 3; i++)
        light[i] = lightdir[i] = l0[i];
    cosx = cosy = cosz = 1.0f;
    sinx = siny = sinz = 0.0f;
}
