// mainloop.cpp - the frame cycle, its timing and the statistics.
#include "core/mainloop.h"

#include <cstdarg>
#include <cstdio>

#include "core/main_68k.h"

int quitflag = 0;
int moderequest = 0;
double phasetimes[PHASE_COUNT] = {};
double acctimes[1 + PHASE_COUNT] = {};
double lastframetime = 0.0;
EClockVal timerctx = {};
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

void printstatistics()
{
}

void mainloop()
{
    cleanup_exit(nullptr);
}
