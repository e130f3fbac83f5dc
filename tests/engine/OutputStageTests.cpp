// The output stage measured from outside: Gain Match towards the power ratio of dry and wet
// within +/-6 dB and back to exactly 1, Delta, solo dimming, the Bypass crossfade, the fast
// path against the general one, and the meters.

#include "engine/OutputStage.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ostream>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    constexpr double rate48k = 48000.0;
    constexpr int hop = 16; // the engine's hop at 44.1 and 48 kHz; the gain target moves once per hop

    /** A dry input and the equalised signal the stage receives with it. */
    struct Signals
    {
        juce::AudioBuffer<float> dry, wet;
    };

    /** Noise as the dry input, and as the wet one the same noise scaled by wetDb: a cut that
        lowers every frequency equally, so the power ratio is known exactly. */
    Signals scaledNoise (int channels, int samples, juce::int64 seed, double wetDb, float amplitude = 0.3f)
    {
        Signals s { juce::AudioBuffer<float> (channels, samples), juce::AudioBuffer<float> (channels, samples) };
        fillNoise (s.dry, seed, amplitude);
        const auto scale = (float) std::pow (10.0, wetDb / 20.0);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                s.wet.setSample (c, i, s.dry.getSample (c, i) * scale);
        return s;
    }

    /** Samples [start, start + length) in spans of one hop, with the gain target updated after
        each span as the engine does; the wet buffer is replaced by the output. */
    void runHops (OutputStage& stage, const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& wet,
                  bool gainMatch, bool equaliserActive, int start = 0, int length = -1)
    {
        const int end = length < 0 ? dry.getNumSamples() : start + length;
        const int channels = dry.getNumChannels();
        for (int pos = start; pos < end; pos += hop)
        {
            const int n = std::min (hop, end - pos);
            const float* d[8];
            float* w[8];
            for (int c = 0; c < channels; ++c)
            {
                d[c] = dry.getReadPointer (c, pos);
                w[c] = wet.getWritePointer (c, pos);
            }
            stage.process (d, w, channels, n);
            stage.updateGainTarget (gainMatch, equaliserActive);
        }
    }

    /** One span over samples [start, start + n) of every channel. */
    template <typename Process>
    void span (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& wet, int start, int n, Process&& process)
    {
        const float* d[8];
        float* w[8];
        for (int c = 0; c < dry.getNumChannels(); ++c)
        {
            d[c] = dry.getReadPointer (c, start);
            w[c] = wet.getWritePointer (c, start);
        }
        process (d, w, dry.getNumChannels(), n);
    }

    double rms (const juce::AudioBuffer<float>& b, int start, int n)
    {
        double sum = 0.0;
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = start; i < start + n; ++i)
                sum += (double) b.getSample (c, i) * (double) b.getSample (c, i);
        return std::sqrt (sum / (double) (n * b.getNumChannels()));
    }

    OutputStage& prepared (OutputStage& stage, double sampleRate)
    {
        stage.prepare (sampleRate);
        stage.reset (false, false);
        return stage;
    }

    /** A stage whose Gain Match has settled on a wet signal wetDb below (or above) the dry one,
        with the target no longer updated so the gain holds still. */
    void liftGain (OutputStage& stage, double sampleRate, double wetDb, int channels = 2)
    {
        auto s = scaledNoise (channels, (int) sampleRate, 1234, wetDb);
        runHops (stage, s.dry, s.wet, true, true);
        // One more hop without a new target: the gain lands exactly on the last target.
        auto t = scaledNoise (channels, hop, 1235, wetDb);
        span (t.dry, t.wet, 0, hop, [&] (auto d, auto w, int c, int n) { stage.process (d, w, c, n); });
    }

    const double threeDbCutGain = std::sqrt (std::pow (10.0, 0.3));
} // namespace

//==============================================================================
// Gain Match

struct GainMatchCase
{
    const char* name;
    double wetDb;
    bool gainMatch;
    bool equaliserActive;
    float amplitude;
    double expectedTarget;
    bool exact; // the target is a limit or 1, so it must be met exactly

    friend void PrintTo (const GainMatchCase& c, std::ostream* os) { *os << c.name; }
};

class OutputStageGainMatchTest : public ::testing::TestWithParam<GainMatchCase> {};

