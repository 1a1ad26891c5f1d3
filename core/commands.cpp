// commands.cpp - the keyboard and mouse commands.
#include "core/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/lwobject.h"
#include "core/mainloop.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/refinejob.h"
#include "core/reload.h"
#include "core/settings.h"
#include "display/colormap.h"
#include "core/subdivide.h"
#include "display/display.h"
#include "display/envmap.h"
#include "display/overlay.h"
#include "display/palette.h"
#include "display/picture.h"
#include "geometry/frames.h"
#include "geometry/transform.h"

int32_t flipped = 0;
int32_t doubleside = 0;
int32_t lightrotate = 0;
int32_t mousex = 0;
int32_t mousey = 0;
int32_t vsync = 0;
int32_t zoomnotches = 0;
double zoom = 1.0;

// A step is limited only at the end it heads for, so that a value beyond the range (which
// only a hand-made vars file gives) moves by one step, and one past the limit stops at it.
// Wide enough that no value can overflow on its way to the limit.
static int32_t clampstep(int32_t value, int64_t step, int64_t lo, int64_t hi)
{
    int64_t v = static_cast<int64_t>(value) + step;
    if (step < 0 && v < lo)
        v = lo;
    if (step > 0 && v > hi)
        v = hi;
    return static_cast<int32_t>(v);
}

// A value that is not finite goes to the limit the step heads for.
static double clampdouble(double value, double step, double lo, double hi)
{
    double v = value + step;
    if (!std::isfinite(v))
        return step < 0.0 ? lo : hi;
    if (step < 0.0 && v < lo)
        return lo;
    if (step > 0.0 && v > hi)
        return hi;
    return v;
}

// The running sums wrap around like the 32-bit registers they were, instead of overflowing.
static int32_t addwrapping(int32_t sum, int16_t delta)
{
    return static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(static_cast<int32_t>(delta)));
}

// The surfaces style shows its pictures through the colour map, the others through the grey
// ramp: a new style that crosses between them takes the other palette along.
static void setstyle(int32_t style)
{
    const bool wascolours = colourpicture();
    objstyle = style;
    if (colourpicture() != wascolours)
        loadpalette();
}

// A style outside the table posts nothing: there is no mode to name.
static void nextmode()
{
    setstyle(nextstyle(objstyle));
    if (isstyle(objstyle))
        postmessage("%s", rendermodes[objstyle].message);
}

static void mousebuttons(uint16_t code)
{
    if (code == SELECTDOWN)
        quitflag = 1;
    else if (code == MENUDOWN)
        nextmode();
}

// Cursor up and down change the dot brightness of the current clear style.
static void stepdotlum(int32_t direction)
{
    int32_t* field = clearstyle != 0 ? &dotluminblur : &dotlum;
    int64_t step = clearstyle != 0 ? 256 : 1024;
    int64_t limit = clearstyle != 0 ? 32768 : 131072;
    *field = clampstep(*field, direction * step, 0, limit);
    postmessage("dotlum=%f", *field / 32768.0);
}

static void steprotate(double step)
{
    rotate = clampdouble(rotate, step, -4.0, 4.0);
    postmessage("rotate=%1.1f", rotate);
}

// The zoom is worked out from the notches, so that coming back to 0 is exactly 1 again; the
// last notch either way stops at the limit.
static void stepzoom(int32_t notches)
{
    zoomnotches = std::clamp(zoomnotches + notches, -ZOOMNOTCHES, ZOOMNOTCHES);
    zoom = std::clamp(std::pow(1.1, zoomnotches), MINZOOM, MAXZOOM);
    postmessage("zoom=%.2f", zoom);
}

// F1 and F2 show their page, or take it away when it is the one shown.
static void showpage(int32_t page)
{
    infopage = infopage == page ? INFO_NONE : page;
}

// The turn, the mouse's sums, the light and the zoom as the first pass had them; the
// settings stay as they are.
static void startingview()
{
    rotangle = 0.0;
    mousex = 0;
    mousey = 0;
    zoomnotches = 0;
    zoom = 1.0;
    // While the light turns, the frames keep the object's last pose: it is put back here.
    if (lightrotate) {
        transformpoints();
        rotatenormals();
    }
    rotatelight();
    postmessage("starting view");
}

