// headless.h - controls of the in-memory backend: scripted input, clock, requesters, failures.
//
// Only tests, benchmarks and kelmo-render include this. Everything the backend does is kept
// in memory: the screen's bitmap is a plain byte array, the palette a table, messages come
// from a script, the clock advances by a set step per ElapsedTime call (or runs for real).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// Back to a fresh state: no script, no failures, clock step 0, every block still held by
// AllocVec freed, screens, windows, screen buffers, requesters and messages in flight freed
// and forgotten, the log, the frames and the last picture emptied, the screen limit back to
// 16384 x 16384, installed data looked for nowhere (setdataplaces in
// platform/common/datafiles.h says where). Tests call it before each run. Pointers the
// program still holds are stale afterwards: FreeVec and the close calls ignore them.
void headless_reset();

// ---- memory
// The nth call of AllocVec from now on (1 = the next one) returns null; 0 switches it off.
// Only the program's own AllocVec calls count; the backend's objects have their own counter
// below, so adding a screen or window never moves the program's allocation numbers.
void headless_fail_alloc_at(long nth);
long headless_alloc_count();          // AllocVec calls since the reset
long headless_live_blocks();          // blocks allocated and not yet freed
size_t headless_live_bytes();
long headless_bad_frees();            // FreeVec of a block that is not live (double or foreign)

// The backend's own allocations: one for each OpenScreenTags (the screen and its bitmap),
// OpenWindowTags (the window and its port) and AllocScreenBuffer (the buffer and, without
// SB_SCREEN_BITMAP, its own bitmap) that gets past its argument checks. The nth of them from
// now on (1 = the next) fails, and so does that call; 0 switches it off. The screen's bitmap
// also fails, like any allocation, when the host has no memory for it.
void headless_fail_platform_alloc_at(long nth);
long headless_platform_alloc_count(); // such allocations tried since the reset

// ---- libraries
// OpenLibrary of this name fails (empty name: none fails). Only "graphics.library",
// "intuition.library", "lowlevel.library" and "asl.library" exist; any version opens.
void headless_fail_library(const std::string& name);
int headless_open_libraries();        // libraries open now (each OpenLibrary counts once)

// ---- clock
// Each ElapsedTime call returns this many seconds (rounded to 16.16), the first call on a
// fresh context included; negative: the real steady clock, whose first call on a fresh
// context returns 0.
void headless_clock_step(double seconds);
// With the stepping clock, every AslRequest makes this much time pass, as a user taking that
// long to answer: the next ElapsedTime call on each context returns it on top of its step.
void headless_requester_seconds(double seconds);

// ---- input
// The message is delivered in the input step of pass `pass` (0 = the first pass of the main
// loop), that is by GetMsg once pass + 1 PresentScreen and waiting WaitInput calls have
// happened. Messages due are
// delivered in the order of their passes, and in the order queued within one pass, to the
// port of whatever window asks (they wait in the script while no window is open; a window
// reopened after a screen-mode change gets the rest). The window's WA_IDCMP is not applied.
void headless_queue_message(long pass, uint32_t cls, uint16_t code, int16_t mousex = 0, int16_t mousey = 0);
void headless_queue_key(long pass, char key);      // IDCMP_VANILLAKEY
// A file dropped on the window: IDCMP_DROPFILE with IAddress the path (kept by the backend
// until the message is replied). Raw keys and wheel notches go through headless_queue_message.
void headless_queue_drop(long pass, const std::string& path);
long headless_passes();               // PresentScreen calls since the reset
// WaitInput waits (returns true at once) from now on, as a desktop window does, each wait
// counting as a pass for the script; off after the reset, so that every pass draws.
void headless_waits(bool on);
long headless_waited();               // WaitInput calls that waited since the reset
const std::string& headless_window_title();   // what SetWindowTitles last set; "" before
int headless_replied();               // messages replied to since the reset
long headless_pending_messages();     // queued messages not yet taken by GetMsg

