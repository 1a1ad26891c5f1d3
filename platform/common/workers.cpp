// workers.cpp - a pool of worker threads that share the parts of one job with the caller.
//
// The pool is started on first use and kept for the rest of the process; it is joined when
// the process ends. One job runs at a time. Its parts are handed out through one 64-bit
// ticket that holds the whole state of the round: its number, how many parts it has and
// the next part to take. A worker wins a part only by moving the ticket on from exactly
// what it read, so one that wakes late for a round that is over can never take a part of
// the next one, nor count one of its own against it.
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#define KELMO_PAUSE() _mm_pause()
#else
#define KELMO_PAUSE() std::atomic_signal_fence(std::memory_order_seq_cst)
#endif

#include "platform/platform.h"

namespace {

using job_t = void (*)(int, int, void*);

constexpr int MAXTHREADS = 256;
// How long a worker keeps looking for the next job before it sleeps: the drawing of a frame
// hands out several jobs in quick succession, and waking a sleeping thread costs more than
// a short spin.
constexpr auto SPINTIME = std::chrono::microseconds(200);

// One per core the process may run on, as it was when first asked.
int countcores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        n = CPU_COUNT(&set);
    if (n <= 0)
        n = static_cast<int>(std::thread::hardware_concurrency());
    return n < 1 ? 1 : n > MAXTHREADS ? MAXTHREADS : n;
}

int corecount()
{
    static const int cores = countcores();
    return cores;
}

// KELMO_THREADS as a whole number; 0 when unset, empty, not a number or below 0.
int envthreads()
{
    const char* text = std::getenv("KELMO_THREADS");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (*end != 0 || v < 0)
        return 0;
    return v > MAXTHREADS ? MAXTHREADS : static_cast<int>(v);
}

std::atomic<int> wanted{-1};          // -1: not yet read from the environment
thread_local bool injob = false;      // set while this thread runs a part
// The pool is the frames': the thread that starts the process (and draws) hands out its
// jobs. Any other thread (a refinement in the background) runs its parts itself, so that
// it never holds the pool while a frame waits for it.
const std::thread::id framesthread = std::this_thread::get_id();

int resolvedthreads()
{
    int n = wanted.load(std::memory_order_relaxed);
    if (n < 0) {
        int expected = -1;
        wanted.compare_exchange_strong(expected, envthreads());
        n = wanted.load(std::memory_order_relaxed);
    }
    return n == 0 ? corecount() : n;
}

class Pool {
public:
    ~Pool()
    {
        std::lock_guard<std::mutex> d(dispatch);
        {
            std::lock_guard<std::mutex> l(sleep);
            stopping.store(true);
        }
        wake.notify_all();
        for (std::thread& t : threads)
            t.join();
        threads.clear();
        stopped = true;
    }

    // Parts first .. first + count - 1 of a job of `total` parts.
    void run(int first, int count, int total, job_t job, void* arg, int nthreads)
    {
        std::lock_guard<std::mutex> d(dispatch);
        if (stopped) {
            for (int p = first; p < first + count; p++)
                job(p, total, arg);
            return;
        }
        const int workers = grow(nthreads - 1);
        const uint32_t round = ++rounds & ROUNDMASK;
        this->job.store(job, std::memory_order_relaxed);
        this->arg.store(arg, std::memory_order_relaxed);
        this->first.store(first, std::memory_order_relaxed);
        this->total.store(total, std::memory_order_relaxed);
        active.store(workers, std::memory_order_relaxed);
        finished.store(0, std::memory_order_relaxed);
        ticket.store(maketicket(round, count, 0));
        if (sleepers.load() > 0) {
            { std::lock_guard<std::mutex> l(sleep); }
            wake.notify_all();
        }
        take(round);
        while (finished.load(std::memory_order_acquire) < count)
            KELMO_PAUSE();
    }

    static constexpr int MAXPARTS = (1 << 20) - 1;

private:
    static constexpr uint32_t ROUNDMASK = (1u << 24) - 1;
    static constexpr uint64_t PARTMASK = (uint64_t(1) << 20) - 1;
    static uint64_t maketicket(uint32_t round, int count, int next)
    {
        return uint64_t(round) << 40 | uint64_t(count) << 20 | uint64_t(next);
    }
    static uint32_t roundof(uint64_t t) { return static_cast<uint32_t>(t >> 40); }
    static int countof(uint64_t t) { return static_cast<int>((t >> 20) & PARTMASK); }
    static int nextof(uint64_t t) { return static_cast<int>(t & PARTMASK); }

