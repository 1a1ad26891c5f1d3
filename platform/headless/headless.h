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
// AllocVec freed, screens and windows forgotten. Tests call it before each run.
void headless_reset();

// ---- memory
// The nth call of AllocVec from now on (1 = the next one) returns null; 0 switches it off.
void headless_fail_alloc_at(long nth);
long headless_alloc_count();          // AllocVec calls since the reset
long headless_live_blocks();          // blocks allocated and not yet freed
size_t headless_live_bytes();

// ---- libraries
// OpenLibrary of this name fails (empty name: none fails).
void headless_fail_library(const std::string& name);
int headless_open_libraries();        // libraries open now

// ---- clock
// Each ElapsedTime call returns this many seconds (rounded to 16.16); negative: real clock.
void headless_clock_step(double seconds);

// ---- input
// The message is delivered in the input step of pass `pass` (0 = the first pass of the main
// loop), that is by GetMsg once pass + 1 PresentScreen calls have happened.
void headless_queue_message(long pass, uint32_t cls, uint16_t code, int16_t mousex = 0, int16_t mousey = 0);
void headless_queue_key(long pass, char key);      // IDCMP_VANILLAKEY
long headless_passes();               // PresentScreen calls since the reset
int headless_replied();               // messages replied to since the reset

// ---- requesters
// Answers are taken in order by AslRequest; with none queued, a file requester keeps its
// initial fields and a screen-mode requester its initial mode and size, and AslRequest
// returns false (cancel).
void headless_answer_file(const std::string& drawer, const std::string& file, bool ok = true);
void headless_answer_screenmode(uint32_t modeid, int32_t width, int32_t height, bool ok = true);
// The next n requester creations fail ("cannot be created"); -1: all of them.
void headless_requester_unavailable(int n = -1);

// ---- screen
// Sizes beyond these fail OpenScreenTags (to mimic a host that cannot show them).
void headless_max_screen(int32_t width, int32_t height);
// The screen's bitmap as it stands, and the palette last loaded (256 x 0xRRGGBB).
const uint8_t* headless_bitmap();
int32_t headless_bitmap_width();
int32_t headless_bitmap_height();
const uint32_t* headless_palette();
// A copy of the bitmap at every PresentScreen call is kept when this is on (off by default).
void headless_keep_frames(bool on);
const std::vector<std::vector<uint8_t>>& headless_frames();

// ---- event log
// Names of the platform calls that matter for order checks, in order: "OpenLibrary graphics.library",
// "AslRequest file", "AslRequest screenmode", "OpenScreen", "CloseScreen", "OpenWindow",
// "CloseWindow", "OpenFile <name>", "WaitTOF", ...
const std::vector<std::string>& headless_log();