static void rawkey(uint16_t code)
{
    switch (code) {
    case RAWKEY_UP: stepdotlum(1); break;
    case RAWKEY_DOWN: stepdotlum(-1); break;
    case RAWKEY_RIGHT: steprotate(0.1); break;
    case RAWKEY_LEFT: steprotate(-0.1); break;
    case RAWKEY_PAGEDOWN: browseobjects(1); break;
    case RAWKEY_PAGEUP: browseobjects(-1); break;
    case RAWKEY_F12: savepicture(); break;
    case RAWKEY_WHEELUP: stepzoom(1); break;
    case RAWKEY_WHEELDOWN: stepzoom(-1); break;
    case RAWKEY_F1: showpage(INFO_KEYS); break;
    case RAWKEY_F2: showpage(INFO_OBJECT); break;
    case RAWKEY_HOME: startingview(); break;
    default: break;
    }
}

static void stepgamma(double& gamma, double step)
{
    gamma = clampdouble(gamma, step, 0.02, 3.0);
    buildpalette();
}

static void resetgammas()
{
    rgamma = ggamma = bgamma = START_GAMMA;
    buildpalette();
}

// A toggle: 0 becomes 1, anything else 0; the message tells the new state.
static void toggle(int32_t& flag, const char* on, const char* off)
{
    flag = !flag;
    postmessage("%s", flag ? on : off);
}

void flippolygons()
{
    flipped = !flipped;
    for (int i = 0; i < 3; i++) {
        light[i] = -light[i];
        lightdir[i] = -lightdir[i];
    }
}

static void stepclearstyle()
{
    clearstyle = clampstep(clearstyle, 1, INT32_MIN, INT32_MAX);
    if (clearstyle > 3)
        clearstyle = 0;
    postmessage("blurmode: %d", clearstyle);
}

static void loadedlevel(int32_t before);

// The frame buffers keep the open display's size until the end of the pass, where the
// display is opened at a mode and size that the file changed, as after "m".
static void loadsettings(const char* path)
{
    const DisplayMode open = {ModeID, width, height};
    const int32_t level = subdivlevel;
    loadvars(path);
    loadedlevel(level);
    if (screen) {
        requesteddisplay = {ModeID, width, height};
        displayrequest = requesteddisplay.modeid != open.modeid || requesteddisplay.width != open.width ||
                         requesteddisplay.height != open.height;
        ModeID = open.modeid;
        width = open.width;
        height = open.height;
    }
    buildpalette();
}

// "S" writes both files even when the first fails; the message names the first that failed.
static void savesettings(bool archive)
{
    const bool env = savevars(VARS_ENV);
    const bool arc = !archive || savevars(VARS_ENVARC);
    if (!env)
        postmessage("couldn't save vars to " VARS_ENV);
    else if (!arc)
        postmessage("couldn't save vars to " VARS_ENVARC);
    else
        postmessage("saving vars to %s", archive ? VARS_ENVARC : VARS_ENV);
}

static void resetsettings()
{
    resetvars();
    buildpalette();
}

// A cancel keeps the texture and posts nothing.
static void newtexture()
{
    requesteropens();
    const EnvmapLoad load = loadenvmap();
    requestercloses();
    if (load == ENVMAP_LOADED)
        postmessage("new texture loaded");
    else if (load == ENVMAP_FAILED)
        postmessage("envmap file open error");
}

// [ and ]: the shown cage made again one level lower or higher, in the background of the
// passes (core/refinejob.h); a key pressed while it runs steps on from the level on its way.
// The level is the one later objects are read at too, once it is shown, until the program
// ends; an object without a cage takes it at once.
static void gotolevel(int32_t level, int32_t shown, int32_t pending)
{
    if (!lwobj.cage) {
        subdivlevel = level;
        postmessage("subdivision level %d: no cage", int(level));
        return;
    }
    if (level == shown) {
        droprefine();
        subdivlevel = level;
        saylevel(level);
        return;
    }
    if (level == pending) {
        postmessage("subdivision level %d: refining", int(level));
        return;
    }
    if (!refinedfits(*lwobj.cage, level)) {
        postmessage("subdivision level %d: too large", int(level));
        return;
    }
    startrefine(level);
}

static int32_t shownlevel()
{
    return lwobj.cage ? lwobj.cage->level : subdivlevel;
}

static void stepsubdivision(int32_t step)
{
    const int32_t shown = shownlevel();
    const int32_t pending = refiningto();
    const int32_t from = pending >= 0 ? pending : shown;
    gotolevel(std::clamp(from + step, 0, SUBDIVMOST), shown, pending);
}

