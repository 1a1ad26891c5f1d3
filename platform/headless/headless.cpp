// headless.cpp - the in-memory backend's core: its state and reset, memory, libraries, exit, clock, log.
#include "platform/headless/state.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/common/clock.h"
#include "platform/common/datafiles.h"

HeadlessState& hs()
{
    static HeadlessState state;
    return state;
}

void hlog(const std::string& what) { hs().log.push_back(what); }
void platform_event(const char* what) { hlog(what ? what : ""); }

bool hplatformalloc()
{
    HeadlessState& s = hs();
    s.platformallocs++;
    return s.platformallocs != s.failplatform;
}

// ---------------------------------------------------------------- libraries

struct Library {
    const char* name;
    int opens;
};

static Library libraries[] = {
    {"graphics.library", 0},
    {"intuition.library", 0},
    {"lowlevel.library", 0},
    {"asl.library", 0},
};

Library* OpenLibrary(const char* name, uint32_t)
{
    const std::string wanted = name ? name : "";
    for (Library& lib : libraries) {
        if (wanted != lib.name)
            continue;
        if (wanted == hs().faillibrary)
            break;
        lib.opens++;
        hlog("OpenLibrary " + wanted);
        return &lib;
    }
    hlog("OpenLibrary " + wanted + " failed");
    return nullptr;
}

void CloseLibrary(Library* lib)
{
    if (!lib || lib->opens <= 0)
        return;
    lib->opens--;
    hlog(std::string("CloseLibrary ") + lib->name);
}

void headless_fail_library(const std::string& name) { hs().faillibrary = name; }

int headless_open_libraries()
{
    int n = 0;
    for (const Library& lib : libraries)
        n += lib.opens;
    return n;
}

// ---------------------------------------------------------------- process

void platform_exit(int code) { throw PlatformExit{code}; }

// ---------------------------------------------------------------- memory

// The blocks are taken and given back on any thread (a refinement in the background makes
// its object's): their table is kept under a lock.
static std::mutex blocks;

void* AllocVec(size_t bytes)
{
    std::lock_guard<std::mutex> hold(blocks);
    HeadlessState& s = hs();
    s.alloccount++;
    if (s.alloccount == s.failalloc)
        return nullptr;
    void* block = std::calloc(bytes ? bytes : 1, 1);
    if (!block)
        return nullptr;
    s.live[block] = bytes;
    s.livebytes += bytes;
    return block;
}

// A block that is not live (freed twice, freed by a reset, or never ours) is left alone and
// counted, so that a test sees the fault instead of a crash.
void FreeVec(void* block)
{
    if (!block)
        return;
    std::lock_guard<std::mutex> hold(blocks);
    HeadlessState& s = hs();
    auto it = s.live.find(block);
    if (it == s.live.end()) {
        s.badfrees++;
        return;
    }
    s.livebytes -= it->second;
    s.live.erase(it);
    std::free(block);
}

void headless_fail_alloc_at(long nth)
{
    std::lock_guard<std::mutex> hold(blocks);
    hs().failalloc = nth > 0 ? hs().alloccount + nth : 0;
}

long headless_alloc_count()
{
    std::lock_guard<std::mutex> hold(blocks);
    return hs().alloccount;
}
long headless_live_blocks()
{
    std::lock_guard<std::mutex> hold(blocks);
    return static_cast<long>(hs().live.size());
}
size_t headless_live_bytes()
{
    std::lock_guard<std::mutex> hold(blocks);
    return hs().livebytes;
}
long headless_bad_frees()
{
    std::lock_guard<std::mutex> hold(blocks);
    return hs().badfrees;
}

void headless_fail_platform_alloc_at(long nth)
{
    hs().failplatform = nth > 0 ? hs().platformallocs + nth : 0;
}

long headless_platform_alloc_count() { return hs().platformallocs; }

// ---------------------------------------------------------------- clock

// The context itself is left alone, ready for the real clock; what it has had of the time
// passed in requesters is kept here.
uint32_t ElapsedTime(EClockVal* ctx)
{
    HeadlessState& s = hs();
    if (s.realclock)
        return clockelapsed(ctx, steadynanoseconds());
    uint64_t& seen = s.seen[ctx];
    const uint64_t t = s.clockstep + (s.passed - seen);
    seen = s.passed;
    return t >= 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(t);
}

void hrequestertime() { hs().passed += hs().requesterstep; }

// Seconds as 16.16, rounded; 0 for none or less, saturated at the largest.
static uint32_t fixed1616(double seconds)
{
    if (!(seconds > 0.0))
        return 0;
    const double fixed = std::round(seconds * 65536.0);
    return fixed >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(fixed);
}

void headless_clock_step(double seconds)
{
    HeadlessState& s = hs();
    s.realclock = seconds < 0.0;
    s.clockstep = fixed1616(seconds);
}

void headless_requester_seconds(double seconds) { hs().requesterstep = fixed1616(seconds); }

// ---------------------------------------------------------------- reset and log

void HeadlessState::release()
{
    hfreedisplay(*this);
    hfreerequesters(*this);
    for (auto& [block, bytes] : live)
        std::free(block);
    live.clear();
    livebytes = 0;
}

void headless_reset()
{
    HeadlessState& s = hs();
    s.release();
    for (Library& lib : libraries)
        lib.opens = 0;
    s = HeadlessState{};
    hwoken.store(false);
    setdataplaces("", "");
}

const std::vector<std::string>& headless_log() { return hs().log; }
