#pragma once

// The arithmetic that is the same at every vector level, written once over a lane type: a plain
// value (the scalar level), or a vector of several lanes wrapped by the instruction-set file that
// uses it. Each lane does exactly the operations written here, in this order, so every level
// gives the same bits (the build forbids fused multiply-adds).
//
// A lane type V provides, found by argument-dependent lookup in the file that defines it:
//   V add (V, V), V sub (V, V), V mul (V, V)
// and, where the templates below need it, V select (M mask, V yes, V no) for its mask type M.
//
// Everything here has internal linkage: an instruction-set file that includes it gets its own copy
// compiled for its instructions, which the linker can never hand to a caller on a processor
// without them (the objects' isolation tests check it).

namespace tavrel::detail
{
namespace
{
    /** The first three terms of a cut band's biquad, b0 x + a1 (x1 - y1) + b2 x2, left to right. */
    template <typename V>
    inline V cutBiquadHead (V b0, V a1, V b2, V x, V x1, V x2, V y1) noexcept
    {
        V y = mul (b0, x);
        y = add (y, mul (a1, sub (x1, y1)));
        return add (y, mul (b2, x2));
    }

    /** A cut band's output for one input: y = b0 x + a1 (x1 - y1) + b2 x2 - a2 y2, left to right.
        (The filter is a peaking cut, b1 = a1, so the two first-order terms share a product.) */
    template <typename V>
    inline V cutBiquad (V b0, V a1, V b2, V a2, V x, V x1, V x2, V y1, V y2) noexcept
    {
        return sub (cutBiquadHead (b0, a1, b2, x, x1, x2, y1), mul (a2, y2));
    }

    /** The plain lane: one double. */
    struct PlainLane
    {
        double v;
    };
    inline PlainLane add (PlainLane a, PlainLane b) noexcept { return { a.v + b.v }; }
    inline PlainLane sub (PlainLane a, PlainLane b) noexcept { return { a.v - b.v }; }
    inline PlainLane mul (PlainLane a, PlainLane b) noexcept { return { a.v * b.v }; }
} // namespace
} // namespace tavrel::detail
