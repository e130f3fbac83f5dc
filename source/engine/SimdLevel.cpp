#include "engine/SimdLevel.h"

#include <juce_core/juce_core.h>

#include <atomic>

#if JUCE_WINDOWS
 #include <cpuid.h>
#endif

namespace tavrel
{

namespace
{
   #if JUCE_WINDOWS
    /** Asked of the processor directly. The framework's MinGW query leaves ECX as the previous
        query left it, so leaf 7 is read at a random sub-leaf and AVX-512 reads as absent on
        processors that have it. The system must also save the wider registers on a thread
        switch, which it says in XCR0. */
    SimdLevel askProcessor() noexcept
    {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (__get_cpuid (1, &a, &b, &c, &d) == 0)
            return SimdLevel::sse2;
        const bool osSavesState = (c & (1u << 27)) != 0, avx = (c & (1u << 28)) != 0;
        if (! osSavesState || ! avx)
            return SimdLevel::sse2;

        unsigned xcr0 = 0, xcr0High = 0;
        __asm__ volatile ("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
        constexpr unsigned sseAndAvxState = 0x06, avx512State = 0xe0;
        if ((xcr0 & sseAndAvxState) != sseAndAvxState)
            return SimdLevel::sse2;
        if (__get_cpuid_count (7, 0, &a, &b, &c, &d) != 0 && (b & (1u << 16)) != 0 && (xcr0 & avx512State) == avx512State)
            return SimdLevel::avx512;
        return SimdLevel::avx;
    }
   #else
    SimdLevel askProcessor() noexcept
    {
        return juce::SystemStats::hasAVX512F() ? SimdLevel::avx512
             : juce::SystemStats::hasAVX()     ? SimdLevel::avx
                                               : SimdLevel::sse2;
    }
   #endif
} // namespace

namespace
{
    std::atomic<int> testLimit { -1 };
} // namespace

SimdLevel fastestSimdLevel() noexcept
{
    // Asked once: the answer cannot change while the process runs.
    static const SimdLevel level = askProcessor();
    const int limit = testLimit.load (std::memory_order_relaxed);
    return limit >= 0 && limit < (int) level ? (SimdLevel) limit : level;
}

void limitFastestSimdLevelForTesting (std::optional<SimdLevel> limit) noexcept
{
    testLimit.store (limit ? (int) *limit : -1, std::memory_order_relaxed);
}

} // namespace tavrel
