#pragma once

// The SSE2 lane of the engine's arithmetic (engine/LaneArithmetic.h): two doubles side by side,
// two bands, two samples or the two channels of one band. SSE2 is every x86-64 processor's, so
// the files that include this are built for the base instruction set. Internal linkage, as
// LaneArithmetic.h explains.

#include <emmintrin.h>

namespace tavrel::detail
{
namespace
{
    struct Lane2
    {
        __m128d v;
    };
    inline Lane2 add (Lane2 a, Lane2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    inline Lane2 sub (Lane2 a, Lane2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    inline Lane2 mul (Lane2 a, Lane2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    inline __m128d less (Lane2 a, Lane2 b) noexcept { return _mm_cmplt_pd (a.v, b.v); }
    inline Lane2 select (__m128d m, Lane2 yes, Lane2 no) noexcept { return { _mm_or_pd (_mm_and_pd (m, yes.v), _mm_andnot_pd (m, no.v)) }; }
    inline Lane2 root (Lane2 a) noexcept { return { _mm_sqrt_pd (a.v) }; }
    inline Lane2 lowerOf (Lane2 a, Lane2 b) noexcept { return { _mm_min_pd (a.v, b.v) }; }
} // namespace
} // namespace tavrel::detail
