// The cut equaliser measured from outside: its response at the band centres and away from
// them, how fast a cut deepens and releases, when coefficients are recomputed, the thresholds
// that switch bands and the whole equaliser in and out, click-free switching, stereo equal to
// two mono runs, recovery from overflow and which channels it touches.

#include "engine/BandFilterBank.h"
#include "engine/CutEqualiser.h"
#include "engine/CutChainState.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <iterator>
#include <ostream>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double rate48k = 48000.0;
    constexpr int hop48k = 16;

    // Band k covers analysis bands 2k and 2k+1; its centre is their mean.
    constexpr std::array<double, numEqBands> expectedCentresHz {
        34.81, 60.73, 105.96, 184.885, 322.58, 562.815, 981.97, 1713.5, 2989.895, 5216.765, 9102.315, 15880.0
    };

    /** Magnitude in dB at f of a peaking filter designed from the Audio EQ Cookbook with Q 1.4,
        written out here independently of the code under test. */
    double cookbookResponseDb (double centreHz, double sampleRate, double gainDb, double f)
    {
        const double A = std::pow (10.0, gainDb / 40.0);
        const double w0 = 2.0 * pi * centreHz / sampleRate;
        const double alpha = std::sin (w0) / (2.0 * 1.4);
        const double cw = std::cos (w0);
        const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * f / sampleRate);
        const std::complex<double> z2 = z1 * z1;
        const auto num = (1.0 + alpha * A) - 2.0 * cw * z1 + (1.0 - alpha * A) * z2;
        const auto den = (1.0 + alpha / A) - 2.0 * cw * z1 + (1.0 - alpha / A) * z2;
        return 20.0 * std::log10 (std::abs (num / den));
    }

    /** Amplitude of the sinusoid of frequency f in samples [start, start + n), by a
        least-squares fit onto sine and cosine. Unlike an RMS over a window this is exact for a
        steady sine whatever the window length, also close to Nyquist where a sampled sine's
        RMS beats slowly with its phase. */
    double fittedAmplitude (const float* x, int start, int n, double f, double sampleRate)
    {
        const double w = 2.0 * pi * f / sampleRate;
        double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
        for (int i = start; i < start + n; ++i)
        {
            const double s = std::sin (w * i), c = std::cos (w * i), y = (double) x[i];
            ss += s * s;
            sc += s * c;
            cc += c * c;
            ys += y * s;
            yc += y * c;
        }
        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det;
        const double b = (yc * ss - ys * sc) / det;
        return std::hypot (a, b);
    }

    void designed (CutEqualiser& eq, double sampleRate, int hopLength)
    {
        eq.design (sampleRate, hopLength);
    }

    /** Runs update() for the hops of the given duration: long enough for a 5 ms rise to settle. */
    void settleCuts (CutEqualiser& eq, double sampleRate, int hopLength, double seconds = 0.2)
    {
        const int hops = (int) (seconds * sampleRate / hopLength);
        for (int h = 0; h < hops; ++h)
            eq.update();
    }

    /** Processes a whole buffer in hop-sized spans with update() after each, as the engine does. */
    void processInHops (CutEqualiser& eq, juce::AudioBuffer<float>& buffer, int hopLength, int numChannels = -1)
    {
        const int channels = numChannels < 0 ? buffer.getNumChannels() : numChannels;
        for (int pos = 0; pos < buffer.getNumSamples(); pos += hopLength)
        {
            const int span = std::min (hopLength, buffer.getNumSamples() - pos);
            auto piece = sliceOf (buffer, pos, span);
            eq.process (piece.getArrayOfWritePointers(), channels, span);
            eq.update();
        }
    }

    juce::AudioBuffer<float> noise (int channels, int samples, juce::int64 seed, float amplitude = 0.5f)
    {
        juce::AudioBuffer<float> b (channels, samples);
        fillNoise (b, seed, amplitude);
        return b;
    }

    /** Output over input amplitude in dB of each channel, for a steady sine (different level
        and phase per channel) after the filter's transient has died away. */
    std::array<double, 2> measureSineGainDb (CutEqualiser& eq, double f, double sampleRate, int hopLength)
    {
        // The slowest filter measured here decays with a time constant under 10 ms; 0.25 s of
        // settling is far beyond it.
        const int settle = (int) (0.25 * sampleRate);
        const int window = (int) (0.25 * sampleRate);
        juce::AudioBuffer<float> input (2, settle + window);
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const double phase = 2.0 * pi * f * i / sampleRate;
            input.setSample (0, i, 0.5f * (float) std::sin (phase));
            input.setSample (1, i, 0.25f * (float) std::sin (phase + 1.0));
        }
        juce::AudioBuffer<float> output;
        output.makeCopyOf (input);
        processInHops (eq, output, hopLength);

        std::array<double, 2> db {};
        for (int c = 0; c < 2; ++c)
            db[(size_t) c] = 20.0 * std::log10 (fittedAmplitude (output.getReadPointer (c), settle, window, f, sampleRate)
                                                / fittedAmplitude (input.getReadPointer (c), settle, window, f, sampleRate));
        return db;
    }

    bool allFinite (const juce::AudioBuffer<float>& b, int numChannels)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (c, i)))
                    return false;
        return true;
    }
} // namespace

//==============================================================================
// Band centres and magnitude response

TEST (CutEqualiserDesign, BandCentresAreTheMeansOfTheirAnalysisPairs)
{
    const auto centres = CutEqualiser::centresHz();
    for (size_t k = 0; k < centres.size(); ++k)
    {
        // The centres are single-precision means; 1e-3 Hz is far below any audible shift.
        EXPECT_NEAR (centres[k], expectedCentresHz[k], 1.0e-3) << "band " << k;
        EXPECT_NEAR (centres[k], (bandCentresHz[2 * k] + bandCentresHz[2 * k + 1]) / 2.0, 1.0e-3) << "band " << k;
    }
}

struct ResponseCase
{
    const char* name;
    double sampleRate;
    int hopLength;
    int band;
    float cutDb;
    double centreHz;  // where the response must bottom out at this rate
    double extraHz;   // a further frequency to measure against the design, or 0

    friend void PrintTo (const ResponseCase& c, std::ostream* os) { *os << c.name; }
};

class CutEqualiserResponseTest : public ::testing::TestWithParam<ResponseCase> {};

