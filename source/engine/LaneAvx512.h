#pragma once

// The AVX-512 lane of the engine's arithmetic (engine/LaneArithmetic.h): eight doubles side by
// side. Only for the files built for AVX-512, which run after the processor has said it has it;
// internal linkage, as LaneArithmetic.h explains.

#include <immintrin.h>

namespace tavrel::detail
{
namespace
{
    struct Lane8
    {
        __m512d v;
    };
    inline Lane8 add (Lane8 a, Lane8 b) noexcept { return { _mm512_add_pd (a.v, b.v) }; }
    inline Lane8 sub (Lane8 a, Lane8 b) noexcept { return { _mm512_sub_pd (a.v, b.v) }; }
    inline Lane8 mul (Lane8 a, Lane8 b) noexcept { return { _mm512_mul_pd (a.v, b.v) }; }
    inline __mmask8 less (Lane8 a, Lane8 b) noexcept { return _mm512_cmp_pd_mask (a.v, b.v, _CMP_LT_OQ); }
    // The envelope's coefficient chosen through a mask register instead of three logic operations.
    inline Lane8 select (__mmask8 m, Lane8 yes, Lane8 no) noexcept { return { _mm512_mask_blend_pd (m, no.v, yes.v) }; }
    inline Lane8 root (Lane8 a) noexcept { return { _mm512_sqrt_pd (a.v) }; }
    inline Lane8 lowerOf (Lane8 a, Lane8 b) noexcept { return { _mm512_min_pd (a.v, b.v) }; }
} // namespace
} // namespace tavrel::detail