    std::mutex dispatch;              // one job at a time
    std::mutex sleep;
    std::condition_variable wake;
    std::vector<std::thread> threads;
    bool stopped = false;
    uint32_t rounds = 0;              // written by the dispatching caller only; wraps

    std::atomic<uint64_t> ticket{0};
    std::atomic<job_t> job{nullptr};
    std::atomic<void*> arg{nullptr};
    std::atomic<int> first{0};
    std::atomic<int> total{0};
    std::atomic<int> active{0};       // workers 0 .. active - 1 take part in this round
    std::atomic<int> finished{0};
    std::atomic<int> sleepers{0};
    std::atomic<bool> stopping{false};

    // Starts workers until there are as many as asked for, or the system refuses one; the
    // number that can take part.
    int grow(int workers)
    {
        while (static_cast<int>(threads.size()) < workers) {
            const int index = static_cast<int>(threads.size());
            try {
                threads.emplace_back([this, index] { work(index); });
            } catch (const std::system_error&) {
                break;
            }
        }
        const int have = static_cast<int>(threads.size());
        return have < workers ? have : workers;
    }

    // Takes parts of the round until none is left. What the part is (the job, its argument,
    // the part numbers) is read only after the part is won, while the round cannot be over.
    void take(uint32_t round)
    {
        injob = true;
        uint64_t t = ticket.load(std::memory_order_acquire);
        while (roundof(t) == round && nextof(t) < countof(t)) {
            if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel))
                continue;
            const int part = first.load(std::memory_order_relaxed) + nextof(t);
            job.load(std::memory_order_relaxed)(part, total.load(std::memory_order_relaxed),
                                                arg.load(std::memory_order_relaxed));
            finished.fetch_add(1, std::memory_order_release);
            t = ticket.load(std::memory_order_acquire);
        }
        injob = false;
    }

    // The round the ticket shows once it differs from seen: spins a while, then sleeps.
    uint32_t nextround(uint32_t seen)
    {
        auto until = std::chrono::steady_clock::now() + SPINTIME;
        for (int i = 0;; i++) {
            const uint32_t r = roundof(ticket.load(std::memory_order_acquire));
            if (r != seen || stopping.load(std::memory_order_relaxed))
                return r;
            if ((i & 63) == 63 && std::chrono::steady_clock::now() > until)
                break;
            KELMO_PAUSE();
        }
        std::unique_lock<std::mutex> l(sleep);
        sleepers.fetch_add(1);
        wake.wait(l, [&] { return stopping.load() || roundof(ticket.load()) != seen; });
        sleepers.fetch_sub(1);
        return roundof(ticket.load(std::memory_order_acquire));
    }

    void work(int index)
    {
        uint32_t seen = 0;
        for (;;) {
            const uint32_t round = nextround(seen);
            if (stopping.load())
                return;
            seen = round;
            if (index < active.load(std::memory_order_relaxed))
                take(round);
        }
    }
};

Pool& pool()
{
    static Pool p;
    return p;
}

}  // namespace

int platform_threads()
{
    return resolvedthreads();
}

void platform_setthreads(int n)
{
    wanted.store(n < 0 ? 0 : n > MAXTHREADS ? MAXTHREADS : n);
}

void platform_parallel(int parts, void (*job)(int part, int parts, void* arg), void* arg)
{
    if (parts <= 0 || !job)
        return;
    const int n = resolvedthreads();
    if (parts == 1 || n <= 1 || injob || std::this_thread::get_id() != framesthread) {
        for (int p = 0; p < parts; p++)
            job(p, parts, arg);
        return;
    }
    for (int first = 0; first < parts; first += Pool::MAXPARTS) {
        const int count = parts - first < Pool::MAXPARTS ? parts - first : Pool::MAXPARTS;
        pool().run(first, count, parts, job, arg, n < count ? n : count);
    }
}
