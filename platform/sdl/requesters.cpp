// requesters.cpp - the file and screen-mode requesters, drawn in a window of their own.
#include "platform/platform.h"

FileRequester* AllocFileRequest(const FileRequestTags&) { return nullptr; }
ScreenModeRequester* AllocScreenModeRequest(const ScreenModeTags&) { return nullptr; }
bool AslRequest(FileRequester*) { return false; }
bool AslRequest(ScreenModeRequester*) { return false; }
void FreeAslRequest(FileRequester*) {}
void FreeAslRequest(ScreenModeRequester*) {}
