#pragma once

// The arithmetic that is the same at every vector level, written once over a lane type: a plain
// value (the scalar level), or a vector of several lanes, one type for each instruction set
// (LaneSse2.h, LaneAvx.h, LaneAvx512.h). Each lane does exactly the operations written here, in
// this order, so every level gives the same bits (the build forbids fused multiply-adds).
//
// A lane type V provides, found by argument-dependent lookup where it is defined:
//   V add (V, V), V sub (V, V), V mul (V, V)
// and, where the templates below need them:
//   M less (V a, V b)          a < b in each lane, as a mask of its own type M (false for NaN)
//   V select (M m, V yes, V no)
//   V root (V)                 the square root
//   V lowerOf (V a, V b)       a < b ? a : b, lane by lane (so b where either is NaN)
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

    /** One sample of an analysis band: y = b0 dx - a1 y1 - a2 y2 (a band-pass whose numerator is
        b0 (x - x2), dx = x - x2), then the power envelope, rising with the attack coefficient and
        otherwise falling with the release one: power = e + (power - e) c, e = y y. */
    template <typename V>
    inline void bankStep (V b0, V a1, V a2, V dx, V& y1, V& y2, V& power, V attack, V release) noexcept
    {
        V y = mul (b0, dx);
        y = sub (y, mul (a1, y1));
        y = sub (y, mul (a2, y2));
        y2 = y1;
        y1 = y;

        const V e = mul (y, y);
        const V c = select (less (power, e), attack, release);
        power = add (e, mul (sub (power, e), c));
    }

    /** The input level followers' target from a stereo pair: the root mean square in double,
        sqrt (0.5 (l l + r r)), at most the largest float (the limit first, so a NaN root stays). */
    template <typename V>
    inline V stereoLevelTarget (V left, V right, V half, V largestSingle) noexcept
    {
        const V mean = mul (half, add (mul (left, left), mul (right, right)));
        return lowerOf (largestSingle, root (mean));
    }

    /** The analysis banks' input differences over a piece of one channel, dx = x - x2, formed
        sample by sample with the shared history (x1, x2) in and out. */
    inline void inputDifferences (double& x1, double& x2, const float* x, int n, double* dx) noexcept
    {
        double h1 = x1, h2 = x2;
        for (int i = 0; i < n; ++i)
        {
            const double xi = (double) x[i];
            dx[i] = xi - h2;
            h2 = h1;
            h1 = xi;
        }
        x1 = h1;
        x2 = h2;
    }

    /** A stereo loop of W samples to a step: `ofW (left, right, out)` over each whole group of W,
        then over the last few through zero-padded copies, so no step reads or writes past n. */
    template <int W, typename OfW>
    inline void inGroupsOf (const float* left, const float* right, int n, float* out, OfW ofW) noexcept
    {
        int i = 0;
        for (; i + W <= n; i += W)
            ofW (left + i, right + i, out + i);

        if (i < n)
        {
            alignas (32) float l[W] {}, r[W] {}, o[W];
            for (int j = i; j < n; ++j)
            {
                l[j - i] = left[j];
                r[j - i] = right[j];
            }
            ofW (l, r, o);
            for (int j = i; j < n; ++j)
                out[j] = o[j - i];
        }
    }

    /** The plain lane: one double. */
    struct PlainLane
    {
        double v;
    };
    inline PlainLane add (PlainLane a, PlainLane b) noexcept { return { a.v + b.v }; }
    inline PlainLane sub (PlainLane a, PlainLane b) noexcept { return { a.v - b.v }; }
    inline PlainLane mul (PlainLane a, PlainLane b) noexcept { return { a.v * b.v }; }
    inline bool less (PlainLane a, PlainLane b) noexcept { return a.v < b.v; }
    inline PlainLane select (bool m, PlainLane yes, PlainLane no) noexcept { return m ? yes : no; }
} // namespace
} // namespace tavrel::detail