TEST_P (OutputStageGainMatchTest, GainFollowsTheSquareRootOfThePowerRatioWithinSixDecibels)
{
    const auto& c = GetParam();
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (testing::Message() << channels << " channels");
        OutputStage stage;
        prepared (stage, rate48k);
        const int length = 2 * (int) rate48k;
        auto s = scaledNoise (channels, length, 99, c.wetDb, c.amplitude);
        auto out = s.wet;

        // The first target is set after the first hop; 50 ms later the 50 ms one-pole must
        // have covered 1 - 1/e of the way. 2e-3: the powers need a few hops to find the ratio
        // exactly, and the single-precision steps round.
        const int oneTimeConstant = hop + (int) (0.05 * rate48k);
        runHops (stage, s.dry, out, c.gainMatch, c.equaliserActive, 0, oneTimeConstant);
        const double expectedAtTimeConstant = c.expectedTarget + (1.0 - c.expectedTarget) * std::exp (-1.0);
        EXPECT_NEAR (stage.getGain(), expectedAtTimeConstant, 2.0e-3);

        runHops (stage, s.dry, out, c.gainMatch, c.equaliserActive, oneTimeConstant, length - oneTimeConstant);

        if (c.exact)
        {
            EXPECT_EQ (stage.getGainTarget(), (float) c.expectedTarget);
            EXPECT_EQ (stage.getGain(), (float) c.expectedTarget);
        }
        else
        {
            // The wet signal is the dry one scaled and rounded to single precision, so the
            // power ratio is exact to about 1e-7; 1e-4 leaves room for the float gain steps.
            EXPECT_NEAR (stage.getGainTarget(), c.expectedTarget, 1.0e-4 * c.expectedTarget);
            EXPECT_NEAR (stage.getGain(), c.expectedTarget, 1.0e-4 * c.expectedTarget);
        }

        if (c.amplitude > 0.01f)
        {
            // Both powers see the same signal shape over the same 300 ms window.
            EXPECT_NEAR (stage.getInputPower() / stage.getOutputPower(), std::pow (10.0, -c.wetDb / 10.0), 1.0e-5);
        }

        // Over the last half second the output level is the wet level times the gain: the
        // input level itself whenever the gain is within its limits.
        const int window = (int) (0.5 * rate48k);
        const double outputOverInput = rms (out, length - window, window) / rms (s.dry, length - window, window);
        EXPECT_NEAR (outputOverInput, std::pow (10.0, c.wetDb / 20.0) * c.expectedTarget, 1.0e-3);

        if (c.expectedTarget == 1.0)
        {
            EXPECT_TRUE (bitIdentical (out, s.wet)) << "a gain of exactly 1 must leave the wet signal untouched";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    OutputStageCases, OutputStageGainMatchTest,
    ::testing::Values (
        // A 3 dB power cut wants the square root of 10^0.3 back, about 1.4125.
        GainMatchCase { "ThreeDbCut", -3.0, true, true, 0.3f, std::sqrt (std::pow (10.0, 0.3)), false },
        GainMatchCase { "OneDbCut", -1.0, true, true, 0.3f, std::pow (10.0, 0.05), false },
        GainMatchCase { "NineDbCutStopsAtSixDb", -9.0, true, true, 0.3f, (double) OutputStage::highestGain, true },
        GainMatchCase { "LouderWetStopsAtMinusSixDb", 9.0, true, true, 0.03f, (double) OutputStage::lowestGain, true },
        GainMatchCase { "GainMatchOff", -3.0, false, true, 0.3f, 1.0, true },
        GainMatchCase { "EqualiserInactive", -3.0, true, false, 0.3f, 1.0, true },
        // Noise of 1e-5 has a power near 3e-11, under the 1e-8 floor.
        GainMatchCase { "BelowThePowerFloor", -3.0, true, true, 1.0e-5f, 1.0, true }),
    CaseName {});

TEST (OutputStageGainMatch, LimitsAreSixDecibels)
{
    // Single-precision values of 10^(+/-6/20).
    EXPECT_NEAR (OutputStage::highestGain, std::pow (10.0, 6.0 / 20.0), 1.0e-6);
    EXPECT_NEAR (OutputStage::lowestGain, std::pow (10.0, -6.0 / 20.0), 1.0e-6);
}

TEST (OutputStageGainMatch, PowersAreThreeHundredMillisecondMeansOverTheChannels)
{
    // Constant levels from silence: after 0.3 s each power has covered 1 - 1/e of the way to
    // the mean square over the channels, of the dry input and of the wet signal before gain.
    const float dryLevels[] = { 0.5f, -0.3f, 0.2f };
    const float wetLevels[] = { 0.25f, 0.1f, -0.05f };
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const int channels : { 1, 2, 3 })
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, " << channels << " channels");
            OutputStage stage;
            prepared (stage, sampleRate);
            const int n = (int) std::lround (0.3 * sampleRate);
            juce::AudioBuffer<float> dry (channels, n), wet (channels, n);
            double dryMean = 0.0, wetMean = 0.0;
            for (int c = 0; c < channels; ++c)
            {
                fillConstant (dry, c, dryLevels[c]);
                fillConstant (wet, c, wetLevels[c]);
                dryMean += (double) dryLevels[c] * dryLevels[c] / channels;
                wetMean += (double) wetLevels[c] * wetLevels[c] / channels;
            }
            runHops (stage, dry, wet, true, true);

            const double covered = 1.0 - std::exp (-(double) n / (0.3 * sampleRate));
            // Double-precision one-poles over some 30000 steps: 1e-12 is far above their rounding.
            EXPECT_NEAR (stage.getInputPower(), dryMean * covered, 1.0e-12);
            EXPECT_NEAR (stage.getOutputPower(), wetMean * covered, 1.0e-12);
        }
}

