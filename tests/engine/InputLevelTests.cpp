// The input level followers' targets, taken ahead of the recursion two samples at a time, are
// exactly the per-sample root mean square the followers always used, and the followers give the
// same levels as the plain per-sample form.

#include "engine/SimdLevel.h"
#include "engine/BandFilterBank.h"
#include "engine/EngineKernels.h"
#include "engine/InputLevel.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

using namespace tavrel;

namespace
{
    /** The per-sample form: the target computed inside the followers' loop. */
    float plainTarget (const std::vector<std::vector<float>>& channels, int i)
    {
        // Serves as the reference. One channel needs no squaring, so its target is the plain
        // magnitude, with nothing to round.
        const int numChannels = (int) channels.size();
        if (numChannels == 1)
            return std::abs (channels[0][(size_t) i]);
        // Doubles hold what the hard input needs: 3.4e38 squared is about 1.2e77, far beyond a
        // float but no trouble here, and the squares of denormal floats do not vanish either.
        double sum = 0.0;
        for (const auto& channel : channels)
        {
            const double x = (double) channel[(size_t) i];
            sum += x * x;
        }
        const double mean = numChannels == 2 ? 0.5 * sum : sum / (double) numChannels;
        // The limit is applied before narrowing, so a root that rounds to just above the largest
        // float cannot leave the float range.
        return (float) std::min (std::sqrt (mean), (double) FLT_MAX);
    }

    // Stricter than comparing values: 0 and -0 count as different, and a NaN matches itself when
    // its bits agree.
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

    /** Followers with the engine's coefficients at 48 kHz (5 ms attack, 80 and 15 ms release). */
    InputLevelFollowers followersAt48k()
    {
        // Each value is exp (-1 / (time x rate)): 5 ms are 240 samples, giving about 0.9958, 80 ms
        // give 0.99974 and 15 ms give 0.9986. Tests at other rates keep these values, which does
        // no harm because both sides of a comparison use the same ones.
        InputLevelFollowers followers;
        followers.attack = 0.9958f;
        followers.release = 0.99974f;
        followers.phaseRelease = 0.9986f;
        return followers;
    }

    /** Both channels' banks designed for a rate. */
    void design (BandFilterBank* banks, double rate)
    {
        banks[0].design (rate);
        banks[1].design (rate);
    }

    // Four of the eight kinds replace or scale the random value, so about half the samples are
    // special and the rest are ordinary values between -1 and 1. The seed is fixed, so the same
    // arguments always give the same input.
    std::vector<std::vector<float>> hardInput (int numChannels, int length)
    {
        juce::Random random (31);
        std::vector<std::vector<float>> channels ((size_t) numChannels, std::vector<float> ((size_t) length));
        for (auto& channel : channels)
            for (int i = 0; i < length; ++i)
            {
                const int kind = random.nextInt (8);
                float x = random.nextFloat() * 2.0f - 1.0f;
                if (kind == 0)
                    x *= FLT_MIN * 0.5f;     // denormal
                else if (kind == 1)
                    x *= 3.4e38f;            // squares beyond the float range
                else if (kind == 2)
                    x = 0.0f;
                else if (kind == 3)
                    x = -0.0f;
                channel[(size_t) i] = x;
            }
        return channels;
    }
} // namespace

TEST (InputLevel, TargetsAreThePerSampleRootMeanSquareBitForBit)
{
    // Even and odd lengths are both needed, since targets taken in pairs leave a single sample
    // over when the length is odd. The offsets move the starting point so that it does not always
    // sit at the front of the data.
    for (const int numChannels : { 1, 2, 3, 32 })
        for (const int offset : { 0, 1, 5 })
            for (const int n : { 1, 2, 3, 16, 63, 64 })
            {
                SCOPED_TRACE (testing::Message() << numChannels << " channels, offset " << offset << ", " << n << " samples");
                // Just long enough for the last sample read. The pointers below refer into these
                // vectors, which therefore have to stay alive and unchanged during the call.
                const auto channels = hardInput (numChannels, offset + n);
                std::vector<const float*> pointers;
                for (const auto& channel : channels)
                    pointers.push_back (channel.data());
                std::vector<float> targets ((size_t) n);
                inputLevelTargets (pointers.data(), numChannels, offset, n, targets.data());
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (sameBits (targets[(size_t) i], plainTarget (channels, offset + i)))
                        << "sample " << i << ": " << targets[(size_t) i] << " against " << plainTarget (channels, offset + i);
            }
}