TEST_P (CutEqualiserResponseTest, SteadySinesComeOutAtTheDesignedCut)
{
    const auto& c = GetParam();
    CutEqualiser eq;
    designed (eq, c.sampleRate, c.hopLength);
    eq.cutTarget[(size_t) c.band] = c.cutDb;
    settleCuts (eq, c.sampleRate, c.hopLength);

    ASSERT_TRUE (eq.isActive());
    for (int k = 0; k < numEqBands; ++k)
        ASSERT_EQ (eq.isBandEnabled (k), k == c.band) << "band " << k;

    // The coefficients follow the cut with a 0.05 dB hysteresis, so the filter runs at the
    // last recomputed gain, never more than that away from the cut.
    const double appliedDb = eq.getAppliedGain()[(size_t) c.band];
    EXPECT_NEAR (appliedDb, -c.cutDb, CutEqualiser::recomputeThresholdDb);
    EXPECT_NEAR (eq.getCurrentCut()[(size_t) c.band], c.cutDb, 1.0e-3);

    const double nyquist = c.sampleRate / 2.0;
    std::vector<double> frequencies { c.centreHz };
    for (const double f : { c.centreHz * std::sqrt (2.0), c.centreHz / std::sqrt (2.0) })
        if (f < 0.97 * nyquist)
            frequencies.push_back (f);
    const double far = c.centreHz * 8.0 < 0.45 * c.sampleRate ? c.centreHz * 8.0 : c.centreHz / 8.0;
    frequencies.push_back (far);
    if (c.extraHz > 0.0)
        frequencies.push_back (c.extraHz);

    const int recomputesBefore = eq.getRecomputeCount();
    for (const double f : frequencies)
    {
        SCOPED_TRACE (testing::Message() << f << " Hz");
        const auto measured = measureSineGainDb (eq, f, c.sampleRate, c.hopLength);
        const double designedDb = cookbookResponseDb (c.centreHz, c.sampleRate, appliedDb, f);
        for (const double db : measured)
        {
            // The fit is exact for a steady sine; what is left is float rounding of the
            // samples, orders of magnitude below 0.01 dB.
            EXPECT_NEAR (db, designedDb, 0.01);
            if (f == c.centreHz)
            {
                EXPECT_NEAR (db, -c.cutDb, CutEqualiser::recomputeThresholdDb + 0.01);
            }
            if (f == far)
            {
                EXPECT_NEAR (db, 0.0, 0.5) << "three octaves away the band must be nearly transparent";
            }
        }
    }
    EXPECT_EQ (eq.getRecomputeCount(), recomputesBefore) << "a settled cut must not recompute";
}

INSTANTIATE_TEST_SUITE_P (
    CutEqualiserRates, CutEqualiserResponseTest,
    ::testing::Values (
        ResponseCase { "r48k_band0", 48000.0, 16, 0, 9.0f, 34.81, 0.0 },
        ResponseCase { "r48k_band6", 48000.0, 16, 6, 9.0f, 981.97, 0.0 },
        ResponseCase { "r48k_band11", 48000.0, 16, 11, 12.0f, 15880.0, 0.0 },
        ResponseCase { "r44k_band3", 44100.0, 16, 3, 6.0f, 184.885, 0.0 },
        ResponseCase { "r44k_band10", 44100.0, 16, 10, 9.0f, 9102.315, 0.0 },
        ResponseCase { "r44k_band11", 44100.0, 16, 11, 9.0f, 15880.0, 0.0 },
        ResponseCase { "r96k_band1", 96000.0, 32, 1, 9.0f, 60.73, 0.0 },
        ResponseCase { "r96k_band9", 96000.0, 32, 9, 18.0f, 5216.765, 0.0 },
        ResponseCase { "r96k_band11", 96000.0, 32, 11, 9.0f, 15880.0, 0.0 },
        // 15880 Hz is still below the 16 kHz Nyquist frequency, so the band keeps its centre:
        // the full cut sits at 15880 Hz and 40 Hz lower the narrow band gives only about 5.3 dB.
        ResponseCase { "r32k_band11StaysBelowNyquist", 32000.0, 16, 11, 9.0f, 15880.0, 15840.0 },
        // At 22.05 kHz 15880 Hz lies above Nyquist: the band moves to 0.99 x 11025 Hz.
        ResponseCase { "r22k_band11MovedBelowNyquist", 22050.0, 16, 11, 9.0f, 0.99 * 11025.0, 10000.0 },
        ResponseCase { "r22k_band10", 22050.0, 16, 10, 9.0f, 9102.315, 0.0 }),
    CaseName {});

//==============================================================================
// Rise, recomputation and release

struct RiseCase
{
    const char* name;
    double sampleRate;
    int hopLength;
    int hopsIn5ms; // rounded

    friend void PrintTo (const RiseCase& c, std::ostream* os) { *os << c.name; }
};

class CutEqualiserRiseTest : public ::testing::TestWithParam<RiseCase> {};

TEST_P (CutEqualiserRiseTest, CutReachesSixtyThreePercentInFiveMillisecondsAndRecomputesOnlyOnRealMoves)
{
    const auto& c = GetParam();
    constexpr int band = 6;
    constexpr float target = 9.0f;
    CutEqualiser eq;
    designed (eq, c.sampleRate, c.hopLength);

    const double hopRate = c.sampleRate / c.hopLength;
    // Both coefficients are stored in single precision.
    EXPECT_NEAR (eq.getRiseCoef(), std::exp (-1.0 / (hopRate * 0.005)), 1.0e-6);
    EXPECT_NEAR (eq.getFallCoef(), std::exp (-1.0 / (hopRate * 0.12)), 1.0e-6);

    eq.cutTarget[band] = target;
    int hopsWithoutRecompute = 0;
    for (int h = 1; h <= 400; ++h)
    {
        const float appliedBefore = eq.getAppliedGain()[band];
        const int countBefore = eq.getRecomputeCount();
        eq.update();
        const float cut = eq.getCurrentCut()[band];
        const bool moved = std::abs (-cut - appliedBefore) > CutEqualiser::recomputeThresholdDb;
        const int recomputed = eq.getRecomputeCount() - countBefore;

        ASSERT_EQ (recomputed, moved ? 1 : 0) << "hop " << h << " cut " << cut << " applied " << appliedBefore;
        ASSERT_EQ (eq.getAppliedGain()[band], moved ? -cut : appliedBefore) << "hop " << h;
        hopsWithoutRecompute += moved ? 0 : 1;

        if (h == c.hopsIn5ms)
        {
            const double expected = target * (1.0 - std::pow ((double) eq.getRiseCoef(), h));
            // A few single-precision steps, each rounding within an ulp of values under 16.
            EXPECT_NEAR (cut, expected, 1.0e-4);
            EXPECT_GE (cut / target, 0.62f);
            EXPECT_LE (cut / target, 0.64f);
        }
    }

    // The early hops move by far more than 0.05 dB and each recomputes; near the target the
    // steps are tiny and most hops must leave the coefficients alone.
    EXPECT_GT (hopsWithoutRecompute, 300);
    EXPECT_LT (eq.getRecomputeCount(), 100);
    EXPECT_NEAR (eq.getCurrentCut()[band], target, 1.0e-4);
}