//==============================================================================
// Returning to exactly 1

struct ReturnCase
{
    const char* name;
    double sampleRate;
    double wetDb; // the cut that lifted (or lowered) the gain first

    friend void PrintTo (const ReturnCase& c, std::ostream* os) { *os << c.name; }
};

class OutputStageReturnTest : public ::testing::TestWithParam<ReturnCase> {};

TEST_P (OutputStageReturnTest, GainReturnsToExactlyOneAndThenLeavesTheWetSignalUntouched)
{
    const auto& c = GetParam();
    OutputStage stage;
    prepared (stage, c.sampleRate);
    liftGain (stage, c.sampleRate, c.wetDb);
    const float lifted = stage.getGain();
    ASSERT_GT (std::abs (lifted - 1.0f), 0.2f);

    // The same one-pole in plain single precision, sample by sample, from the same start.
    const auto coef = (float) std::exp (-1.0 / (0.05 * c.sampleRate));
    float plain = lifted;
    bool plainStalled = false;

    auto s = scaledNoise (2, (int) (2.0 * c.sampleRate), 777, c.wetDb);
    auto out = s.wet;
    int samplesToOne = -1;
    // Gain Match switched off: from the next sample on the target is 1.
    stage.updateGainTarget (false, true);
    for (int pos = 0; pos < s.dry.getNumSamples(); pos += hop)
    {
        span (s.dry, out, pos, hop, [&] (auto d, auto w, int ch, int n) { stage.process (d, w, ch, n); });
        stage.updateGainTarget (false, true);
        ASSERT_EQ (stage.getGainTarget(), 1.0f);

        for (int i = 0; i < hop; ++i)
        {
            const float next = 1.0f + (plain - 1.0f) * coef;
            plainStalled = plainStalled || next == plain;
            plain = next;
        }

        // Until the plain one-pole stops moving, the stage follows it bit for bit; from the
        // hop in which it stops, the stage is at exactly 1.
        if (plainStalled)
        {
            ASSERT_EQ (stage.getGain(), 1.0f) << "at sample " << pos + hop;
        }
        else
        {
            ASSERT_EQ (stage.getGain(), plain) << "at sample " << pos + hop;
        }
        if (samplesToOne < 0 && stage.getGain() == 1.0f)
            samplesToOne = pos + hop;
    }

    // From 1 +/- 0.41 to the point where a single-precision step no longer moves the value
    // takes about 8 time constants of 50 ms; it must neither jump nor take longer than 10.
    ASSERT_GT (samplesToOne, 0) << "the gain never reached exactly 1";
    EXPECT_GT (samplesToOne, (int) (0.3 * c.sampleRate));
    EXPECT_LE (samplesToOne, (int) (0.5 * c.sampleRate));

    // From then on the output is the wet signal itself.
    const int from = samplesToOne + hop;
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (out.getReadPointer (ch, from), s.wet.getReadPointer (ch, from),
                                sizeof (float) * (size_t) (out.getNumSamples() - from)), 0)
            << "channel " << ch;

    // What the fix is for: the plain single-precision one-pole never gets there. Ten more
    // seconds do not move it, and it sits near half an ulp over (1 - coef) away from 1.
    for (int i = 0; i < 10 * (int) c.sampleRate; ++i)
        plain = 1.0f + (plain - 1.0f) * coef;
    const float stalledAt = plain;
    for (int i = 0; i < (int) c.sampleRate; ++i)
        plain = 1.0f + (plain - 1.0f) * coef;
    EXPECT_EQ (plain, stalledAt);
    EXPECT_NE (plain, 1.0f);
    const double halfUlp = lifted > 1.0f ? 0.5 * std::ldexp (1.0, -23) : 0.5 * std::ldexp (1.0, -24);
    EXPECT_GT (std::abs (plain - 1.0f), 0.5 * halfUlp / (1.0 - coef));
    EXPECT_LT (std::abs (plain - 1.0f), 1.5 * halfUlp / (1.0 - coef));
}

