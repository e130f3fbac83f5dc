#pragma once

// The AVX lane of the engine's arithmetic (engine/LaneArithmetic.h): four doubles side by side.
// Only for the files built for AVX, which run after the processor has said it has it; internal
// linkage, as LaneArithmetic.h explains.

#include <immintrin.h>

namespace tavrel::detail
{
namespace
{
    struct Lane4
    {
        __m256d v;
    };
    inline Lane4 add (Lane4 a, Lane4 b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
    inline Lane4 sub (Lane4 a, Lane4 b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
    inline Lane4 mul (Lane4 a, Lane4 b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
    inline __m256d less (Lane4 a, Lane4 b) noexcept { return _mm256_cmp_pd (a.v, b.v, _CMP_LT_OQ); }
    // A mask select rather than a blend: GCC rewrites the blend of a comparison into a per-lane
    // branch sequence when only AVX (not AVX2) is enabled.
    inline Lane4 select (__m256d m, Lane4 yes, Lane4 no) noexcept
    {
        return { _mm256_or_pd (_mm256_and_pd (m, yes.v), _mm256_andnot_pd (m, no.v)) };
    }
    inline Lane4 root (Lane4 a) noexcept { return { _mm256_sqrt_pd (a.v) }; }
    inline Lane4 lowerOf (Lane4 a, Lane4 b) noexcept { return { _mm256_min_pd (a.v, b.v) }; }
} // namespace
} // namespace tavrel::detail