INSTANTIATE_TEST_SUITE_P (
    CutEqualiserRates, CutEqualiserRiseTest,
    ::testing::Values (RiseCase { "r48k_hop16", 48000.0, 16, 15 },
                       RiseCase { "r96k_hop32", 96000.0, 32, 15 },
                       RiseCase { "r44k_hop16", 44100.0, 16, 14 }),
    CaseName {});

TEST (CutEqualiserRise, FirstHopsRecomputeEveryTimeWhileTheyMoveMoreThanTheThreshold)
{
    CutEqualiser eq;
    designed (eq, rate48k, hop48k);
    eq.cutTarget[6] = 9.0f;

    // From 0 towards 9 dB each hop moves by (9 - cut) x (1 - 0.9355): more than 0.05 dB until
    // the cut is within about 0.78 dB of the target, the first 37 hops or so.
    int hop = 0;
    float previous = 0.0f;
    while (true)
    {
        const int countBefore = eq.getRecomputeCount();
        eq.update();
        ++hop;
        const float cut = eq.getCurrentCut()[6];
        if (cut - previous <= CutEqualiser::recomputeThresholdDb)
            break;
        EXPECT_EQ (eq.getRecomputeCount(), countBefore + 1) << "hop " << hop;
        previous = cut;
    }
    EXPECT_GE (hop, 30);
    EXPECT_LE (hop, 40);
    EXPECT_EQ (eq.getRecomputeCount(), hop - 1) << "the hop that moved less than 0.05 dB must not recompute";
}

TEST (CutEqualiserRise, HopStepsFollowThePlainPerBandRuleBitForBit)
{
    // The per-band rule written out plainly: where each band's cut moves in a hop, whether it
    // is switched in, and whether its coefficients are recomputed. Targets of every kind, many
    // hops in a row, so cuts rise, land, release and switch out.
    struct Band
    {
        float cut = 0.0f, applied = 0.0f;
        bool enabled = false;
    };
    CutEqualiser eq;
    eq.design (rate48k, hop48k);
    std::array<Band, numEqBands> plain {};
    int recomputes = 0;

    const float specials[] { 0.0f, -0.0f, -3.0f, 0.01f, 0.02f, 0.0200001f, 0.05f, 24.0f, 1.0e-40f, FLT_MAX,
                             INFINITY, -INFINITY, NAN };
    juce::Random random (77);
    for (int hop = 0; hop < 3000; ++hop)
    {
        // Phases of quiet hops let the cuts release all the way and the equaliser switch out.
        const bool quiet = (hop / 200) % 3 == 2;
        for (int k = 0; k < numEqBands; ++k)
        {
            const int kind = random.nextInt (10);
            eq.cutTarget[(size_t) k] = quiet ? 0.0f
                                     : kind == 0 ? specials[random.nextInt ((int) std::size (specials))]
                                     : kind < 4 ? random.nextFloat() * 0.1f
                                                : random.nextFloat() * 24.0f;
        }

        for (int k = 0; k < numEqBands; ++k)
        {
            auto& b = plain[(size_t) k];
            const float t = std::max (eq.cutTarget[(size_t) k], 0.0f);
            const float c = t > b.cut ? eq.getRiseCoef() : eq.getFallCoef();
            const float next = t + (b.cut - t) * c;
            b.cut = next == b.cut ? t : next;
            const bool active = b.cut > CutEqualiser::activeThresholdDb;
            const float gain = active ? -b.cut : 0.0f;
            if (gain != 0.0f ? std::abs (gain - b.applied) > CutEqualiser::recomputeThresholdDb : b.applied != 0.0f)
            {
                ++recomputes;
                b.applied = gain;
                b.enabled = active;
            }
        }
        eq.update();

        bool anyActive = false;
        for (int k = 0; k < numEqBands; ++k)
        {
            const auto& b = plain[(size_t) k];
            const float cut = eq.getCurrentCut()[(size_t) k], applied = eq.getAppliedGain()[(size_t) k];
            ASSERT_EQ (std::memcmp (&cut, &b.cut, sizeof cut), 0) << "hop " << hop << ", band " << k << ": " << cut << " against " << b.cut;
            ASSERT_EQ (std::memcmp (&applied, &b.applied, sizeof applied), 0) << "hop " << hop << ", band " << k;
            ASSERT_EQ (eq.isBandEnabled (k), b.enabled) << "hop " << hop << ", band " << k;
            anyActive = anyActive || b.cut > CutEqualiser::activeThresholdDb;
        }
        ASSERT_EQ (eq.isActive(), anyActive) << "hop " << hop;
        ASSERT_EQ (eq.getRecomputeCount(), recomputes) << "hop " << hop;
    }
    EXPECT_FALSE (eq.isActive()) << "the last quiet phase releases every band";
}

TEST (CutEqualiserRelease, BandReturnsToIdentityAtTwoHundredthsOfADecibelAndThenLeavesSamplesAlone)
{
    constexpr int band = 6;
    CutEqualiser eq;
    designed (eq, rate48k, hop48k);
    eq.cutTarget[band] = 9.0f;
    settleCuts (eq, rate48k, hop48k);
    ASSERT_TRUE (eq.isActive());

    auto signal = noise (2, 16, 1);
    eq.cutTarget[band] = 0.0f;

    // 120 ms at 3000 hops a second: 9 dB falls to 0.02 dB after ln (450) x 360, about 2200 hops.
    const float fall = eq.getFallCoef();
    int hops = 0;
    for (; hops < 10000; ++hops)
    {
        eq.process (signal.getArrayOfWritePointers(), 2, 16);
        const float before = eq.getCurrentCut()[band];
        eq.update();
        const float cut = eq.getCurrentCut()[band];
        ASSERT_NEAR (cut, before * fall, 1.0e-6f) << "the release must follow the 120 ms one-pole";
        if (cut <= CutEqualiser::activeThresholdDb)
            break;
        ASSERT_TRUE (eq.isActive()) << "hop " << hops << " cut " << cut;
        ASSERT_TRUE (eq.isBandEnabled (band)) << "hop " << hops << " cut " << cut;
        ASSERT_NE (eq.getAppliedGain()[band], 0.0f);
    }
    const double expectedHops = std::log (CutEqualiser::activeThresholdDb / 9.0) / std::log ((double) fall);
    EXPECT_NEAR (hops + 1, expectedHops, 2.0);

    // The first hop at or below 0.02 dB switches the band to identity and the equaliser off.
    EXPECT_FALSE (eq.isBandEnabled (band));
    EXPECT_EQ (eq.getAppliedGain()[band], 0.0f);
    EXPECT_FALSE (eq.isActive());
    EXPECT_GT (eq.getCurrentCut()[band], 0.0f) << "the cut itself keeps falling; only the band is switched out";

    // From here on the samples must come out bit for bit, in stereo and in mono.
    const auto input = noise (2, 48000, 2);
    juce::AudioBuffer<float> stereo;
    stereo.makeCopyOf (input);
    processInHops (eq, stereo, hop48k);
    EXPECT_TRUE (bitIdentical (stereo, input)) << "first difference at " << firstDifference (stereo, input, 0);
    juce::AudioBuffer<float> mono;
    mono.makeCopyOf (input);
    processInHops (eq, mono, hop48k, 1);
    EXPECT_TRUE (bitIdentical (mono, input));
    EXPECT_FALSE (eq.isActive());
}

