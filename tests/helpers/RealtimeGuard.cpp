// The counting behind RealtimeGuard: per-thread counters and call sites that the traps of each
// system (RealtimeTrapsLinux.cpp, RealtimeTrapsWindows.cpp) bump when the calling thread has armed
// a guard. Only plain thread_local integers are touched, so the counting itself neither allocates
// nor locks.

#include "RealtimeGuard.h"
#include "RealtimeCounting.h"

#include <cstdlib>

#if defined(__clang__)
 #define TAVREL_DEBUG_TRAP() __builtin_debugtrap()
#else
 #define TAVREL_DEBUG_TRAP() __asm__ volatile ("int3")
#endif

namespace
{
    thread_local bool armed = false;
    thread_local int allocationCount = 0;
    thread_local int freeCount = 0;
    thread_local int lockCount = 0;
    thread_local int sleepCount = 0;

    // TAVREL_REALTIME_TRAP=N stops a debugger at each violation of a thread from its N-th on,
    // with its stack: the one way to learn where it came from. Read once, before any guard is
    // armed; 0 (the default) never stops.
    const long trapFrom = [] { const char* v = std::getenv ("TAVREL_REALTIME_TRAP"); return v != nullptr ? std::atol (v) : 0L; }();
    thread_local long violationsSeen = 0;

    // Where each violation came from: the code that called the allocator, the lock or the sleep,
    // as its return address, so a test can tell whose code it was. A fixed table per thread:
    // recording touches nothing else.
    constexpr int maxSites = 64;
    thread_local tavrel::test::CallSite sites[maxSites];
    thread_local int siteCount = 0;

    inline void recordSite (tavrel::test::CallSite::Kind kind, const void* address) noexcept
    {
        for (int i = 0; i < siteCount; ++i)
            if (sites[i].address == address && sites[i].kind == kind)
            {
                ++sites[i].count;
                return;
            }
        if (siteCount < maxSites)
            sites[siteCount++] = { address, kind, 1 };
        else
            ++sites[maxSites - 1].count; // the last entry collects the rest
    }

    inline void violated (int& counter, tavrel::test::CallSite::Kind kind, const void* address) noexcept
    {
        ++counter;
        recordSite (kind, address);
        if (trapFrom > 0 && ++violationsSeen >= trapFrom)
            TAVREL_DEBUG_TRAP();
    }

    using Kind = tavrel::test::CallSite::Kind;
} // namespace

namespace tavrel::test::detail
{
void countAllocation (const void* site) noexcept { if (armed) violated (allocationCount, Kind::allocation, site); }
void countFree (const void* p, const void* site) noexcept { if (armed && p != nullptr) violated (freeCount, Kind::free, site); }
void countLock (const void* site) noexcept { if (armed) violated (lockCount, Kind::lock, site); }
void countSleep (const void* site) noexcept { if (armed) violated (sleepCount, Kind::sleep, site); }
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
        return { allocationCount, freeCount, lockCount, sleepCount };
    }
}

std::vector<CallSite> takeCallSites()
{
    const bool wasArmedHere = armed;
    armed = false; // the vector below allocates
    std::vector<CallSite> taken (sites, sites + siteCount);
    siteCount = 0;
    armed = wasArmedHere;
    return taken;
}

RealtimeGuard::RealtimeGuard() noexcept
    : wasArmed (armed), atStart (currentCounts())
{
    armed = true;
}

RealtimeGuard::~RealtimeGuard() noexcept
{
    armed = wasArmed;
}

RealtimeViolations RealtimeGuard::violations() const noexcept
{
    const auto now = currentCounts();
    return { now.allocations - atStart.allocations, now.frees - atStart.frees,
             now.locks - atStart.locks, now.sleeps - atStart.sleeps };
}

} // namespace tavrel::test