TEST (InputLevel, FollowersRiseAndFallAsThePerSampleFormDoes)
{
    const auto channels = hardInput (1, 4096);
    std::vector<float> targets (4096);
    // Magnitudes, since targets are never negative. Every 512 samples the first half is loud and
    // the second a thousand times quieter, so the followers have to use their release as well as
    // their attack.
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i] = std::abs (channels[0][i]) * (i % 512 < 256 ? 1.0f : 1.0e-3f);

    auto followers = followersAt48k();
    float level = 0.0f, phaseLevel = 0.0f;
    // 37 divides neither 512 nor 4096, so the pieces end at changing places and the last has 26
    // samples. The levels must carry over from call to call as if there were one long loop.
    for (int start = 0; start < 4096; start += 37)
    {
        const int n = std::min (37, 4096 - start);
        followers.follow (targets.data() + start, n);
        for (int i = start; i < start + n; ++i)
        {
            const float t = targets[(size_t) i];
            // The two levels choose attack or release separately, each against its own value,
            // because after a fall they lie apart and one target can be above one and below the
            // other.
            level = t + (level - t) * (t > level ? followers.attack : followers.release);
            phaseLevel = t + (phaseLevel - t) * (t > phaseLevel ? followers.attack : followers.phaseRelease);
        }
        ASSERT_TRUE (sameBits (followers.level, level)) << "after sample " << start + n;
        ASSERT_TRUE (sameBits (followers.phaseLevel, phaseLevel)) << "after sample " << start + n;
    }
    // The run ends in a quiet half, samples 3840 to 4095, where both levels are falling; the phase
    // level has the shorter release and must be the lower one.
    EXPECT_GT (followers.level, followers.phaseLevel) << "the phase level must fall faster";
}

TEST (InputLevel, BanksWithTheFollowersEndAsBankAndFollowersOneAfterTheOtherAtEveryLevel)
{
    // At AVX and AVX-512 the followers ride in the bank's loop; below, the kernel runs the two
    // one after the other. Every level's kernel ends as the plain bank and followers do.
    // Lengths around the banks' 64-sample chunks and the targets' four- and eight-sample vectors, one
    // after the other so the state carries over; the input has denormals, zeros of both signs
    // and squares beyond the float range.
    const int lengths[] { 1, 7, 8, 9, 16, 63, 64, 65, 130, 512, 3 };
    int total = 0;
    for (int n : lengths)
        total += n;
    const auto input = hardInput (2, total);
    auto dry = input;
    dry[1][5] = 0.25f; // the followers read the dry copy, the bank the buffer
    const float* dryPointers[] { dry[0].data(), dry[1].data() };

    for (const auto level : allSimdLevels)
    for (const double rate : { 22050.0, 48000.0, 192000.0 })
    {
        if (! runsOnThisProcessor (level))
            continue;
        SCOPED_TRACE (testing::Message() << nameOf (level) << ", " << rate << " Hz");
        BandFilterBank apart[2], banksTogether[2];
        design (apart, rate);
        design (banksTogether, rate);
        auto followersApart = followersAt48k(), followersTogether = followersAt48k();

        int offset = 0;
        for (int n : lengths)
        {
            kernelsFor (SimdLevel::scalar).stereoBanks (apart[0], apart[1], input[0].data() + offset, input[1].data() + offset, n);
            std::vector<float> targets ((size_t) n);
            inputLevelTargets (dryPointers, 2, offset, n, targets.data());
            followersApart.follow (targets.data(), n);

            kernelsFor (level).stereoBanksWithLevels (banksTogether[0], banksTogether[1], input[0].data() + offset,
                                                      input[1].data() + offset, n, dryPointers[0] + offset, dryPointers[1] + offset,
                                                      followersTogether, nullptr, 0, nullptr);
            offset += n;

            ASSERT_TRUE (sameBits (followersTogether.level, followersApart.level)) << "after sample " << offset;
            ASSERT_TRUE (sameBits (followersTogether.phaseLevel, followersApart.phaseLevel)) << "after sample " << offset;
            for (int c = 0; c < 2; ++c)
            {
                ASSERT_EQ (std::memcmp (banksTogether[c].power, apart[c].power, sizeof (apart[c].power)), 0) << "after sample " << offset;
                ASSERT_EQ (std::memcmp (banksTogether[c].y1, apart[c].y1, sizeof (apart[c].y1)), 0) << "after sample " << offset;
                ASSERT_EQ (std::memcmp (banksTogether[c].y2, apart[c].y2, sizeof (apart[c].y2)), 0) << "after sample " << offset;
            }
        }
        EXPECT_GT (followersTogether.level, 0.0f);
    }
}

