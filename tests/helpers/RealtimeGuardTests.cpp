// The real-time checks of every other test rest on these traps, so they must be shown to fire.

#include "helpers/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using tavrel::test::RealtimeGuard;

namespace
{
    // Kept out of the optimiser's sight so that allocations cannot be elided.
    void* volatile sink = nullptr;
}

TEST (RealtimeGuard, CountsOperatorNewAndDelete)
{
    RealtimeGuard guard;
    auto* p = new int (3);
    sink = p;
    delete p;
    EXPECT_EQ (guard.violations().allocations, 1);
    EXPECT_EQ (guard.violations().frees, 1);
}

TEST (RealtimeGuard, CountsMallocAndContainerGrowth)
{
    RealtimeGuard guard;
    void* p = std::malloc (16);
    sink = p;
    std::free (p);
    std::vector<float> v;
    v.resize (100);
    EXPECT_GE (guard.violations().allocations, 2);
    EXPECT_GE (guard.violations().frees, 1);
}

TEST (RealtimeGuard, CountsStandardAndJuceLocks)
{
    std::mutex standardMutex;
    juce::CriticalSection juceLock;

    RealtimeGuard guard;
    {
        std::lock_guard<std::mutex> lock (standardMutex);
    }
    {
        const juce::ScopedLock lock (juceLock);
    }
    EXPECT_EQ (guard.violations().locks, 2);
}

TEST (RealtimeGuard, CountsSleepsAndYields)
{
    RealtimeGuard guard;
    std::this_thread::yield();
    juce::Thread::sleep (0);
    EXPECT_GE (guard.violations().sleeps, 1);
}

TEST (RealtimeGuard, IgnoresOtherThreadsAndDisarmsOnExit)
{
    // No assertion runs while the guard is armed: a failing one would allocate its message.
    int afterThread = 0, total = 0;
    {
        RealtimeGuard guard;
        std::thread other ([] {
            for (int i = 0; i < 1000; ++i)
                sink = std::make_unique<int> (i).get();
        });
        other.join();
        afterThread = guard.violations().allocations; // only std::thread's own state, made here

        {
            RealtimeGuard inner;
        }
        auto* p = new int (1);
        sink = p;
        delete p;
        total = guard.violations().allocations;
    }

    EXPECT_LT (afterThread, 10) << "the other thread's 1000 allocations must not count";
    EXPECT_EQ (total, afterThread + 1) << "the outer guard must stay armed after an inner one ends";
}

TEST (RealtimeGuard, CleanCodeReportsNothing)
{
    float data[64] {};
    RealtimeGuard guard;
    for (auto& x : data)
        x += 1.0f;
    EXPECT_FALSE (guard.violations().any()) << guard.violations().describe();
}
