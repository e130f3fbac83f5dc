#pragma once

#include <optional>

namespace tavrel
{

/** The vector instructions an engine path may use, chosen once when the engine is prepared.
    Every level gives the same bits: each vector lane does exactly the scalar operations in the
    same order, and the build forbids fused multiply-adds. */
enum class SimdLevel
{
    scalar, // plain C++
    sse2,   // every x86-64 processor has it
    avx,    // only when the processor reports AVX
    avx512  // only when the processor reports AVX-512 Foundation
};

/** The best level this processor runs. */
SimdLevel fastestSimdLevel() noexcept;

/** For tests: a processor that runs at most this level (none: as it is). Any thread. */
void limitFastestSimdLevelForTesting (std::optional<SimdLevel> limit) noexcept;

/** Every level, lowest first; the tests compare those this processor runs. */
inline constexpr SimdLevel allSimdLevels[] { SimdLevel::scalar, SimdLevel::sse2, SimdLevel::avx, SimdLevel::avx512 };

inline bool runsOnThisProcessor (SimdLevel level) noexcept
{
    return (int) level <= (int) fastestSimdLevel();
}

inline const char* nameOf (SimdLevel level) noexcept
{
    switch (level)
    {
        case SimdLevel::scalar: return "scalar";
        case SimdLevel::sse2: return "sse2";
        case SimdLevel::avx: return "avx";
        case SimdLevel::avx512: return "avx512";
    }
    return "?";
}

} // namespace tavrel