TEST (CutEqualiserThresholds, CutBetweenTheActiveAndRecomputeThresholdsActivatesButLeavesSamplesUntouched)
{
    constexpr int band = 4;
    CutEqualiser eq;
    designed (eq, rate48k, hop48k);

    // One update from 0 gives target x (1 - riseCoef); aim at 0.03 dB.
    eq.cutTarget[band] = 0.03f / (1.0f - eq.getRiseCoef());
    eq.update();
    const float cut = eq.getCurrentCut()[band];
    ASSERT_GT (cut, CutEqualiser::activeThresholdDb);
    ASSERT_LT (cut, CutEqualiser::recomputeThresholdDb);

    EXPECT_TRUE (eq.isActive());
    EXPECT_FALSE (eq.isBandEnabled (band)) << "a 0.03 dB move from identity must not recompute";
    EXPECT_EQ (eq.getAppliedGain()[band], 0.0f);
    EXPECT_EQ (eq.getRecomputeCount(), 0);

    // The active equaliser runs its bands, but a disabled band must not touch the samples.
    const auto input = noise (2, 4096, 3);
    for (int channels : { 2, 1 })
    {
        juce::AudioBuffer<float> buffer;
        buffer.makeCopyOf (input);
        eq.process (buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples());
        EXPECT_TRUE (bitIdentical (buffer, input)) << channels << " channels";
    }

    // The next hop takes the cut past 0.05 dB from identity: now the band is switched in and
    // the samples change.
    eq.update();
    EXPECT_GT (eq.getCurrentCut()[band], CutEqualiser::recomputeThresholdDb);
    EXPECT_TRUE (eq.isBandEnabled (band));
    EXPECT_EQ (eq.getRecomputeCount(), 1);
    juce::AudioBuffer<float> buffer;
    buffer.makeCopyOf (input);
    eq.process (buffer.getArrayOfWritePointers(), 2, buffer.getNumSamples());
    EXPECT_FALSE (bitIdentical (buffer, input));
}

//==============================================================================
// Switching in mid-signal

struct SwitchCase
{
    const char* name;
    int band;
    double sineHz;
    float cutDb;
    int otherBand; // cut all along, so the equaliser is already in when `band` joins; -1 for none
    int span;      // samples per process call; update() still runs once per 16-sample hop
    int channels;

    friend void PrintTo (const SwitchCase& c, std::ostream* os) { *os << c.name; }
};

namespace
{
    double largestStep (const float* x, int from, int to)
    {
        double largest = 0.0;
        for (int i = std::max (from, 1); i < to; ++i)
            largest = std::max (largest, std::abs ((double) x[i] - (double) x[i - 1]));
        return largest;
    }

    /** The largest second difference: a click is a corner in the waveform, which a smooth
        sine of a low frequency never has. */
    double largestCorner (const float* x, int from, int to)
    {
        double largest = 0.0;
        for (int i = std::max (from, 2); i < to; ++i)
            largest = std::max (largest, std::abs ((double) x[i] - 2.0 * (double) x[i - 1] + (double) x[i - 2]));
        return largest;
    }

    /** The signal through an equaliser in spans of c.span samples with update() at every hop
        boundary, as the engine does; the cut in c.band is asked for at the end of hop
        switchHop, so the first span after that hop is the first one it acts on. Processing
        starts at sample `start`, before which the signal is returned as it was. */
    juce::AudioBuffer<float> throughSwitch (const juce::AudioBuffer<float>& input, const SwitchCase& c, int switchHop,
                                            int start = 0)
    {
        CutEqualiser eq;
        designed (eq, rate48k, hop48k);
        if (c.otherBand >= 0)
            eq.cutTarget[(size_t) c.otherBand] = c.cutDb;
        if (start > 0)
        {
            // Switched on from cleared states at `start`: a fresh equaliser that has seen none
            // of the signal before.
            eq.cutTarget[(size_t) c.band] = c.cutDb;
            eq.update();
        }

        juce::AudioBuffer<float> out;
        out.makeCopyOf (input);
        const int length = out.getNumSamples();
        int hop = start / hop48k, hopCounter = 0;
        for (int pos = start; pos < length;)
        {
            const int span = std::min ({ c.span, hop48k - hopCounter, length - pos });
            auto piece = sliceOf (out, pos, span);
            eq.process (piece.getArrayOfWritePointers(), c.channels, span);
            pos += span;
            hopCounter += span;
            if (hopCounter == hop48k)
            {
                if (hop == switchHop)
                    eq.cutTarget[(size_t) c.band] = c.cutDb;
                eq.update();
                hopCounter = 0;
                ++hop;
            }
        }
        return out;
    }
} // namespace

class CutEqualiserSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P (CutEqualiserSwitchTest, SwitchingInMidSineAddsNoStep)
{
    const auto& c = GetParam();
    const int length = (int) (0.2 * rate48k);
    juce::AudioBuffer<float> sine (c.channels, length);
    for (int i = 0; i < length; ++i)
    {
        const double phase = 2.0 * pi * c.sineHz * i / rate48k;
        sine.setSample (0, i, 0.8f * (float) std::sin (phase));
        if (c.channels > 1)
            sine.setSample (1, i, 0.6f * (float) std::cos (phase));
    }

    // What the sine looks like without the switch (with the other band's cut, if any, settled
    // well before the switches below).
    const auto steady = throughSwitch (sine, c, -1);
    const int firstSwitchHop = 200;
    const int lastSwitchHop = firstSwitchHop + (int) std::ceil (2.0 * rate48k / c.sineHz / hop48k);
    const int settled = (firstSwitchHop - 4) * hop48k;

