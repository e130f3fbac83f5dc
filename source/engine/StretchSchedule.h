#pragma once

#include "engine/CutChainState.h"

#include <array>
#include <cstddef>

namespace tavrel
{

/** A stretch of samples cut into spans that end on the control-rate hop boundaries, counted
    across calls (so the hop work happens at the same samples whatever block sizes the host
    uses): where each span starts and how long it is, whether a hop ends with it, and where the
    hops end, counted from the stretch's start. The engine works it out once per stretch and runs
    its passes or its spans over it; the equaliser takes its stretch from it.

    Audio thread only. */
struct StretchSchedule
{
    /** A hop is at least 16 samples, and a stretch (at most the longest systolic run) may start
        and end in the middle of one. */
    static constexpr int maxSpans = detail::longestSystolicRun / 16 + 2;
    static constexpr int longestStretch = detail::longestSystolicRun;

    struct Span
    {
        int offset = 0, length = 0; // from the stretch's start
        bool endsHop = false;
    };

    std::array<Span, maxSpans> spans {};
    int numSpans = 0;
    std::array<int, maxSpans> hopEnds {}; // samples from the stretch's start to each hop's end
    int numHops = 0;

    /** The schedule of numSamples (at most longestStretch) samples with hops of hopLength, where
        hopCounter samples of the current hop have passed; hopCounter moves to the stretch's end. */
    static StretchSchedule plan (int& hopCounter, int hopLength, int numSamples) noexcept
    {
        StretchSchedule s;
        for (int offset = 0; offset < numSamples;)
        {
            const int span = hopLength - hopCounter < numSamples - offset ? hopLength - hopCounter : numSamples - offset;
            hopCounter += span;
            const bool ends = hopCounter >= hopLength;
            if (ends)
            {
                hopCounter = 0;
                s.hopEnds[(std::size_t) s.numHops++] = offset + span;
            }
            s.spans[(std::size_t) s.numSpans++] = { offset, span, ends };
            offset += span;
        }
        return s;
    }
};

} // namespace tavrel
