// state.h - what the in-memory backend holds, shared by its files (not for the program).
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/headless/headless.h"

struct ViewPort {
    uint32_t colours[256];               // 0xRRGGBB
};

struct ScreenBackend {
    ViewPort viewport;
    BitMap bitmap;                       // the screen's own, width x height bytes
    const BitMap* shown;                 // what ChangeScreenBuffer put on display
};

// A screen and its backend part in one block, so that one allocation makes both.
struct HeadlessScreen {
    Screen screen;
    ScreenBackend backend;
};

struct MsgPort {
    bool pointerhidden;
};

struct HeadlessWindow {
    Window window;
    MsgPort port;
};

struct HeadlessBuffer {
    ScreenBuffer sb;
    BitMap own;                          // used when the buffer has a bitmap of its own
};

struct HeadlessFileReq {
    FileRequester req;
    std::string drawer;
    std::string file;
};

struct QueuedAnswer {
    uint32_t modeid;
    int32_t width;
    int32_t height;
    std::string drawer;
    std::string file;
    bool ok;
};

// A scripted message and, for a dropped file, the path its IAddress points at once taken.
struct ScriptedMessage {
    IntuiMessage msg;
    std::string path;
};

struct HeadlessState {
    // memory
    std::unordered_map<void*, size_t> live;
    size_t livebytes = 0;
    long alloccount = 0;
    long failalloc = 0;                  // absolute AllocVec number that fails, 0 none
    long badfrees = 0;
    long platformallocs = 0;
    long failplatform = 0;

    // libraries and clock
    std::string faillibrary;
    uint32_t clockstep = 0;              // 16.16 seconds per ElapsedTime call
    bool realclock = false;
    uint64_t requesterstep = 0;          // 16.16 seconds that pass in each AslRequest
    uint64_t passed = 0;                 // all the time that passed in requesters
    std::unordered_map<const EClockVal*, uint64_t> seen;   // of it, what each context has had

    // display
    std::vector<HeadlessScreen*> screens;
    std::vector<HeadlessWindow*> windows;
    std::vector<HeadlessBuffer*> buffers;
    int32_t maxwidth = 16384;
    int32_t maxheight = 16384;
    uint32_t palette[256] = {};
    std::vector<uint8_t> lastpicture;    // the shown bitmap of the last screen closed
    int32_t lastwidth = 0;
    int32_t lastheight = 0;
    bool keepframes = false;
    bool vsync = false;
    std::vector<std::vector<uint8_t>> frames;
    HeadlessScreenOpen lastscreen;
    WindowTags lastwindow;

    // input
    std::multimap<long, ScriptedMessage> script;   // by pass, in queued order within a pass
    std::list<ScriptedMessage> inflight;           // taken by GetMsg, not replied yet
    long passes = 0;
    int replied = 0;
    bool waits = false;                  // headless_waits: WaitInput stands for a pass
    long waited = 0;                     // WaitInput calls that waited
    std::string title;                   // SetWindowTitles

    // requesters
    std::vector<QueuedAnswer> fileanswers;
    std::vector<QueuedAnswer> modeanswers;
    size_t nextfileanswer = 0;
    size_t nextmodeanswer = 0;
    int unavailable = 0;                 // requester creations still to fail, -1 all
    std::vector<HeadlessFileReq*> filereqs;
    std::vector<ScreenModeRequester*> modereqs;
    std::vector<HeadlessFileRequest> filerequests;

    std::vector<std::string> log;

    HeadlessState() = default;
    HeadlessState(const HeadlessState&) = delete;
    HeadlessState& operator=(const HeadlessState&) = delete;
    HeadlessState& operator=(HeadlessState&&) = default;   // for a reset, once released
    // Whatever is still held goes with the state, also at the end of the process.
    ~HeadlessState() { release(); }
    void release();
};

HeadlessState& hs();
// WakeInput's call, kept beside the state (which a reset replaces whole) since another
// thread sets it; the next WaitInput that waits takes it.
extern std::atomic<bool> hwoken;
void hlog(const std::string& what);
// A requester was answered: its time passes.
void hrequestertime();
// Counts one of the backend's own allocations; false when it is the one told to fail.
bool hplatformalloc();

// Free every object of one kind that the state still holds, and forget them.
void hfreedisplay(HeadlessState& s);
void hfreerequesters(HeadlessState& s);