// A level read with the settings is gone to as the keys go: the shown cage is refined at it
// in the background. One this object cannot take is kept for the objects opened later.
static void loadedlevel(int32_t before)
{
    const int32_t loaded = subdivlevel;
    if (loaded == before)
        return;
    subdivlevel = before;
    gotolevel(loaded, shownlevel(), refiningto());
    if (lwobj.cage && !refinedfits(*lwobj.cage, loaded))
        subdivlevel = loaded;
}

static void vanillakey(uint16_t code)
{
    switch (code) {
    case 0x1B:
    case 'q':
    case 'x': quitflag = 1; break;
    case '0': resetgammas(); break;
    case '1': stepgamma(rgamma, -0.1); break;
    case '2': stepgamma(ggamma, -0.1); break;
    case '3': stepgamma(bgamma, -0.1); break;
    case '4': stepgamma(rgamma, 0.1); break;
    case '5': stepgamma(ggamma, 0.1); break;
    case '6': stepgamma(bgamma, 0.1); break;
    case 'b': stepclearstyle(); break;
    case 'c': toggle(internalc2p, "internal c2p enabled", "system c2p enabled"); break;
    case 'd': toggle(doubleside, "doubleside on", "doubleside off"); break;
    case 'e':
        setstyle(rendermodes[EFFECTSTYLE].style);
        postmessage("hmm... little effect :)");
        break;
    case 'f': toggle(fps, "fps-counter enabled", "fps-counter disabled"); break;
    case 'u':
        setstyle(SURFACESTYLE);
        postmessage("%s", rendermodes[SURFACESTYLE].message);
        break;
    case 'i':
        flippolygons();
        postmessage("%s", flipped ? "polygons flipped" : "polygons flipped back");
        break;
    case 'l': toggle(lightrotate, "lightsource rotating mode on", "lightsource rotating mode off"); break;
    case 'm': moderequest = 1; break;
    case 'o': openobjectrequester(); break;
    case 'p': toggle(dots, "dots enabled", "dots disabled"); break;
    case 'r':
        rotate = 0.0;
        postmessage("rotate off");
        break;
    case 's': savesettings(false); break;
    case 'S': savesettings(true); break;
    case 'w':
        loadsettings(VARS_ENV);
        postmessage("loading vars from " VARS_ENV);
        break;
    case 'W':
        loadsettings(VARS_ENVARC);
        postmessage("loading vars from " VARS_ENVARC);
        break;
    case 'R':
        resetsettings();
        postmessage("resetting variables to default");
        break;
    case 't': newtexture(); break;
    case '[': stepsubdivision(-1); break;
    case ']': stepsubdivision(1); break;
    case 'v':
        toggle(vsync, "vsync on", "vsync off");
        SetVSync(vsync != 0);
        break;
    default: break;
    }
}

// A window made another size by hand gets a picture of that size, as if "m" had chosen it:
// the display is opened again at the end of the pass, and the size is kept only when the
// settings are saved. A full screen keeps its size, and a display that "w" or "W" loaded
// in the same pass comes first.
static void windowresized(int32_t w, int32_t h)
{
    if (!screen || ModeID != MODEID_WINDOW || displayrequest || w < 1 || h < 1)
        return;
    if (width == w && height == h)
        return;
    requesteddisplay = {MODEID_WINDOW, w, h};
    displayrequest = 1;
}

void startvsync()
{
    vsync = ModeID == MODEID_WINDOW;
    if (vsync)
        SetVSync(true);
}

void handlemessage(const IntuiMessage* msg)
{
    switch (msg->Class) {
    case IDCMP_MOUSEMOVE:
        mousex = addwrapping(mousex, msg->MouseX);
        mousey = addwrapping(mousey, msg->MouseY);
        break;
    case IDCMP_MOUSEBUTTONS: mousebuttons(msg->Code); break;
    case IDCMP_RAWKEY: rawkey(msg->Code); break;
    case IDCMP_VANILLAKEY: vanillakey(msg->Code); break;
    // The desktop window's close button (or Ctrl-C in the terminal) ends the program like Esc.
    case IDCMP_CLOSEWINDOW: quitflag = 1; break;
    case IDCMP_DROPFILE: opendroppedfile(msg->IAddress); break;
    case IDCMP_NEWSIZE: windowresized(msg->MouseX, msg->MouseY); break;
    // Nothing to change: the message alone makes the next passes draw the picture again.
    case IDCMP_REFRESHWINDOW: break;
    default: break;
    }
}