// ---- requesters
// Answers are taken in order by AslRequest, file answers by file requesters and screen-mode
// answers by screen-mode requesters; with none queued, a file requester keeps its initial
// fields and a screen-mode requester its initial mode and size, and AslRequest returns false
// (cancel). An answer with ok false is a cancel: as on the real requester, the fields keep
// their initial values and AslRequest returns false.
void headless_answer_file(const std::string& drawer, const std::string& file, bool ok = true);
void headless_answer_screenmode(uint32_t modeid, int32_t width, int32_t height, bool ok = true);
// The next n requester creations fail ("cannot be created"); -1: all of them.
void headless_requester_unavailable(int n = -1);

// The tags of every file requester created since the reset, in order.
struct HeadlessFileRequest {
    std::string title;
    std::string initialfile;
    std::string initialdrawer;
    bool dopatterns = false;
};
const std::vector<HeadlessFileRequest>& headless_file_requests();

// ---- screen
// Sizes beyond these fail OpenScreenTags (to mimic a host that cannot show them).
// OpenScreenTags also fails for a ModeID other than MODEID_WINDOW and MODEID_FULLSCREEN and
// for a width or height below 1.
void headless_max_screen(int32_t width, int32_t height);
// The bitmap on display (the screen's own unless ChangeScreenBuffer showed another) as it
// stands; after CloseScreen, a copy of what it held when the screen closed, so that a test
// can look at the last picture after the program has ended. Null before any screen opened.
// The palette last loaded (256 x 0xRRGGBB).
const uint8_t* headless_bitmap();
int32_t headless_bitmap_width();
int32_t headless_bitmap_height();
const uint32_t* headless_palette();
// A copy of the bitmap at every PresentScreen call is kept when this is on (off by default).
void headless_keep_frames(bool on);
const std::vector<std::vector<uint8_t>>& headless_frames();

// What SetVSync last asked for (false after the reset).
bool headless_vsync();

// What is open now, for checks that a teardown released everything once.
int headless_open_screens();
int headless_open_windows();
int headless_live_screenbuffers();
bool headless_pointer_hidden();       // SetPointer was called on the open window

// The attributes of the last OpenScreenTags and OpenWindowTags calls, failed ones included
// (copied, so they outlive the caller's).
struct HeadlessScreenOpen {
    ScreenTags tags;                  // its pointers are cleared; the copies are below
    std::vector<uint16_t> pens;       // up to and without the 0xFFFF terminator
    std::string title;
    std::string fontname;
    uint16_t fontsize = 0;
};
const HeadlessScreenOpen& headless_last_screen();
const WindowTags& headless_last_window();

// ---- event log
// Names of the platform calls that matter for order checks, in order: "OpenLibrary graphics.library",
// "AslRequest file", "AslRequest screenmode", "OpenScreen", "CloseScreen", "OpenWindow",
// "CloseWindow", "OpenFile <name>", "WaitTOF", ...
// The full list: "OpenLibrary <name>", "CloseLibrary <name>", "ReadArgs", "FreeArgs",
// "OpenScreen", "CloseScreen", "OpenWindow", "CloseWindow", "AllocScreenBuffer",
// "ChangeScreenBuffer", "FreeScreenBuffer", "SetPointer", "LoadRGB32", "WaitTOF",
// "SetVSync on", "SetVSync off", "WaitInput woken" (a wait that found WakeInput called),
// "AllocAslRequest file", "AllocAslRequest screenmode", "AslRequest file",
// "AslRequest screenmode", "FreeAslRequest file", "FreeAslRequest screenmode", and the file
// calls ("OpenFile <name>", "WriteFileAtomic <name>", "CreateNewFile <name>") noted through
// platform_event, which give the program's own names (ENV:Kelmo.vars, not the host path). A
// call that fails is logged with " failed" after its name ("OpenScreen failed"). Memory, the
// clock, messages, drawing and PresentScreen are not logged (they are counted above).
const std::vector<std::string>& headless_log();