TEST (InputLevel, AStretchTakesAtEachHopEndWhatThePiecesOneAfterTheOtherLeaveAtEveryLevel)
{
    // Hop ends anywhere in the 64-sample chunks, at their ends, at the stretch's end, and
    // several in one chunk; a stretch of 512 as the engine hands it.
    const int ends[] { 1, 16, 17, 63, 64, 65, 100, 128, 200, 300, 301, 384, 447, 512 };
    const int numSamples = 512;
    const auto input = hardInput (2, numSamples);
    const float* pointers[] { input[0].data(), input[1].data() };

    for (const auto level : allSimdLevels)
    for (const double rate : { 44100.0, 96000.0 })
    {
        if (! runsOnThisProcessor (level))
            continue;
        SCOPED_TRACE (testing::Message() << nameOf (level) << ", " << rate << " Hz");
        BandFilterBank pieces[2], stretch[2];
        design (pieces, rate);
        design (stretch, rate);
        auto followersInPieces = followersAt48k(), followersInStretch = followersAt48k();

        std::vector<AnalysisSnapshot> snapshots (std::size (ends));
        kernelsFor (level).stereoBanksWithLevels (stretch[0], stretch[1], pointers[0], pointers[1], numSamples, pointers[0], pointers[1],
                                                  followersInStretch, ends, (int) std::size (ends), snapshots.data());

        int from = 0;
        for (size_t j = 0; j < std::size (ends); ++j)
        {
            const int n = ends[j] - from;
            kernelsFor (SimdLevel::scalar).stereoBanks (pieces[0], pieces[1], pointers[0] + from, pointers[1] + from, n);
            std::vector<float> targets ((size_t) n);
            inputLevelTargets (pointers, 2, from, n, targets.data());
            followersInPieces.follow (targets.data(), n);
            from = ends[j];

            ASSERT_EQ (std::memcmp (snapshots[j].power[0], pieces[0].power, sizeof (pieces[0].power)), 0) << "hop ending at " << ends[j];
            ASSERT_EQ (std::memcmp (snapshots[j].power[1], pieces[1].power, sizeof (pieces[1].power)), 0) << "hop ending at " << ends[j];
            ASSERT_TRUE (sameBits (snapshots[j].level, followersInPieces.level)) << "hop ending at " << ends[j];
            ASSERT_TRUE (sameBits (snapshots[j].phaseLevel, followersInPieces.phaseLevel)) << "hop ending at " << ends[j];
        }
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (stretch[c].power, pieces[c].power, sizeof (pieces[c].power)), 0);
        EXPECT_TRUE (sameBits (followersInStretch.level, followersInPieces.level));
    }
}