    for (int ch = 0; ch < c.channels; ++ch)
    {
        SCOPED_TRACE (testing::Message() << "channel " << ch);
        const double sineStep = largestStep (steady.getReadPointer (ch), settled, length);
        const double sineCorner = largestCorner (steady.getReadPointer (ch), settled, length);

        // Every hop across two periods of the sine, so the switch lands at every phase.
        double warmStep = 0.0, warmCorner = 0.0, coldCorner = 0.0;
        for (int switchHop = firstSwitchHop; switchHop <= lastSwitchHop; ++switchHop)
        {
            const int switchSample = (switchHop + 1) * hop48k;
            const int from = switchSample - 4 * hop48k;
            const int to = std::min (length, switchSample + (int) (0.05 * rate48k));

            const auto warm = throughSwitch (sine, c, switchHop);
            warmStep = std::max (warmStep, largestStep (warm.getReadPointer (ch), from, to));
            warmCorner = std::max (warmCorner, largestCorner (warm.getReadPointer (ch), from, to));

            if (c.otherBand < 0)
            {
                const auto cold = throughSwitch (sine, c, -1, switchSample);
                coldCorner = std::max (coldCorner, largestCorner (cold.getReadPointer (ch), from, to));
            }
        }

        // A cut can only lower the sine, and a band switched in continues from the samples it
        // has passed. The allowances cover the small settling of a filter onto the sine while
        // its cut rises hop by hop; measured, a correct switch stays within 1.06 x the sine's
        // step and 2 x its corner.
        EXPECT_LE (warmStep, 1.1 * sineStep) << "sine step " << sineStep;
        EXPECT_LE (warmCorner, 2.5 * sineCorner) << "sine corner " << sineCorner;

        // Without that the filters see a jump from silence to the sine and ring: at least five
        // times the sine's corner in every case below. (Cleared states can only be set up for
        // an equaliser switched in as a whole, so the rows with another band already cut skip
        // this.)
        if (c.otherBand < 0)
        {
            EXPECT_GT (coldCorner, 4.0 * sineCorner) << "sine corner " << sineCorner;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    CutEqualiserBands, CutEqualiserSwitchTest,
    ::testing::Values (SwitchCase { "LowSineHighBand", 9, 220.0, 18.0f, -1, 16, 2 },
                       SwitchCase { "LowSineMidBand", 7, 220.0, 18.0f, -1, 16, 2 },
                       SwitchCase { "DeepSineLowMidBand", 5, 100.0, 18.0f, -1, 16, 2 },
                       SwitchCase { "MidSineTopBand", 11, 1000.0, 24.0f, -1, 16, 2 },
                       SwitchCase { "Mono", 9, 220.0, 18.0f, -1, 16, 1 },
                       SwitchCase { "OneSampleSpans", 9, 220.0, 18.0f, -1, 1, 2 },
                       SwitchCase { "OneSampleSpansMono", 9, 220.0, 18.0f, -1, 1, 1 },
                       SwitchCase { "UnevenSpans", 9, 220.0, 18.0f, -1, 7, 2 },
                       // The equaliser is already in; the new band starts from what it tracked.
                       SwitchCase { "JoiningLowerBandCut", 9, 220.0, 18.0f, 2, 16, 2 },
                       SwitchCase { "JoiningHigherBandCut", 7, 220.0, 18.0f, 11, 16, 2 },
                       SwitchCase { "JoiningMono", 9, 220.0, 18.0f, 2, 16, 1 },
                       SwitchCase { "JoiningOneSampleSpans", 9, 220.0, 18.0f, 2, 1, 2 },
                       SwitchCase { "JoiningOneSampleSpansMono", 9, 220.0, 18.0f, 2, 1, 1 }),
    CaseName {});

TEST (CutEqualiserSwitch, SwitchingInFromOffEqualsJoiningARunningChainBitForBit)
{
    // Switching the whole equaliser in must start every filter exactly where a band that was
    // switched out inside a running equaliser would have been: following its input. The
    // running one is kept in by a second band held between the two thresholds (active, yet
    // never switched in), so it processes without touching the samples until the cut arrives.
    constexpr int band = 8, holdingBand = 1;
    const int length = (int) (0.3 * rate48k);
    const auto input = noise (2, length, 4711);

    for (const int channels : { 2, 1 })
        for (const int span : { 16, 1, 5 })
        {
            SCOPED_TRACE (testing::Message() << channels << " channels, spans of " << span);
            CutEqualiser fromOff, running;
            designed (fromOff, rate48k, hop48k);
            designed (running, rate48k, hop48k);
            running.cutTarget[holdingBand] = 0.04f;

            juce::AudioBuffer<float> a, b;
            a.makeCopyOf (input);
            b.makeCopyOf (input);
            int hop = 0, hopCounter = 0;
            for (int pos = 0; pos < length;)
            {
                const int n = std::min ({ span, hop48k - hopCounter, length - pos });
                auto pa = sliceOf (a, pos, n);
                auto pb = sliceOf (b, pos, n);
                fromOff.process (pa.getArrayOfWritePointers(), channels, n);
                running.process (pb.getArrayOfWritePointers(), channels, n);
                pos += n;
                hopCounter += n;
                if (hopCounter == hop48k)
                {
                    hopCounter = 0;
                    if (++hop == 500)
                        fromOff.cutTarget[band] = running.cutTarget[band] = 15.0f;
                    fromOff.update();
                    running.update();
                    if (hop > 100)
                    {
                        ASSERT_TRUE (running.isActive());
                        ASSERT_FALSE (running.isBandEnabled (holdingBand));
                        ASSERT_EQ (fromOff.isActive(), hop >= 500);
                    }
                }
            }

            ASSERT_FALSE (bitIdentical (a, input)) << "the cut must have acted";
            EXPECT_TRUE (bitIdentical (a, b)) << "first difference in channel 0 at " << firstDifference (a, b, 0);
        }
}

//==============================================================================
// Stereo against mono

struct SpanSchedule
{
    const char* name;
    std::vector<int> spans; // drawn at random for each call
    bool splitAtHops;       // end every span on a hop boundary, as the engine does

    friend void PrintTo (const SpanSchedule& c, std::ostream* os) { *os << c.name; }
};

class CutEqualiserStereoTest : public ::testing::TestWithParam<SpanSchedule> {};

TEST_P (CutEqualiserStereoTest, StereoEqualsTwoMonoRunsBitForBitAtEveryVectorLevel)
{
    const auto& schedule = GetParam();
    for (const auto level : allSimdLevels)
    {
        if (! runsOnThisProcessor (level))
            continue;
        SCOPED_TRACE (nameOf (level));
        const int length = (int) (3.6 * rate48k);
        const auto input = noise (2, length, 20240611);
        juce::AudioBuffer<float> stereo, left (1, length), right (1, length);
        stereo.makeCopyOf (input);
        left.copyFrom (0, 0, input, 0, 0, length);
        right.copyFrom (0, 0, input, 1, 0, length);

        CutEqualiser eqStereo, eqLeft, eqRight;
        for (auto* eq : { &eqStereo, &eqLeft, &eqRight })
            designed (*eq, rate48k, hop48k);
        eqStereo.setSimdLevel (level);

        // The cuts, hop by hop: changing in every band for the first second; then nothing, so the
        // equaliser releases (about 0.8 s from 18 dB) and switches out; then the even bands bring
        // it back from a warm start while the odd bands stay switched out, following the signal
        // inside the running chain, until they join half a second later.
        juce::Random random (77);
        EqArray targets {};
        const auto targetsAfter = [&] (int hop)
        {
            const bool silent = hop >= 3000 && hop < 6600;
            if (silent)
                targets.fill (0.0f);
            else if (hop % 150 == 0)
                for (size_t k = 0; k < targets.size(); ++k)
                {
                    const bool waiting = hop >= 6600 && hop < 8100 && k % 2 == 1;
                    targets[k] = waiting || random.nextInt (4) == 0 ? 0.0f : 18.0f * random.nextFloat();
                }
            return targets;
        };

        int hopCounter = 0, hops = 0, activeHops = 0, inactiveHops = 0, joinedWhileActive = 0;
        for (int pos = 0; pos < length;)
        {
            const int wanted = schedule.spans[(size_t) random.nextInt ((int) schedule.spans.size())];
            const int span = std::min ({ wanted, schedule.splitAtHops ? hop48k - hopCounter : wanted, length - pos });

            float* s[2] = { stereo.getWritePointer (0, pos), stereo.getWritePointer (1, pos) };
            float* l[1] = { left.getWritePointer (0, pos) };
            float* r[1] = { right.getWritePointer (0, pos) };
            eqStereo.process (s, 2, span);
            eqLeft.process (l, 1, span);
            eqRight.process (r, 1, span);

            pos += span;
            for (hopCounter += span; hopCounter >= hop48k; hopCounter -= hop48k)
            {
                const auto t = targetsAfter (hops++);
                const bool wasActive = eqStereo.isActive();
                std::array<bool, numEqBands> wasEnabled {};
                for (int k = 0; k < numEqBands; ++k)
                    wasEnabled[(size_t) k] = eqStereo.isBandEnabled (k);
                for (auto* eq : { &eqStereo, &eqLeft, &eqRight })
                {
                    eq->cutTarget = t;
                    eq->update();
                }
                (eqStereo.isActive() ? activeHops : inactiveHops)++;
                for (int k = 0; k < numEqBands; ++k)
                    joinedWhileActive += wasActive && ! wasEnabled[(size_t) k] && eqStereo.isBandEnabled (k) ? 1 : 0;
            }
        }

        ASSERT_GT (activeHops, 3000);
        ASSERT_GT (inactiveHops, 300) << "the run must include a stretch with the equaliser switched out";
        ASSERT_GT (joinedWhileActive, 6) << "bands must join a running chain";
        ASSERT_FALSE (bitIdentical (stereo, input)) << "the cuts must have changed the signal";

        juce::AudioBuffer<float> stereoLeft (1, length), stereoRight (1, length);
        stereoLeft.copyFrom (0, 0, stereo, 0, 0, length);
        stereoRight.copyFrom (0, 0, stereo, 1, 0, length);
        EXPECT_TRUE (bitIdentical (stereoLeft, left)) << "first difference at " << firstDifference (stereoLeft, left, 0);
        EXPECT_TRUE (bitIdentical (stereoRight, right)) << "first difference at " << firstDifference (stereoRight, right, 0);
    }
}

INSTANTIATE_TEST_SUITE_P (
    CutEqualiserSpans, CutEqualiserStereoTest,
    ::testing::Values (
        // Spans of every length from one sample to a hop, split at hop boundaries.
        SpanSchedule { "WithinHops", { 1, 1, 1, 2, 3, 5, 7, 15, 16 }, true },
        // Host-sized spans across hop boundaries, around and beyond 256 samples.
        SpanSchedule { "AcrossHops", { 1, 2, 17, 64, 255, 256, 257, 700 }, false }),
    CaseName {});

//==============================================================================
// Many spans at once

TEST (CutEqualiserSpans, ManySpansAtOnceEqualTheSpansOneByOneAtEveryLevel)
{
    // The engine hands the equaliser stretches of many spans with each hop's targets; where the
    // filters stay the same it runs them as one (a systolic array on AVX-512). Against the plain
    // span-by-span order at the scalar level: cuts moving every hop and then settling, the
    // equaliser switching out and back in with some bands waiting, and bursts of huge samples
    // that overflow the filters in the middle of a run.
    const int length = (int) (3.0 * rate48k);
    auto input = noise (2, length, 20261217);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const int at = i % 48000;
            if (at >= 30000 && at < 30064)
                input.setSample (c, i, (i / 32) % 2 == 0 ? 3.0e38f : -3.0e38f);
            else if (at >= 40000 && at < 40010)
                input.setSample (c, i, (i & 1) != 0 ? FLT_MAX : -FLT_MAX);
        }

    juce::Random random (5);
    EqArray targets {};
    std::vector<EqArray> targetsOfHop;
    for (int hop = 0; hop * hop48k < length; ++hop)
    {
        const bool moving = hop < 400 || (hop >= 5000 && hop < 5300);
        const bool silent = hop >= 2500 && hop < 4000;
        if (silent)
            targets.fill (0.0f);
        else if (moving || hop % 600 == 0)
            for (size_t k = 0; k < targets.size(); ++k)
            {
                const bool waiting = hop >= 4000 && hop < 4600 && k % 2 == 1;
                targets[k] = waiting || random.nextInt (5) == 0 ? 0.0f : 18.0f * random.nextFloat();
            }
        targetsOfHop.push_back (targets);
    }

    // The reference: span by span, update after each hop.
    juce::AudioBuffer<float> reference;
    reference.makeCopyOf (input);
    std::vector<bool> referenceActive;
    {
        CutEqualiser eq;
        designed (eq, rate48k, hop48k);
        eq.setSimdLevel (SimdLevel::scalar);
        for (int pos = 0, hop = 0; pos < length; pos += hop48k)
        {
            const int span = std::min (hop48k, length - pos);
            float* s[] { reference.getWritePointer (0, pos), reference.getWritePointer (1, pos) };
            eq.process (s, 2, span);
            if (span == hop48k)
            {
                eq.cutTarget = targetsOfHop[(size_t) hop++];
                eq.update();
            }
            referenceActive.push_back (eq.isActive());
        }
    }
    ASSERT_FALSE (bitIdentical (reference, input));

    for (const auto level : allSimdLevels)
    {
        if (! runsOnThisProcessor (level))
            continue;
        SCOPED_TRACE (nameOf (level));
        juce::AudioBuffer<float> output;
        output.makeCopyOf (input);
        CutEqualiser eq;
        designed (eq, rate48k, hop48k);
        eq.setSimdLevel (level);

        // Stretches of 1 to 32 hops, as the engine's passes cut its blocks.
        std::vector<bool> active;
        int hop = 0;
        for (int pos = 0; pos < length;)
        {
            constexpr int most = detail::longestSystolicRun / hop48k;
            const int hopsInStretch = std::min (1 + random.nextInt (most), (length - pos + hop48k - 1) / hop48k);
            int hopCounter = 0; // every stretch starts on a hop
            const auto schedule = StretchSchedule::plan (hopCounter, hop48k, std::min (hopsInStretch * hop48k, length - pos));
            ASSERT_EQ (schedule.numSpans, hopsInStretch);
            bool activeAfter[StretchSchedule::maxSpans] {};
            EqArray stretchTargets[StretchSchedule::maxSpans];
            for (int j = 0; j < schedule.numHops; ++j)
                stretchTargets[j] = targetsOfHop[(size_t) hop++];
            eq.processStretch (output.getWritePointer (0, pos), output.getWritePointer (1, pos), schedule, stretchTargets, activeAfter);
            active.insert (active.end(), activeAfter, activeAfter + hopsInStretch);
            const auto& last = schedule.spans[(size_t) schedule.numSpans - 1];
            pos += last.offset + last.length;
        }

        EXPECT_TRUE (bitIdentical (output, reference)) << "first difference in the left channel at " << firstDifference (output, reference, 0)
                                                       << ", in the right at " << firstDifference (output, reference, 1);
        EXPECT_EQ (active, referenceActive);
        if (level == SimdLevel::avx512)
        {
            EXPECT_GT (eq.getSystolicRunCount(), 100) << "settled cuts must run as long stretches";
            EXPECT_GT (eq.getSystolicFallbackCount(), 0) << "the huge bursts must overflow some run";
        }
        else
        {
            EXPECT_EQ (eq.getSystolicRunCount(), 0);
        }
    }
}

//==============================================================================
// Overflow

namespace
{
    enum class Huge
    {
        alternating,  // +3e38, -3e38, ...
        largestFloat, // +FLT_MAX, -FLT_MAX, ...
        square64      // 32 samples of +3e38, 32 of -3e38: each edge rings past the float range
    };

