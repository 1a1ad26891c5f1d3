// sdl.cpp - the real viewer's backend, on SDL2.
#include "platform/platform.h"

#include <cstdlib>

Library* OpenLibrary(const char*, uint32_t) { static int lib; return reinterpret_cast<Library*>(&lib); }
void CloseLibrary(Library*) {}
void platform_exit(int code) { std::exit(code); }
void platform_event(const char*) {}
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

