#pragma once

#include <string>
#include <vector>

namespace tavrel::test
{

/** What the code under a RealtimeGuard did that the audio thread must never do. */
struct RealtimeViolations
{
    int allocations = 0; // malloc, calloc, realloc, aligned allocation, operator new
    int frees = 0;       // free and operator delete of a non-null pointer
    int locks = 0;       // mutex, rwlock, spin lock and semaphore waits, condition waits
    int sleeps = 0;      // nanosleep, usleep, sched_yield

    bool any() const noexcept { return allocations + frees + locks + sleeps > 0; }
    RealtimeViolations& operator+= (const RealtimeViolations& other) noexcept
    {
        allocations += other.allocations;
        frees += other.frees;
        locks += other.locks;
        sleeps += other.sleeps;
        return *this;
    }
    std::string describe() const;
};

/** A place in the code that allocated, freed, locked or slept while a guard was armed: the
    return address of the call (null when the sanitizer's allocator hooks, which do not know
    their caller, counted it), what it did, and how often. */
struct CallSite
{
    enum class Kind : int { allocation, free, lock, sleep };

    const void* address = nullptr;
    Kind kind = Kind::allocation;
    long count = 0;
};

/** The call sites of this thread's violations since the last call, the first 64 distinct ones
    (the last entry also counts every site beyond them), and forgets them. Allocates: call it
    with no guard armed, or after the audio work. */
std::vector<CallSite> takeCallSites();

/** Arms the allocator and locking traps for the calling thread while it lives.

    The test binary replaces malloc, free, operator new and delete, and the pthread lock, wait
    and sleep calls with versions that count a call made while a guard is armed on the calling
    thread, then do the real work. Other threads are not affected, so a test can arm it around
    exactly the call that must be real-time safe.

        RealtimeGuard guard;
        processor.processBlock (buffer, midi);
        EXPECT_FALSE (guard.violations().any()) << guard.violations().describe();
*/
class RealtimeGuard
{
public:
    RealtimeGuard() noexcept;
    ~RealtimeGuard() noexcept;

    /** Counts since this guard was armed; disarms nothing. */
    RealtimeViolations violations() const noexcept;

    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;

private:
    bool wasArmed;
    RealtimeViolations atStart;
};

} // namespace tavrel::test
