// The hop-aligned schedule of a stretch, on its own.

#include "engine/StretchSchedule.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavrel;

namespace
{
    // Holds the fields of one planned span that the tests compare; offset and length are in
    // samples from the start of the stretch.
    struct Expected
    {
        int offset, length;
        bool endsHop;
    };

    // Copies just the first numSpans entries, so comparing the result with a case's list also
    // checks the count.
    std::vector<Expected> spansOf (const StretchSchedule& s)
    {
        std::vector<Expected> v;
        for (int i = 0; i < s.numSpans; ++i)
            v.push_back ({ s.spans[(size_t) i].offset, s.spans[(size_t) i].length, s.spans[(size_t) i].endsHop });
        return v;
    }

    // std::vector's == in the first test needs this to compare elements.
    bool operator== (const Expected& a, const Expected& b) { return a.offset == b.offset && a.length == b.length && a.endsHop == b.endsHop; }
} // namespace

TEST (StretchSchedule, SpansEndOnTheHopsCountedAcrossStretches)
{
    struct Case
    {
        int counterBefore, hop, samples;
        std::vector<Expected> spans;
        std::vector<int> hopEnds;
        int counterAfter;
    };
    // In the second case the counter is 10 of 16, so the first hop ends after 6 samples; two full
    // hops reach 38, and the 2 samples left become an open span and the next counter.
    const Case cases[] {
        { 0, 16, 48, { { 0, 16, true }, { 16, 16, true }, { 32, 16, true } }, { 16, 32, 48 }, 0 },
        { 10, 16, 40, { { 0, 6, true }, { 6, 16, true }, { 22, 16, true }, { 38, 2, false } }, { 6, 22, 38 }, 2 },
        { 3, 16, 5, { { 0, 5, false } }, {}, 8 },
        { 3, 16, 13, { { 0, 13, true } }, { 13 }, 0 },
        { 0, 32, 1, { { 0, 1, false } }, {}, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "counter " << c.counterBefore << ", hop " << c.hop << ", " << c.samples << " samples");
        // plan advances the counter it is given, so it gets a mutable copy.
        int counter = c.counterBefore;
        const auto s = StretchSchedule::plan (counter, c.hop, c.samples);
        EXPECT_TRUE (spansOf (s) == c.spans);
        EXPECT_EQ (std::vector<int> (s.hopEnds.begin(), s.hopEnds.begin() + s.numHops), c.hopEnds);
        EXPECT_EQ (counter, c.counterAfter);
    }
}

TEST (StretchSchedule, TheLongestStretchOfTheShortestHopsFits)
{
    // From 15, the first span is a single sample, which shifts every later hop end.
    for (const int counterBefore : { 0, 1, 15 })
    {
        int counter = counterBefore;
        const auto s = StretchSchedule::plan (counter, 16, StretchSchedule::longestStretch);
        // Must stop the test here, since numSpans indexes spans next.
        ASSERT_LE (s.numSpans, StretchSchedule::maxSpans);
        const auto& last = s.spans[(size_t) s.numSpans - 1];
        EXPECT_EQ (last.offset + last.length, StretchSchedule::longestStretch);
    }
}
