// mainloop.cpp - the frame cycle, its timing and the statistics.
#include "core/mainloop.h"

#include <cstdarg>
#include <cstdio>

#include "core/commands.h"
#include "core/main_68k.h"
#include "core/settings.h"
#include "display/display.h"
#include "display/output.h"
#include "display/overlay.h"
#include "display/screenmode.h"
#include "geometry/frames.h"

int quitflag = 0;
int moderequest = 0;
int displayrequest = 0;
DisplayMode requesteddisplay = {};
double phasetimes[PHASE_COUNT] = {};
double acctimes[1 + PHASE_COUNT] = {};
double lastframetime = 0.0;
EClockVal timerctx = {};
EClockVal requesterctx = {};
double requestertime = 0.0;
double lastrequestertime = 0.0;
char messagetext[100] = "";
double messagetimer = 0.0;
double rotangle = 0.0;

void postmessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(messagetext, sizeof messagetext, format, args);
    va_end(args);
    messagetimer = 2.0;
}

// The timer's 16.16 seconds since its last call on the context.
static double elapsedseconds(EClockVal* ctx = &timerctx)
{
    return ElapsedTime(ctx) * (1.0 / 65536.0);
}

void requesteropens()
{
    elapsedseconds(&requesterctx);
}

void requestercloses()
{
    requestertime += elapsedseconds(&requesterctx);
}

// Ends a timed phase: its time is kept for the fps meter and added to its running sum.
static void endphase(int phase)
{
    double t = elapsedseconds();
    phasetimes[phase] = t;
    acctimes[1 + phase] += t;
}

// The phase times of one pass, or their running sums, added in phase order.
static double phasesum(const double* times)
{
    double sum = times[0];
    for (int phase = 1; phase < PHASE_COUNT; phase++)
        sum += times[phase];
    return sum;
}

static void drawoverlays()
{
    if (messagetimer > 0.0) {
        drawmessage();
        messagetimer -= lastframetime - lastrequestertime;
    }
    if (fps != 0)
        drawfps();
}

// Points the rastport back at the visible bitmap, which is where the host shows the picture.
static void showscreen()
{
    if (!screen || !screenbuffers[0])
        return;
    framerp.bitmap = screenbuffers[0]->sb_BitMap;
    PresentScreen(screen);
}

static void handleinput()
{
    if (!window)
        return;
    while (IntuiMessage* msg = GetMsg(window->UserPort)) {
        handlemessage(msg);
        ReplyMsg(msg);
    }
}

static void runpass()
{
    acctimes[0] += 1.0;
    lastframetime = phasesum(phasetimes);
    lastrequestertime = requestertime;
    requestertime = 0.0;
    elapsedseconds();
    renderframe();
    endphase(PHASE_RENDER);
    presentframe();
    endphase(PHASE_OUTPUT);
    drawoverlays();
    showscreen();
    endphase(PHASE_OVERLAY);
    handleinput();
    rotangle += rotate;
    swapbuffers();
    endphase(PHASE_EVENTS);
    if (displayrequest) {
        changescreenmode(requesteddisplay);
        displayrequest = 0;
    }
    if (moderequest) {
        choosescreenmode();
        moderequest = 0;
    }
}

void printstatistics()
{
    double frames = acctimes[0];
    double total = phasesum(acctimes + 1);
    std::printf("number of frames: %.0f\n", frames);
    std::printf("all time: %f  average frametime: %f\n", total, total / frames);
    std::printf("average framerate: %f fps\n", 1.0 / (total / frames));
}

void mainloop()
{
    postmessage("Kelmo");
    elapsedseconds();
    do
        runpass();
    while (!quitflag);
    printstatistics();
    cleanup_exit(nullptr);
}
