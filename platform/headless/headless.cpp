// headless.cpp - the in-memory backend used by tests, benchmarks and kelmo-render.
#include "platform/headless/headless.h"

#include <cstdlib>

Library* OpenLibrary(const char*, uint32_t) { static int lib; return reinterpret_cast<Library*>(&lib); }
void CloseLibrary(Library*) {}
void platform_exit(int code) { throw PlatformExit{code}; }
void* AllocVec(size_t bytes) { return std::calloc(bytes ? bytes : 1, 1); }
void FreeVec(void* block) { std::free(block); }
uint32_t ElapsedTime(EClockVal*) { return 0; }
Screen* OpenScreenTags(const ScreenTags&) { return nullptr; }
void CloseScreen(Screen*) {}
Window* OpenWindowTags(const WindowTags&) { return nullptr; }
void CloseWindow(Window*) {}
IntuiMessage* GetMsg(MsgPort*) { return nullptr; }
void ReplyMsg(IntuiMessage*) {}
void SetPointer(Window*, const uint16_t*, int32_t, int32_t, int32_t, int32_t) {}
ScreenBuffer* AllocScreenBuffer(Screen*, BitMap*, uint32_t) { return nullptr; }
void ChangeScreenBuffer(Screen*, ScreenBuffer*) {}
void FreeScreenBuffer(Screen*, ScreenBuffer*) {}
void WaitTOF() {}
void LoadRGB32(ViewPort*, const uint32_t*) {}
void PresentScreen(Screen*) {}
FileRequester* AllocFileRequest(const FileRequestTags&) { return nullptr; }
ScreenModeRequester* AllocScreenModeRequest(const ScreenModeTags&) { return nullptr; }
bool AslRequest(FileRequester*) { return false; }
bool AslRequest(ScreenModeRequester*) { return false; }
void FreeAslRequest(FileRequester*) {}
void FreeAslRequest(ScreenModeRequester*) {}

void headless_reset() {}
void headless_fail_alloc_at(long) {}
long headless_alloc_count() { return 0; }
long headless_live_blocks() { return 0; }
size_t headless_live_bytes() { return 0; }
void headless_fail_library(const std::string&) {}
int headless_open_libraries() { return 0; }
void headless_clock_step(double) {}
void headless_queue_message(long, uint32_t, uint16_t, int16_t, int16_t) {}
void headless_queue_key(long, char) {}
long headless_passes() { return 0; }
int headless_replied() { return 0; }
void headless_answer_file(const std::string&, const std::string&, bool) {}
void headless_answer_screenmode(uint32_t, int32_t, int32_t, bool) {}
void headless_requester_unavailable(int) {}
void headless_max_screen(int32_t, int32_t) {}
const uint8_t* headless_bitmap() { return nullptr; }
int32_t headless_bitmap_width() { return 0; }
int32_t headless_bitmap_height() { return 0; }
const uint32_t* headless_palette() { static uint32_t p[256]; return p; }
void headless_keep_frames(bool) {}
const std::vector<std::vector<uint8_t>>& headless_frames() { static std::vector<std::vector<uint8_t>> f; return f; }
const std::vector<std::string>& headless_log() { static std::vector<std::string> l; return l; }
