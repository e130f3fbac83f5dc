// The counting behind RealtimeGuard: per-thread counters and call sites that the traps of each
// system (RealtimeTrapsLinux.cpp, RealtimeTrapsWindows.cpp) bump when the calling thread has armed
// a guard. Only plain per-thread integers are touched, so the counting itself neither allocates
// nor locks.

#include "RealtimeGuard.h"
#include "RealtimeCounting.h"

#include <cstdlib>

#if defined(_WIN32)
 #include <windows.h>
#endif

#if defined(__clang__)
 #define TAVREL_DEBUG_TRAP() __builtin_debugtrap()
#else
 #define TAVREL_DEBUG_TRAP() __asm__ volatile ("int3")
#endif

namespace
{
    // Where each violation came from: the code that called the allocator, the lock or the sleep,
    // as its return address, so a test can tell whose code it was. A fixed table per thread:
    // recording touches nothing else.
    constexpr int maxSites = 64;

    /** One thread's counting: plain integers and a fixed table, nothing that allocates. */
    struct ThreadCounts
    {
        bool armed;
        int allocations, frees, locks, sleeps;
        long violationsSeen;
        int siteCount;
        tavrel::test::CallSite sites[maxSites];
    };

   #if defined(_WIN32)
    // MinGW's thread_local is emulated and allocates its storage on a thread's first use, which
    // would call the trapped allocator from inside its own trap. The system's own thread-local
    // slot does not allocate, and each thread's block comes from VirtualAlloc, which no trap sees.
    // Made by the program's first constructor, before the traps are installed by the next.
    DWORD countsSlot = TLS_OUT_OF_INDEXES;
    __attribute__ ((constructor (101))) void makeCountsSlot() { countsSlot = TlsAlloc(); }

    ThreadCounts& counts() noexcept
    {
        static ThreadCounts beforeTheSlot {}; // never armed
        if (countsSlot == TLS_OUT_OF_INDEXES)
            return beforeTheSlot;
        auto* mine = static_cast<ThreadCounts*> (TlsGetValue (countsSlot));
        if (mine == nullptr)
        {
            mine = static_cast<ThreadCounts*> (VirtualAlloc (nullptr, sizeof (ThreadCounts), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
            TlsSetValue (countsSlot, mine); // zero-filled: nothing armed, nothing counted
        }
        return *mine;
    }
   #else
    thread_local ThreadCounts threadCounts {};

    ThreadCounts& counts() noexcept { return threadCounts; }
   #endif

    // TAVREL_REALTIME_TRAP=N stops a debugger at each violation of a thread from its N-th on,
    // with its stack: the one way to learn where it came from. Read once, before any guard is
    // armed; 0 (the default) never stops.
    const long trapFrom = [] { const char* v = std::getenv ("TAVREL_REALTIME_TRAP"); return v != nullptr ? std::atol (v) : 0L; }();

    inline void recordSite (ThreadCounts& c, tavrel::test::CallSite::Kind kind, const void* address) noexcept
    {
        for (int i = 0; i < c.siteCount; ++i)
            if (c.sites[i].address == address && c.sites[i].kind == kind)
            {
                ++c.sites[i].count;
                return;
            }
        if (c.siteCount < maxSites)
            c.sites[c.siteCount++] = { address, kind, 1 };
        else
            ++c.sites[maxSites - 1].count; // the last entry collects the rest
    }

    inline void violated (ThreadCounts& c, int ThreadCounts::* counter, tavrel::test::CallSite::Kind kind, const void* address) noexcept
    {
        ++(c.*counter);
        recordSite (c, kind, address);
        if (trapFrom > 0 && ++c.violationsSeen >= trapFrom)
            TAVREL_DEBUG_TRAP();
    }

    using Kind = tavrel::test::CallSite::Kind;
} // namespace

namespace tavrel::test::detail
{
void countAllocation (const void* site) noexcept
{
    auto& c = counts();
    if (c.armed)
        violated (c, &ThreadCounts::allocations, Kind::allocation, site);
}

void countFree (const void* p, const void* site) noexcept
{
    auto& c = counts();
    if (c.armed && p != nullptr)
        violated (c, &ThreadCounts::frees, Kind::free, site);
}

void countLock (const void* site) noexcept
{
    auto& c = counts();
    if (c.armed)
        violated (c, &ThreadCounts::locks, Kind::lock, site);
}

void countSleep (const void* site) noexcept
{
    auto& c = counts();
    if (c.armed)
        violated (c, &ThreadCounts::sleeps, Kind::sleep, site);
}
} // namespace tavrel::test::detail

//==============================================================================
namespace tavrel::test
{

std::string RealtimeViolations::describe() const
{
    return "allocations " + std::to_string (allocations) + ", frees " + std::to_string (frees)
         + ", locks " + std::to_string (locks) + ", sleeps " + std::to_string (sleeps);
}

namespace
{
    RealtimeViolations currentCounts() noexcept
    {
        const auto& c = counts();
        return { c.allocations, c.frees, c.locks, c.sleeps };
    }
}

std::vector<CallSite> takeCallSites()
{
    auto& c = counts();
    const bool wasArmedHere = c.armed;
    c.armed = false; // the vector below allocates
    std::vector<CallSite> taken (c.sites, c.sites + c.siteCount);
    c.siteCount = 0;
    c.armed = wasArmedHere;
    return taken;
}

RealtimeGuard::RealtimeGuard() noexcept
    : wasArmed (counts().armed), atStart (currentCounts())
{
    counts().armed = true;
}

RealtimeGuard::~RealtimeGuard() noexcept
{
    counts().armed = wasArmed;
}

RealtimeViolations RealtimeGuard::violations() const noexcept
{
    const auto now = currentCounts();
    return { now.allocations - atStart.allocations, now.frees - atStart.frees,
             now.locks - atStart.locks, now.sleeps - atStart.sleeps };
}

} // namespace tavrel::test