    float hugeSample (Huge kind, int i)
    {
        switch (kind)
        {
            case Huge::alternating: return (i & 1) ? -3.0e38f : 3.0e38f;
            case Huge::largestFloat: return (i & 1) ? -FLT_MAX : FLT_MAX;
            case Huge::square64: return ((i / 32) & 1) ? -3.0e38f : 3.0e38f;
        }
        return 0.0f;
    }

    /** Huge input through an equaliser with the given cuts, then ordinary noise, compared with
        an equaliser that only ever saw the noise. Returns the number of non-finite samples
        during the huge part; expectations on the rest are made here. */
    int hugeThenNormal (const EqArray& cuts, Huge kind, int channels, SimdLevel level)
    {
        CutEqualiser eq, reference;
        for (auto* e : { &eq, &reference })
        {
            designed (*e, rate48k, hop48k);
            e->cutTarget = cuts;
            settleCuts (*e, rate48k, hop48k);
        }
        eq.setSimdLevel (level);

        juce::AudioBuffer<float> huge (channels, 8192);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < huge.getNumSamples(); ++i)
                huge.setSample (c, i, (c == 0 ? 1.0f : -1.0f) * hugeSample (kind, i));

        // Each channel alone through an equaliser of its own: the recovery acts per channel,
        // so a stereo run must give exactly the same samples.
        std::array<CutEqualiser, 2> single;
        for (auto& e : single)
        {
            designed (e, rate48k, hop48k);
            e.cutTarget = cuts;
            settleCuts (e, rate48k, hop48k);
        }

