// refinejob.cpp - the shown cage refined at another level on a thread of its own, swapped in between two frames.
#include "core/refinejob.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <thread>

#include "core/lwobject.h"
#include "core/mainloop.h"
#include "core/objreader.h"
#include "core/polsgrid.h"
#include "core/polsrecord.h"
#include "core/subdivide.h"
#include "platform/platform.h"

namespace {

// One refinement. The thread reads only its own copy of the cage and writes only `result`
// and `failed`, which the main thread reads once it has joined it: a reload or the way out
// may free the shown object, cage and all, while it runs.
struct refinement {
    std::thread thread;
    lwcage* cage = nullptr;
    int32_t level = 0;
    uint64_t generation = 0;           // objectgeneration when it began
    std::atomic<bool> cancelled{false};
    std::atomic<bool> ended{false};
    LwObject result;
    const char* failed = nullptr;
};

refinement* running = nullptr;
int32_t waiting = -1;                  // the level to start once the cancelled one has ended,
uint64_t waitingfor = 0;               // for the object of this objectgeneration

// Whether the running refinement is still wanted: not cancelled, and of the object shown.
bool wanted(const refinement* r)
{
    return r && !r->cancelled.load() && r->generation == objectgeneration;
}

// On the refinement's thread. The cancel is looked at between the stages: a stage once begun
// runs to its end.
void refine(refinement* r)
{
    if (!r->cancelled.load())
        r->failed = refinecage(*r->cage, r->level, r->result);
    if (!r->failed && !r->cancelled.load())
        r->failed = readyobject(r->result);
    r->ended.store(true, std::memory_order_release);
    WakeInput();
}

void nomemory(int32_t level, const char* failed)
{
    std::fprintf(stderr, "kelmo: subdivision level %d: %s", int(level), failed);
    postmessage("subdivision level %d: no memory", int(level));
}

void release(refinement* r)
{
    if (r->thread.joinable())
        r->thread.join();
    freeobject(r->result);
    freecage(r->cage);
    delete r;
}

// A refinement of the shown cage at `level` started; without memory or a thread for it, what
// the shown object can do is done at once.
void begin(int32_t level)
{
    const char* const nomem = "Couldn't allocate POLS chunk memory\n";
    refinement* r = new (std::nothrow) refinement;
    if (!r) {
        nomemory(level, nomem);
        return;
    }
    r->cage = copycage(*lwobj.cage);
    if (!r->cage) {
        delete r;
        nomemory(level, nomem);
        return;
    }
    r->level = level;
    r->generation = objectgeneration;
    try {
        r->thread = std::thread(refine, r);
    } catch (...) {
        // No thread to be had: refined here, between two frames, as the keys always were.
        release(r);
        const char* why = nullptr;
        if (resubdivide(level, &why)) {
            subdivlevel = level;
            saylevel(level);
        } else {
            postmessage("subdivision level %d: %s", int(level), why);
        }
        return;
    }
    running = r;
    postmessage("subdivision level %d: refining", int(level));
}

}  // namespace

void saylevel(int32_t level)
{
    long long triangles = 0;
    const int64_t words = polswords();
    eachrecord(pols, words, 0, words, [&](int64_t, uint32_t n, const uint32_t*) { triangles += n > 2 ? n - 2 : 0; });
    postmessage("subdivision level %d: %lld triangles", int(level), triangles);
}

void startrefine(int32_t level)
{
    if (!running) {
        begin(level);
        return;
    }
    running->cancelled.store(true);
    waiting = level;
    waitingfor = objectgeneration;
    postmessage("subdivision level %d: refining", int(level));
}

int32_t refiningto()
{
    if (waiting >= 0 && waitingfor == objectgeneration)
        return waiting;
    return wanted(running) ? running->level : -1;
}

void droprefine()
{
    waiting = -1;
    if (running)
        running->cancelled.store(true);
}

bool takerefined()
{
    if (!running)
        return false;
    // Another object is shown: what was made from the one before is of no use.
    if (!wanted(running))
        running->cancelled.store(true);
    if (!running->ended.load(std::memory_order_acquire))
        return false;
    refinement* r = running;
    running = nullptr;
    if (r->thread.joinable())
        r->thread.join();
    bool swapped = false;
    if (wanted(r) && lwobj.cage) {
        if (r->failed) {
            nomemory(r->level, r->failed);
        } else {
            installrefined(r->result, r->level);
            subdivlevel = r->level;
            saylevel(r->level);
            swapped = true;
        }
    }
    release(r);
    if (waiting >= 0) {
        const int32_t level = waiting;
        waiting = -1;
        if (waitingfor == objectgeneration && lwobj.cage)
            begin(level);
    }
    return swapped;
}

void finishrefine()
{
    while (running) {
        running->thread.join();
        takerefined();
    }
}

void stoprefine()
{
    waiting = -1;
    if (!running)
        return;
    running->cancelled.store(true);
    release(running);
    running = nullptr;
}