INSTANTIATE_TEST_SUITE_P (
    OutputStageRates, OutputStageReturnTest,
    ::testing::Values (ReturnCase { "r48kFromAbove", 48000.0, -3.0 },
                       ReturnCase { "r48kFromBelow", 48000.0, 9.0 },
                       ReturnCase { "r44kFromAbove", 44100.0, -3.0 },
                       ReturnCase { "r96kFromAbove", 96000.0, -3.0 },
                       ReturnCase { "r96kFromTheUpperLimit", 96000.0, -9.0 }),
    CaseName {});

//==============================================================================
// Delta

struct DeltaCase
{
    const char* name;
    double wetDb;       // the cut the equaliser made
    double liftedByDb;  // a Gain Match still lifting the wet signal, 0 for none

    friend void PrintTo (const DeltaCase& c, std::ostream* os) { *os << c.name; }
};

class OutputStageDeltaTest : public ::testing::TestWithParam<DeltaCase> {};

TEST_P (OutputStageDeltaTest, DeltaIsWhatTheCutRemoved)
{
    const auto& c = GetParam();
    OutputStage stage;
    prepared (stage, rate48k);
    if (c.liftedByDb != 0.0)
    {
        liftGain (stage, rate48k, c.liftedByDb);
        ASSERT_GT (stage.getGain(), 1.1f);
    }
    stage.jumpTo (true, false);

    auto s = scaledNoise (2, 4800, 31, c.wetDb);
    auto out = s.wet;
    runHops (stage, s.dry, out, false, true);

    const auto removed = 1.0f - (float) std::pow (10.0, c.wetDb / 20.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const float x = s.dry.getSample (ch, i);
            if (c.wetDb == 0.0)
            {
                // No cut: exactly silence, whatever the gain.
                ASSERT_EQ (out.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;
            }
            else
            {
                // dry - wet, not scaled by the gain; three roundings of values under 1.
                ASSERT_NEAR (out.getSample (ch, i), x * removed, 1.0e-6f) << "channel " << ch << " sample " << i;
            }
        }
}

INSTANTIATE_TEST_SUITE_P (
    OutputStageCases, OutputStageDeltaTest,
    ::testing::Values (DeltaCase { "NoCutIsSilence", 0.0, 0.0 },
                       DeltaCase { "NoCutWhileGainIsLiftedIsSilence", 0.0, -3.0 },
                       DeltaCase { "SixDbCut", -6.0, 0.0 },
                       DeltaCase { "SixDbCutWhileGainIsLifted", -6.0, -3.0 }),
    CaseName {});

//==============================================================================
// Bypass and dimming

class OutputStageBypassTest : public ::testing::TestWithParam<double> {};

TEST_P (OutputStageBypassTest, BypassCrossfadesLinearlyToTheExactDryInputAndBack)
{
    const double sampleRate = GetParam();
    const int rampLength = (int) std::floor (0.02 * sampleRate);

    // Two identical stages with a lifted gain: one fed a sample at a time, so the crossfade
    // amount can be read at every sample, the other the whole ramp in one span.
    OutputStage perSample, whole;
    for (auto* stage : { &perSample, &whole })
    {
        prepared (*stage, sampleRate);
        liftGain (*stage, sampleRate, -3.0);
    }
    const float g = perSample.getGain();
    ASSERT_EQ (g, perSample.getGainTarget()) << "the gain must hold still during this test";
    ASSERT_NEAR (g, threeDbCutGain, 1.0e-3);

    for (const bool bypassOn : { true, false })
    {
        SCOPED_TRACE (bypassOn ? "switching on" : "switching off");
        // The wet signal well below the dry one, so that the crossfade's arithmetic can not
        // land on the dry sample by accident: only the exact switch at the end of the ramp can.
        auto s = scaledNoise (2, rampLength + 200, bypassOn ? 41 : 42, -12.0);
        auto a = s.wet, b = s.wet;
        perSample.rampTo (false, bypassOn);
        whole.rampTo (false, bypassOn);
        span (s.dry, b, 0, s.dry.getNumSamples(), [&] (auto d, auto w, int ch, int n) { whole.process (d, w, ch, n); });

        // b accumulates single-precision steps of 1 / rampLength: it may drift from the exact
        // line by up to half an ulp per step.
        const float drift = (float) rampLength * 6.0e-8f;
        for (int i = 0; i < s.dry.getNumSamples(); ++i)
        {
            span (s.dry, a, i, 1, [&] (auto d, auto w, int ch, int n) { perSample.process (d, w, ch, n); });
            const float amount = perSample.getBypassAmount();
            const float line = std::min (1.0f, (float) (i + 1) / (float) rampLength);
            const float expected = bypassOn ? line : 1.0f - line;
            ASSERT_NEAR (amount, expected, drift) << "sample " << i;
            if (i >= rampLength - 1)
            {
                ASSERT_EQ (amount, bypassOn ? 1.0f : 0.0f) << "the ramp must end exactly on its target";
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = s.dry.getSample (ch, i);
                const float p = s.wet.getSample (ch, i) * g;
                const float out = a.getSample (ch, i);
                if (amount >= 1.0f)
                {
                    ASSERT_EQ (std::memcmp (&out, &x, sizeof (float)), 0) << "fully bypassed must be the dry input bit for bit";
                }
                else
                {
                    ASSERT_EQ (out, (x - p) * amount + p) << "sample " << i;
                }
                if (i == rampLength / 2 - 1)
                {
                    // Halfway: the mean of the gain-matched wet signal and the dry input.
                    EXPECT_NEAR (out, 0.5f * (x + p), 1.0e-6f + drift * std::abs (x - p));
                }
            }
        }

        EXPECT_TRUE (bitIdentical (a, b)) << "the crossfade must not depend on the span lengths";
        EXPECT_EQ (perSample.isSettled (2), ! bypassOn);
    }
}

INSTANTIATE_TEST_SUITE_P (OutputStageRates, OutputStageBypassTest, ::testing::Values (44100.0, 48000.0, 96000.0),
                          [] (const ::testing::TestParamInfo<double>& rate) { return "r" + std::to_string ((int) rate.param); });

TEST (OutputStageDimming, SoloDimmingFallsLinearlyToSixPercentInFiftyMilliseconds)
{
    const int rampLength = (int) std::floor (0.05 * rate48k);
    OutputStage stage;
    prepared (stage, rate48k);
    liftGain (stage, rate48k, -3.0);
    const float g = stage.getGain();
    ASSERT_EQ (g, stage.getGainTarget());

    stage.setDimmed (true);
    auto s = scaledNoise (2, rampLength + (int) (0.1 * rate48k), 51, -3.0);
    auto out = s.wet;
    const float drift = (float) rampLength * 6.0e-8f;
    for (int i = 0; i < s.dry.getNumSamples(); ++i)
    {
        span (s.dry, out, i, 1, [&] (auto d, auto w, int ch, int n) { stage.process (d, w, ch, n); });
        const float amount = stage.getDimAmount();
        ASSERT_NEAR (amount, std::min (1.0f, (float) (i + 1) / (float) rampLength), drift) << "sample " << i;
        const float dim = 1.0f - OutputStage::dimDepth * amount;
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (out.getSample (ch, i), (s.wet.getSample (ch, i) * g) * dim) << "sample " << i;
    }
    EXPECT_EQ (stage.getDimAmount(), 1.0f);

    // Settled: 6 % of the gain-matched level.
    const int window = (int) (0.1 * rate48k);
    const int start = s.dry.getNumSamples() - window;
    EXPECT_NEAR (rms (out, start, window) / (g * rms (s.wet, start, window)), 0.06, 1.0e-6);

    // Back up over the same time.
    stage.setDimmed (false);
    auto back = scaledNoise (2, rampLength, 52, -3.0);
    auto backOut = back.wet;
    span (back.dry, backOut, 0, rampLength, [&] (auto d, auto w, int ch, int n) { stage.process (d, w, ch, n); });
    EXPECT_EQ (stage.getDimAmount(), 0.0f);
    EXPECT_TRUE (stage.isSettled (2));
}

TEST (OutputStageDimming, DimmingDoesNothingWhileFullyBypassed)
{
    OutputStage stage;
    prepared (stage, rate48k);
    stage.reset (false, true);
    stage.setDimmed (true);

    auto s = scaledNoise (2, (int) (0.2 * rate48k), 61, -3.0);
    auto out = s.wet;
    runHops (stage, s.dry, out, true, true);
    EXPECT_EQ (stage.getDimAmount(), 1.0f);
    EXPECT_TRUE (bitIdentical (out, s.dry));
}

//==============================================================================
// Fast and general paths

class OutputStagePathsTest : public ::testing::TestWithParam<int> {};

TEST_P (OutputStagePathsTest, FastPathGivesTheGeneralPathsValues)
{
    const int channels = GetParam();
    OutputStage fast, general;
    prepared (fast, rate48k);
    prepared (general, rate48k);

    // Gain Match moving all the time (the cut changes every 0.1 s), with exact zeros and
    // negative zeros in the wet signal.
    const int length = 2 * (int) rate48k;
    juce::AudioBuffer<float> dry (channels, length), wet (channels, length);
    fillNoise (dry, 71, 0.4f);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
        {
            const float scale = 0.3f + 0.6f * (float) ((i / 4800) % 3) / 2.0f;
            float w = dry.getSample (c, i) * scale;
            if (i % 97 == 0)
                w = 0.0f;
            if (i % 89 == 0)
                w = -0.0f;
            wet.setSample (c, i, w);
        }
    auto outFast = wet, outGeneral = wet;

    for (int pos = 0; pos < length; pos += hop)
    {
        ASSERT_TRUE (fast.isSettled (channels));
        span (dry, outFast, pos, hop, [&] (auto d, auto w, int c, int n) { fast.process (d, w, c, n); });
        span (dry, outGeneral, pos, hop, [&] (auto d, auto w, int c, int n) { general.processGeneralPathForTesting (d, w, c, n); });
        fast.updateGainTarget (true, true);
        general.updateGainTarget (true, true);

        for (int c = 0; c < channels; ++c)
            for (int i = pos; i < pos + hop; ++i)
            {
                // Equal values; only the sign of a zero may differ, as the general path adds
                // the zero Delta term to the gain-matched sample.
                const float f = outFast.getSample (c, i), g = outGeneral.getSample (c, i);
                ASSERT_EQ (f, g) << "channel " << c << " sample " << i;
            }
        ASSERT_EQ (fast.getGain(), general.getGain()) << "at sample " << pos;
        ASSERT_EQ (fast.getGainTarget(), general.getGainTarget());
        ASSERT_EQ (fast.getInputPower(), general.getInputPower());
        ASSERT_EQ (fast.getOutputPower(), general.getOutputPower());
    }

    EXPECT_GT (std::abs (fast.getGain() - 1.0f), 0.1f) << "the gain must have been moving";
    for (int slot = 0; slot < 2; ++slot)
    {
        EXPECT_EQ (fast.getPeak (slot), general.getPeak (slot)) << "slot " << slot;
        EXPECT_EQ (fast.getSumSquares (slot), general.getSumSquares (slot)) << "slot " << slot;
    }
    EXPECT_GT (fast.getPeak (0), 0.0f);
    EXPECT_EQ (fast.getPeak (1) > 0.0f, channels == 2);
}

INSTANTIATE_TEST_SUITE_P (OutputStageLayouts, OutputStagePathsTest, ::testing::Values (1, 2),
                          [] (const ::testing::TestParamInfo<int>& layout) { return layout.param == 1 ? "Mono" : "Stereo"; });

//==============================================================================
// More than two channels

class OutputStageManyChannelsTest : public ::testing::TestWithParam<int> {};

TEST_P (OutputStageManyChannelsTest, ExtraChannelsUseTheGeneralPathAndMeterIntoTheSecondSlot)
{
    const int channels = GetParam();
    OutputStage stage;
    prepared (stage, rate48k);
    EXPECT_FALSE (stage.isSettled (channels));

    // Channel 2 the loudest, so the second slot's peak comes from it.
    const int length = 9600;
    juce::AudioBuffer<float> dry (channels, length);
    juce::Random random (81);
    const float levels[] = { 0.2f, 0.1f, 0.8f, 0.4f };
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            dry.setSample (c, i, levels[c] * (2.0f * random.nextFloat() - 1.0f));
    auto out = dry;
    runHops (stage, dry, out, false, true);
    EXPECT_TRUE (bitIdentical (out, dry)) << "with a gain of 1 and nothing switched on the output is the input";

    // The meters as the stage must have accumulated them, sample by sample in channel order.
    std::array<float, 2> peak {};
    std::array<double, 2> sum {};
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const auto slot = (size_t) std::min (c, 1);
            const float v = out.getSample (c, i);
            peak[slot] = std::max (peak[slot], std::abs (v));
            sum[slot] += (double) v * (double) v;
        }
    for (int slot = 0; slot < 2; ++slot)
    {
        EXPECT_EQ (stage.getPeak (slot), peak[(size_t) slot]) << "slot " << slot;
        EXPECT_EQ (stage.getSumSquares (slot), sum[(size_t) slot]) << "slot " << slot;
    }
    EXPECT_GT (stage.getPeak (1), 0.5f) << "channel 2's peak belongs in the second slot";

    // Gain Match over all channels together: a 3 dB cut on every one of them.
    OutputStage matched;
    prepared (matched, rate48k);
    juce::AudioBuffer<float> longDry (channels, 2 * (int) rate48k), wet (channels, 2 * (int) rate48k);
    fillNoise (longDry, 82, 0.3f);
    const auto scale = (float) std::pow (10.0, -3.0 / 20.0);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < longDry.getNumSamples(); ++i)
            wet.setSample (c, i, longDry.getSample (c, i) * scale);
    runHops (matched, longDry, wet, true, true);
    EXPECT_NEAR (matched.getGain(), threeDbCutGain, 1.0e-4 * threeDbCutGain);
}

