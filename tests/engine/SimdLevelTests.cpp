// Every vector level of the engine gives the samples of the plain scalar one, bit for bit: whole
// engine runs through the hard cases (cuts moving and released, bands switching in and out,
// coefficients switching, denormal input, NaN and infinity bursts, huge samples) at rates from
// 22.05 to 192 kHz, mono and stereo, in blocks of changing size.

#include "engine/LayerEngine.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <cmath>
#include <limits>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    /** A layer with energy in every band, interrupted by the material that breaks arithmetic. */
    juce::AudioBuffer<float> hardSignal (int channels, int samples, double rate, juce::int64 seed)
    {
        juce::AudioBuffer<float> b (channels, samples);
        juce::Random random (seed);
        const int second = (int) rate;
        for (int c = 0; c < channels; ++c)
        {
            float state = 0.0f;
            for (int i = 0; i < samples; ++i)
            {
                const float white = random.nextFloat() * 2.0f - 1.0f;
                state = 0.97f * state + 0.03f * white;
                float x = 0.3f * (0.5f * white + 4.0f * state) * (c == 0 ? 1.0f : 0.7f);
                const int at = i % (2 * second);
                if (at >= second / 2 && at < second / 2 + 2000)
                    x = (i & 1 ? -1.0f : 1.0f) * FLT_MIN * 0.25f * (float) (1 + i % 7); // denormals
                else if (at >= second && at < second + 40)
                    x = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? INFINITY : -INFINITY);
                else if (at >= second + 3000 && at < second + 3100)
                    x = (i & 1 ? -3.0e38f : 3.0e38f);
                b.setSample (c, i, x);
            }
        }
        return b;
    }

    std::array<PeerDescriptor, maxPeers> competingPeers (float bodyShare)
    {
        std::array<PeerDescriptor, maxPeers> peers {};
        for (auto& p : peers)
        {
            p.role.bodyShare = bodyShare;
            p.role.attackShare = 1.0f - bodyShare;
            p.role.confidence = 1.0f;
            p.role.strength = 0.8f;
            p.role.valid = true;
            p.spectrum.fill (1.0f);
        }
        return peers;
    }

    /** The engine at one vector level over the whole signal; parameters, peers and block sizes
        change along the way from a fixed seed, the same for every level. */
    juce::AudioBuffer<float> render (SimdLevel level, const juce::AudioBuffer<float>& input, double rate)
    {
        LayerEngine engine;
        engine.forceSimdLevel (level);
        engine.prepare (rate, 2048, input.getNumChannels());
        EXPECT_EQ (engine.getSimdLevel(), level);

        juce::AudioBuffer<float> output;
        output.makeCopyOf (input);
        juce::Random random (99);
        EngineParameters p;
        p.preserve = 0.0f;
        for (int pos = 0; pos < output.getNumSamples();)
        {
            // Every so often new amounts and new peers: cuts deepen, move, release and switch
            // bands in and out; Gain Match and Delta Listen change the output stage.
            if (random.nextInt (12) == 0)
            {
                p.complement = random.nextInt (4) == 0 ? 0.0f : random.nextFloat();
                p.preserve = random.nextFloat() * 0.5f;
                p.gainMatch = random.nextBool();
                p.deltaListen = random.nextInt (8) == 0;
                const auto peers = competingPeers (random.nextFloat());
                engine.setPeers (peers.data(), 1 + random.nextInt (maxPeers));
            }
            engine.setParameters (p);
            const int n = std::min (1 + random.nextInt (2048), output.getNumSamples() - pos);
            auto block = sliceOf (output, pos, n);
            engine.process (block);
            pos += n;
        }
        return output;
    }

    struct LevelCase
    {
        double rate;
        int channels;
    };
} // namespace

TEST (SimdLevels, EveryLevelGivesTheScalarSamplesBitForBit)
{
    const LevelCase cases[] { { 22050.0, 2 }, { 44100.0, 1 }, { 48000.0, 2 }, { 96000.0, 2 }, { 192000.0, 1 }, { 192000.0, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        const auto input = hardSignal (c.channels, (int) (c.rate * 4.0), c.rate, 7);
        const auto reference = render (SimdLevel::scalar, input, c.rate);
        EXPECT_FALSE (bitIdentical (reference, input)) << "the engine must have changed the signal";
        for (const auto level : allSimdLevels)
        {
            if (level == SimdLevel::scalar || ! runsOnThisProcessor (level))
                continue;
            SCOPED_TRACE (nameOf (level));
            const auto output = render (level, input, c.rate);
            EXPECT_TRUE (bitIdentical (output, reference)) << "first difference in channel 0 at " << firstDifference (output, reference, 0)
                                                           << ", in the last channel at "
                                                           << firstDifference (output, reference, c.channels - 1);
        }
    }
}

TEST (SimdLevels, ThePreparedEngineTakesTheFastestLevelThisProcessorRuns)
{
    LayerEngine engine;
    engine.prepare (48000.0, 512, 2);
    EXPECT_EQ (engine.getSimdLevel(), fastestSimdLevel());
    EXPECT_FALSE (engine.getRefusedSimdLevel().has_value());
#if ! JUCE_WINDOWS
    // On Linux the framework's answer; on Windows the engine asks the processor itself (the
    // framework's MinGW query of leaf 7 reads a random sub-leaf).
    const auto expected = juce::SystemStats::hasAVX512F() ? SimdLevel::avx512 : juce::SystemStats::hasAVX() ? SimdLevel::avx : SimdLevel::sse2;
    EXPECT_EQ (fastestSimdLevel(), expected);
#endif
}

TEST (SimdLevels, AForcedLevelThisProcessorCannotRunIsRefusedAtPrepare)
{
    // On a processor that runs SSE2 at most, AVX forced: the engine runs SSE2, names the level
    // it refused, and gives the samples every level gives, instead of ending in an illegal
    // instruction.
    limitFastestSimdLevelForTesting (SimdLevel::sse2);
    LayerEngine engine, reference;
    engine.forceSimdLevel (SimdLevel::avx);
    engine.prepare (48000.0, 512, 2);
    reference.forceSimdLevel (SimdLevel::scalar);
    reference.prepare (48000.0, 512, 2);
    limitFastestSimdLevelForTesting (std::nullopt);

    EXPECT_EQ (engine.getSimdLevel(), SimdLevel::sse2);
    ASSERT_TRUE (engine.getRefusedSimdLevel().has_value());
    EXPECT_EQ (*engine.getRefusedSimdLevel(), SimdLevel::avx);
    EXPECT_FALSE (reference.getRefusedSimdLevel().has_value());

    juce::AudioBuffer<float> a (2, 512), b (2, 512);
    juce::Random random (3);
    for (int block = 0; block < 20; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                a.setSample (c, i, random.nextFloat() - 0.5f);
        b.makeCopyOf (a);
        engine.process (a);
        reference.process (b);
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * 512), 0) << "block " << block;
    }

    // Forced to a level it runs, nothing is refused; the next prepare forgets the refusal.
    engine.forceSimdLevel (SimdLevel::sse2);
    engine.prepare (48000.0, 512, 2);
    EXPECT_FALSE (engine.getRefusedSimdLevel().has_value());
}