        // Spans of a hop and of a whole buffer: the overflow check runs once per span.
        int nonFinite = 0;
        for (const int span : { hop48k, 4096 })
        {
            juce::AudioBuffer<float> b, alone;
            b.makeCopyOf (huge);
            alone.makeCopyOf (huge);
            for (int pos = 0; pos < b.getNumSamples(); pos += span)
            {
                auto piece = sliceOf (b, pos, span);
                eq.process (piece.getArrayOfWritePointers(), channels, span);
                eq.update();
                for (int c = 0; c < channels; ++c)
                {
                    float* ch[1] = { alone.getWritePointer (c, pos) };
                    single[(size_t) c].process (ch, 1, span);
                    single[(size_t) c].update();
                }
            }
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    nonFinite += std::isfinite (b.getSample (c, i)) ? 0 : 1;
            EXPECT_TRUE (bitIdentical (b, alone)) << "spans of " << span << ": first difference in channel 0 at "
                                                  << firstDifference (b, alone, 0);
        }

        // Ordinary noise afterwards: finite from the first sample, and once the filters have
        // rung out the same as if nothing had happened. A state near 3e38 takes about 100 time
        // constants to fall below 1e-5; the slowest, band 0 at 24 dB, has one of 23 ms.
        const int length = 4 * (int) rate48k;
        const auto input = noise (channels, length, 5);
        juce::AudioBuffer<float> after, clean;
        after.makeCopyOf (input);
        clean.makeCopyOf (input);
        processInHops (eq, after, hop48k);
        processInHops (reference, clean, hop48k);

        EXPECT_TRUE (allFinite (after, channels));
        double largestDifference = 0.0;
        for (int c = 0; c < channels; ++c)
            for (int i = length - length / 8; i < length; ++i)
                largestDifference = std::max (largestDifference, (double) std::abs (after.getSample (c, i) - clean.getSample (c, i)));
        // Both runs are the same stable filters on the same input; after 3.5 s only rounding
        // of the decayed start-up differences can remain.
        EXPECT_LT (largestDifference, 1.0e-5);
        return nonFinite;
    }

    EqArray allBands (float db)
    {
        EqArray cuts {};
        cuts.fill (db);
        return cuts;
    }

    EqArray bands (std::initializer_list<int> which, float db)
    {
        EqArray cuts {};
        for (const int k : which)
            cuts[(size_t) k] = db;
        return cuts;
    }
} // namespace

struct OverflowCase
{
    const char* name;
    EqArray cuts;
    Huge kind;
    int channels;