INSTANTIATE_TEST_SUITE_P (OutputStageLayouts, OutputStageManyChannelsTest, ::testing::Values (3, 4),
                          [] (const ::testing::TestParamInfo<int>& layout) { return std::to_string (layout.param) + "Channels"; });

//==============================================================================
// Real-time safety

TEST (OutputStageRealtime, ProcessAndGainUpdatesNeitherAllocateNorLock)
{
    OutputStage stage;
    prepared (stage, rate48k);
    auto s = scaledNoise (3, (int) rate48k, 91, -3.0);
    auto out = s.wet;

    const auto v = runGuarded ([&]
    {
        // Fast path with Gain Match, then every ramp, the general path and three channels.
        for (int pos = 0; pos + hop <= s.dry.getNumSamples(); pos += hop)
        {
            const int h = pos / hop;
            if (h == 600)
                stage.rampTo (true, false);
            if (h == 900)
                stage.setDimmed (true);
            if (h == 1200)
                stage.rampTo (false, true);
            if (h == 1500)
                stage.rampTo (false, false);
            const int channels = h < 2000 ? 2 : 3;
            span (s.dry, out, pos, hop, [&] (auto d, auto w, int, int n)
            {
                if (h % 50 == 0)
                    stage.processGeneralPathForTesting (d, w, channels, n);
                else
                    stage.process (d, w, channels, n);
            });
            stage.updateGainTarget (h < 2500, true);
        }
        stage.resetMeters();
    });
    EXPECT_FALSE (v.any()) << v.describe();
}
