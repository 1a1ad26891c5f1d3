// mainloop.h - the frame cycle: render, present, overlay, input, swap; timing and statistics.
#pragma once

#include <cstdint>

#include "display/screenmode.h"
#include "platform/platform.h"

extern int quitflag;                 // set by the quit commands; the loop ends after that pass
extern int moderequest;              // set by "m"; the screen-mode requester runs at pass end
extern int displayrequest;           // set by "w" and "W" when they loaded another display
extern DisplayMode requesteddisplay; // which the display is opened at, at pass end

enum { PHASE_RENDER, PHASE_OUTPUT, PHASE_OVERLAY, PHASE_EVENTS, PHASE_COUNT };
extern double phasetimes[PHASE_COUNT];   // durations of the last pass, seconds
extern double acctimes[1 + PHASE_COUNT]; // frame count, then the running sums of the phases
extern double lastframetime;             // sum of the phase times of the previous pass
extern EClockVal timerctx;
extern EClockVal requesterctx;           // times the requesters that open inside a pass
extern double requestertime;             // seconds spent in them in this pass
extern double lastrequestertime;         // the same for the previous pass

extern char messagetext[100];
extern double messagetimer;              // the message is drawn while this is above 0.0
extern double rotangle;                  // auto-rotation accumulator

// Replaces the message text (cut to 99 characters) and shows it for two seconds.
void postmessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Around a requester that a command opens inside a pass: its time counts in the pass and the
// statistics, but not against the two seconds of a message, which would otherwise be gone
// by the time the user is back.
void requesteropens();
void requestercloses();

// Runs passes until a quit command, prints the statistics and ends through cleanup_exit.
// Once the picture stands still in a window, a pass only waits for input (WaitInput) and
// takes it; such passes are no frames in the statistics.
[[noreturn]] void mainloop();

// The statistics lines, as printed at the end.
void printstatistics();