    friend void PrintTo (const OverflowCase& c, std::ostream* os) { *os << c.name; }
};

class CutEqualiserOverflowTest : public ::testing::TestWithParam<OverflowCase> {};

TEST_P (CutEqualiserOverflowTest, HugeInputGivesOnlyFiniteSamplesAndProcessingRecovers)
{
    const auto& c = GetParam();
    for (const auto level : allSimdLevels)
        if (runsOnThisProcessor (level))
        {
            SCOPED_TRACE (nameOf (level));
            EXPECT_EQ (hugeThenNormal (c.cuts, c.kind, c.channels, level), 0);
        }
}

INSTANTIATE_TEST_SUITE_P (
    CutEqualiserOverflow, CutEqualiserOverflowTest,
    ::testing::Values (
        OverflowCase { "AlternatingAllBandsDeepStereo", allBands (24.0f), Huge::alternating, 2 },
        OverflowCase { "AlternatingAllBandsDeepMono", allBands (24.0f), Huge::alternating, 1 },
        OverflowCase { "LargestFloatAllBandsDeepStereo", allBands (24.0f), Huge::largestFloat, 2 },
        // Every edge rings past the float range somewhere along the chain.
        OverflowCase { "SquareAllBandsDeepStereo", allBands (24.0f), Huge::square64, 2 },
        OverflowCase { "SquareAllBandsDeepMono", allBands (24.0f), Huge::square64, 1 },
        // A band can exceed the float range in the middle of a span (finite in double,
        // infinite once rounded to float) while its state is back in range at the end of the
        // span, so its own recovery never fires. A later cut band would trip over the infinity;
        // these have none after the one that overshoots.
        OverflowCase { "SquareOnlyBand0Stereo", bands ({ 0 }, 24.0f), Huge::square64, 2 },
        OverflowCase { "SquareOnlyBand0Mono", bands ({ 0 }, 24.0f), Huge::square64, 1 },
        OverflowCase { "SquareBands0And5Stereo", bands ({ 0, 5 }, 24.0f), Huge::square64, 2 },
        OverflowCase { "SquareBands0And11Mono", bands ({ 0, 11 }, 24.0f), Huge::square64, 1 }),
    CaseName {});

//==============================================================================
// Channels

class CutEqualiserChannelsTest : public ::testing::TestWithParam<int> {};

TEST_P (CutEqualiserChannelsTest, OnlyTheFirstTwoChannelsAreProcessed)
{
    const int channels = GetParam();
    const auto input = noise (channels, 4000, 9);

    CutEqualiser eq, reference;
    for (auto* e : { &eq, &reference })
    {
        designed (*e, rate48k, hop48k);
        e->cutTarget = bands ({ 2, 5, 9 }, 12.0f);
        settleCuts (*e, rate48k, hop48k);
    }

    juce::AudioBuffer<float> many;
    many.makeCopyOf (input);
    processInHops (eq, many, hop48k);

    // The first two channels come out exactly as from a stereo run, the rest untouched.
    juce::AudioBuffer<float> two (2, input.getNumSamples());
    for (int c = 0; c < 2; ++c)
        two.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    processInHops (reference, two, hop48k);

    for (int c = 0; c < channels; ++c)
    {
        const bool same = std::memcmp (many.getReadPointer (c), (c < 2 ? two : input).getReadPointer (c),
                                       sizeof (float) * (size_t) input.getNumSamples()) == 0;
        EXPECT_TRUE (same) << "channel " << c;
        if (c < 2)
        {
            EXPECT_NE (std::memcmp (many.getReadPointer (c), input.getReadPointer (c), sizeof (float) * 4000), 0)
                << "channel " << c << " must have been cut";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (CutEqualiserLayouts, CutEqualiserChannelsTest, ::testing::Values (3, 4),
                          [] (const ::testing::TestParamInfo<int>& layout) { return std::to_string (layout.param) + "Channels"; });

TEST (CutEqualiserChannels, MonoTouchesOnlyTheFirstChannel)
{
    const auto input = noise (2, 4000, 10);
    CutEqualiser eq, reference;
    for (auto* e : { &eq, &reference })
    {
        designed (*e, rate48k, hop48k);
        e->cutTarget = bands ({ 3, 8 }, 12.0f);
        settleCuts (*e, rate48k, hop48k);
    }

    // Handed two channels but told there is one: the second must stay as it was.
    juce::AudioBuffer<float> buffer;
    buffer.makeCopyOf (input);
    processInHops (eq, buffer, hop48k, 1);
    EXPECT_EQ (std::memcmp (buffer.getReadPointer (1), input.getReadPointer (1), sizeof (float) * 4000), 0);
    EXPECT_NE (std::memcmp (buffer.getReadPointer (0), input.getReadPointer (0), sizeof (float) * 4000), 0);

    // With only one channel pointer, the result in it is the same.
    std::vector<float> alone (input.getReadPointer (0), input.getReadPointer (0) + 4000);
    for (int pos = 0; pos < 4000; pos += hop48k)
    {
        float* ch[1] = { alone.data() + pos };
        reference.process (ch, 1, hop48k);
        reference.update();
    }
    EXPECT_EQ (std::memcmp (alone.data(), buffer.getReadPointer (0), sizeof (float) * 4000), 0);
}

//==============================================================================
// Real-time safety

TEST (CutEqualiserRealtime, UpdateAndProcessNeitherAllocateNorLock)
{
    CutEqualiser eq;
    designed (eq, rate48k, hop48k);
    auto stereo = noise (2, 48000, 11);
    auto mono = noise (1, 48000, 12);
    juce::AudioBuffer<float> huge (2, 512);
    for (int i = 0; i < 512; ++i)
        for (int c = 0; c < 2; ++c)
            huge.setSample (c, i, hugeSample (Huge::square64, i));

    const auto v = runGuarded ([&]
    {
        // Rise, steady cuts, release to inactive, mono, and the overflow recovery.
        for (int pos = 0; pos + hop48k <= 48000; pos += hop48k)
        {
            const int hop = pos / hop48k;
            for (int k = 0; k < numEqBands; ++k)
                eq.cutTarget[(size_t) k] = hop < 1500 ? (float) (k % 4) * 6.0f : 0.0f;
            float* s[2] = { stereo.getWritePointer (0, pos), stereo.getWritePointer (1, pos) };
            float* m[1] = { mono.getWritePointer (0, pos) };
            eq.process (s, 2, hop48k);
            eq.process (m, 1, hop48k);
            eq.update();
            if (hop == 700)
                eq.process (huge.getArrayOfWritePointers(), 2, 512);
        }
    });
    EXPECT_FALSE (v.any()) << v.describe();
}
