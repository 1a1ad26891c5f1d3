// mainloop.cpp - the frame cycle, its timing and the statistics.
#include "core/mainloop.h"

#include <cstdarg>
#include <algorithm>
#include <cstdio>

#include "core/commands.h"
#include "core/main_68k.h"
#include "core/refinejob.h"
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
    if (infopage != INFO_NONE)
        drawinfo();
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

// The number of messages handled. A refinement of the cage that has ended is swapped in
// first, between two frames, so that the keys after it step on from what is shown.
static int handleinput()
{
    takerefined();
    if (!window)
        return 0;
    int handled = 0;
    while (IntuiMessage* msg = GetMsg(window->UserPort)) {
        handlemessage(msg);
        ReplyMsg(msg);
        handled++;
    }
    return handled;
}

// What waits for the end of the pass: the display opened again, the screen-mode requester.
static void endofpass()
{
    if (displayrequest) {
        changescreenmode(requesteddisplay);
        displayrequest = 0;
    }
    if (moderequest) {
        choosescreenmode();
        moderequest = 0;
    }
}

// Whether a pass draws another picture than the last one with no input at all: the effect
// figure, an object that turns, a fade or blur that carries the last picture on, a message
// counting down, the fps meter.
static bool changesbyitself()
{
    return objstyle == 0 || rotate != 0.0 || clearstyle != 0 || messagetimer > 0.0 || fps != 0;
}

// Passes in a row that had no input and nothing that changes by itself. The picture shown
// is the one drawn a pass before, so only the second such pass shows what the first drew;
// from then on every pass would draw and show the same picture again.
static int steadypasses = 0;
constexpr int STEADYPASSES = 2;
constexpr uint32_t IDLEWAITMS = 250;

static void notepass(bool changing, int handled)
{
    steadypasses = changing || handled > 0 ? 0 : std::min(steadypasses + 1, STEADYPASSES);
}

// With the picture steady the pass draws nothing: it waits for input and takes it, so that
// the next pass draws what it changed. Where the platform does not wait (a full screen),
// the pass is drawn as always. Nothing of it counts in the frames or their times, and a
// requester opened from it belongs to no drawn pass.
static bool idlepass()
{
    if (steadypasses < STEADYPASSES || changesbyitself() || !window || !WaitInput(window, IDLEWAITMS))
        return false;
    notepass(false, handleinput());
    requestertime = 0.0;
    endofpass();
    return true;
}

static void runpass()
{
    if (idlepass())
        return;
    const bool changing = changesbyitself();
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
    const int handled = handleinput();
    rotangle += rotate;
    swapbuffers();
    endphase(PHASE_EVENTS);
    notepass(changing || changesbyitself() || displayrequest || moderequest, handled);
    endofpass();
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
    steadypasses = 0;
    startvsync();
    showtitle();
    postmessage("Kelmo");
    elapsedseconds();
    do
        runpass();
    while (!quitflag);
    printstatistics();
    cleanup_exit(nullptr);
}
