// The engine's guards on incoming samples, four samples to an instruction, against their plain
// per-sample forms: non-finite samples become +0 and are reported, finite ones keep their bits;
// a magnitude beyond the largest the engine changes as it is is found wherever it stands.

#include "engine/Sanitise.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

using namespace tavrel;

namespace
{
    std::vector<float> hardSamples (int n, juce::int64 seed, float specialShare)
    {
        const float specials[] { 0.0f, -0.0f, FLT_MIN * 0.5f, -FLT_MIN * 0.25f, FLT_MAX, -FLT_MAX, 1.0e30f, -1.0e30f,
                                 1.0000001e30f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN() };
        juce::Random random (seed);
        std::vector<float> v ((size_t) n);
        for (auto& x : v)
            x = random.nextFloat() < specialShare ? specials[random.nextInt ((int) std::size (specials))] : random.nextFloat() * 2.0f - 1.0f;
        return v;
    }
} // namespace

TEST (Sanitise, NonFiniteSamplesBecomeZeroAndFiniteOnesKeepTheirBits)
{
    for (const int n : { 0, 1, 3, 4, 5, 8, 17, 512 })
        for (const float share : { 0.0f, 0.01f, 0.5f })
            for (juce::int64 seed = 1; seed <= 8; ++seed)
            {
                SCOPED_TRACE (testing::Message() << n << " samples, seed " << seed << ", share " << share);
                auto samples = hardSamples (n, seed, share), plain = samples;
                bool plainFound = false;
                for (auto& x : plain)
                    if (! std::isfinite (x))
                    {
                        x = 0.0f;
                        plainFound = true;
                    }
                EXPECT_EQ (zeroNonFiniteSamples (samples.data(), n), plainFound);
                if (n > 0)
                {
                    EXPECT_EQ (std::memcmp (samples.data(), plain.data(), sizeof (float) * (size_t) n), 0);
                }
            }
}

TEST (Sanitise, AMagnitudeBeyondTheLargestInputIsFoundWhereverItStands)
{
    for (const int n : { 0, 1, 3, 4, 5, 8, 17, 512 })
        for (const float share : { 0.0f, 0.01f, 0.5f })
            for (juce::int64 seed = 1; seed <= 8; ++seed)
            {
                const auto samples = hardSamples (n, seed, share);
                bool plain = false;
                for (float x : samples)
                    plain = plain || std::abs (x) > largestInputMagnitude;
                EXPECT_EQ (anyBeyondLargestInput (samples.data(), n), plain) << n << " samples, seed " << seed << ", share " << share;
            }

    // One such sample at every place of a stretch, among ordinary ones and NaNs (which are not).
    for (int at = 0; at < 13; ++at)
    {
        std::vector<float> samples (13, std::numeric_limits<float>::quiet_NaN());
        samples[(size_t) at] = -2.0e30f;
        EXPECT_TRUE (anyBeyondLargestInput (samples.data(), 13)) << at;
        samples[(size_t) at] = 1.0e30f;
        EXPECT_FALSE (anyBeyondLargestInput (samples.data(), 13)) << at;
    }
}
