// The 24-band filter bank, band amplitudes, normalised spectrum and onset detector.

#include "engine/SimdLevel.h"
#include "engine/BandAnalysis.h"
#include "engine/BandFilterBank.h"
#include "engine/EngineKernels.h"
#include "engine/OnsetDetector.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

using namespace tavrel;

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Calls f once for each index in ascending order, so a callback that draws from a random
    // generator gives the same signal on each run.
    std::vector<float> generate (int length, const std::function<float (int)>& f)
    {
        std::vector<float> v ((size_t) length);
        for (int i = 0; i < length; ++i)
            v[(size_t) i] = f (i);
        return v;
    }

    // The phase is computed afresh from the sample index in double precision, so no rounding error
    // builds up over long signals. The first sample is zero.
    std::vector<float> sine (double hz, double rate, float amplitude, int length)
    {
        return generate (length, [=] (int i) { return amplitude * (float) std::sin (2.0 * pi * hz * i / rate); });
    }

    // nextFloat lies in [0, 1), so the samples lie between -amplitude and just under +amplitude.
    // Calls with the same seed and length give identical signals; use different seeds where two
    // channels must differ.
    std::vector<float> noise (int length, juce::int64 seed, float amplitude = 0.5f)
    {
        juce::Random random (seed);
        return generate (length, [&] (int) { return amplitude * (random.nextFloat() * 2.0f - 1.0f); });
    }

    // Silence, then a short burst, then silence: a percussive transient.
    std::vector<float> transients (int length, double rate)
    {
        juce::Random random (11);
        return generate (length, [&] (int i) {
            // At 48 kHz a beat is 6000 samples, or 125 ms: four samples at 0.9, then noise that
            // decays with a time constant of 480 samples (10 ms). The fixed seed makes repeated
            // calls return the same signal.
            const int inBeat = i % (int) (rate / 8.0);
            const float env = std::exp (-(float) inBeat / (float) (rate * 0.01));
            return inBeat < 4 ? 0.9f : env * (random.nextFloat() - 0.5f);
        });
    }

    std::vector<SimdLevel> levelsThisMachineRuns()
    {
        std::vector<SimdLevel> levels;
        for (const auto level : allSimdLevels)
            if (runsOnThisProcessor (level))
                levels.push_back (level);
        return levels;
    }

    // Compares the bytes of the power and of y1 and y2, so even 0.0 against -0.0 counts as a
    // difference, which == would miss. x1 and x2 are compared by value. Coefficients are left out,
    // so both banks must have been designed for the same rate.
    bool sameBits (const BandFilterBank& a, const BandFilterBank& b)
    {
        return std::memcmp (a.power, b.power, sizeof (a.power)) == 0 && std::memcmp (a.y1, b.y1, sizeof (a.y1)) == 0
            && std::memcmp (a.y2, b.y2, sizeof (a.y2)) == 0 && a.x1 == b.x1 && a.x2 == b.x2;
    }

    BandArray amplitudesOfMono (const std::vector<float>& x, double rate)
    {
        BandFilterBank bank;
        bank.design (rate);
        kernelsFor (fastestSimdLevel()).monoBank (bank, x.data(), (int) x.size());
        return bandAmplitudes (bank, nullptr);
    }
} // namespace

//==============================================================================
TEST (BandFilterBank, EveryVectorLevelGivesTheScalarBitsOnEverySignal)
{
    constexpr double rate = 48000.0;
    constexpr int length = 48000;

    struct Case
    {
        const char* name;
        std::vector<float> left, right;
    };
    const Case cases[] {
        { "noise", noise (length, 1), noise (length, 2) },
        { "sines", sine (1000.0, rate, 0.3f, length), sine (61.0, rate, 0.8f, length) },
        { "transients", transients (length, rate), transients (length, rate) },
        { "full scale and silence", generate (length, [] (int i) { return (i / 100) % 2 ? 1.0f : -1.0f; }),
          std::vector<float> ((size_t) length, 0.0f) },
    };

    for (const auto& c : cases)
    {
        BandFilterBank refL, refR;
        refL.design (rate);
        refR.design (rate);
        kernelsFor (SimdLevel::scalar).stereoBanks (refL, refR, c.left.data(), c.right.data(), length);

        for (const auto level : levelsThisMachineRuns())
        {
            SCOPED_TRACE (std::string (c.name) + ", level " + nameOf (level));
            BandFilterBank l, r;
            l.design (rate);
            r.design (rate);

            // Odd chunk sizes: the paths must also agree however the samples are delivered.
            for (int start = 0; start < length; start += 333)
            {
                const int n = std::min (333, length - start);
                kernelsFor (level).stereoBanks (l, r, c.left.data() + start, c.right.data() + start, n);
            }
            EXPECT_TRUE (sameBits (l, refL));
            EXPECT_TRUE (sameBits (r, refR));
        }

        for (const auto level : levelsThisMachineRuns())
        {
            BandFilterBank mono;
            mono.design (rate);
            kernelsFor (level).monoBank (mono, c.left.data(), length);
            EXPECT_TRUE (sameBits (mono, refL)) << c.name << ", level " << nameOf (level) << ": the mono update must match too";
        }
    }
}

TEST (BandFilterBank, DesignMatchesTheCookbookBandPassAtEveryCentre)
{
    BandFilterBank bank;
    bank.design (48000.0);

    for (int k = 0; k < numBands; ++k)
    {
        const double w0 = 2.0 * pi * bandCentresHz[(size_t) k] / 48000.0;
        // The cookbook has alpha = sin(w0) / (2Q), so the divisor 8 means Q = 4. The expected
        // coefficients below are already divided by a0 = 1 + alpha.
        const double alpha = std::sin (w0) / 8.0;
        EXPECT_DOUBLE_EQ (bank.b0[k], alpha / (1.0 + alpha)) << k;
        EXPECT_DOUBLE_EQ (bank.a1[k], -2.0 * std::cos (w0) / (1.0 + alpha)) << k;
        EXPECT_DOUBLE_EQ (bank.a2[k], (1.0 - alpha) / (1.0 + alpha)) << k;

        // Constant 0 dB peak: unit gain at the centre frequency.
        const std::complex<double> z = std::polar (1.0, -w0);
        // z holds the one-sample delay at the centre frequency, that is e^(-j w0). The numerator
        // needs only b0, because this band-pass has b1 = 0 and b2 = -b0.
        const auto h = bank.b0[k] * (1.0 - z * z) / (1.0 + bank.a1[k] * z + bank.a2[k] * z * z);
        EXPECT_NEAR (std::abs (h), 1.0, 1e-9) << k;
    }
}

// Each case lists the bands expected to move for its rate. At 22050 Hz they go to 0.99 * 11025 =
// 10914.75 Hz; at 44100 Hz the list is empty, so every centre must stay where the table puts it.
TEST (BandFilterBank, CentresAtOrAboveNyquistMoveJustBelowIt)
{
    struct Case
    {
        double rate;
        std::vector<int> moved;
    };
    const Case cases[] { { 22050.0, { 22, 23 } }, { 32000.0, { 23 } }, { 44100.0, {} }, { 8000.0, { 18, 19, 20, 21, 22, 23 } } };

    for (const auto& c : cases)
    {
        BandFilterBank bank;
        bank.design (c.rate);
        const double moved = 0.99 * c.rate / 2.0;
        for (int k = 0; k < numBands; ++k)
        {
            const bool shouldMove = std::find (c.moved.begin(), c.moved.end(), k) != c.moved.end();
            const double f = shouldMove ? moved : (double) bandCentresHz[(size_t) k];
            const double w0 = 2.0 * pi * f / c.rate;
            // Here alpha is written out as sin(w0) / 8 within the a1 formula of the cookbook test.
            // a1 depends on the centre frequency, so it alone shows whether a band moved.
            EXPECT_DOUBLE_EQ (bank.a1[k], -2.0 * std::cos (w0) / (1.0 + std::sin (w0) / 8.0)) << c.rate << " band " << k;
        }
    }
}

TEST (BandFilterBank, TopBandsAt22kHzStayStableOverALongNoiseRun)
{
    BandFilterBank bank;
    bank.design (22050.0);
    EXPECT_EQ (bank.a1[22], bank.a1[23]) << "both sit at 10914.75 Hz";

    const auto x = noise (22050 * 30, 5, 1.0f);
    kernelsFor (fastestSimdLevel()).monoBank (bank, x.data(), (int) x.size());

    const auto a = bandAmplitudes (bank, nullptr);
    for (int k = 0; k < numBands; ++k)
    {
        EXPECT_TRUE (std::isfinite (a[(size_t) k])) << k;
        EXPECT_LT (a[(size_t) k], 2.0f) << k;
    }
    EXPECT_GT (a[23], 0.05f);
    EXPECT_EQ (a[22], a[23]);
}

//==============================================================================
TEST (BandAnalysis, SteadySineLightsItsBandAndTheNextLowerOne)
{
    const auto a = amplitudesOfMono (sine (1000.0, 48000.0, 0.5f, 48000), 48000.0);
    const auto s = normalisedSpectrum (a);

    EXPECT_FLOAT_EQ (s[13], 1.0f);
    // -1 means that no candidate has been seen yet. The loop tests for it before it uses second as
    // an index, and skips band 13, the known maximum.
    int second = -1;
    for (int k = 0; k < numBands; ++k)
        if (k != 13 && (second < 0 || s[(size_t) k] > s[(size_t) second]))
            second = k;
    EXPECT_EQ (second, 12);

    for (float v : s)
    {
        EXPECT_GE (v, 0.0f);
        EXPECT_LE (v, 1.0f);
    }
}

TEST (BandAnalysis, SilenceGivesNoAmplitudesAndAnAllZeroSpectrum)
{
    const auto a = amplitudesOfMono (std::vector<float> (4800, 0.0f), 48000.0);
    for (float v : a)
        EXPECT_EQ (v, 0.0f);
    // With no amplitude above the silence threshold the spectrum must be zero rather than the
    // result of dividing by a zero maximum.
    for (float v : normalisedSpectrum (a))
        EXPECT_EQ (v, 0.0f);
}

TEST (BandAnalysis, DualMonoStereoMeasuresLikeMono)
{
    const auto x = noise (24000, 9);
    BandFilterBank l, r;
    l.design (44100.0);
    r.design (44100.0);
    kernelsFor (fastestSimdLevel()).stereoBanks (l, r, x.data(), x.data(), (int) x.size());

    const auto stereo = bandAmplitudes (l, &r);
    const auto mono = amplitudesOfMono (x, 44100.0);
    for (int k = 0; k < numBands; ++k)
        EXPECT_EQ (stereo[(size_t) k], mono[(size_t) k]) << k;
}

TEST (BandAnalysis, AmplitudesAreThePlainPerBandFormBitForBit)
{
    // Powers of every kind, alone and averaged over two banks (where a sum can overflow).
    const double specials[] { 0.0, -0.0, -1.0, 1.0e-320, 4.9e-324, 1.0e300, 1.7e308, std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                              (double) std::numeric_limits<float>::max() * (double) std::numeric_limits<float>::max(), 0.25 };
    // The reference for one band. v > 0 rejects zero, negative values and NaN, and isfinite
    // rejects infinity. The clamp comes before the cast because converting a double beyond the
    // float range is undefined behaviour.
    const auto plain = [] (double v) {
        return (v > 0.0 && std::isfinite (v)) ? (float) std::min (std::sqrt (v), (double) std::numeric_limits<float>::max()) : 0.0f;
    };

    juce::Random random (5);
    for (int round = 0; round < 400; ++round)
    {
        BandFilterBank a, b;
        for (int k = 0; k < numBands; ++k)
        {
            // One pick in three is a special value; the others are spread evenly by exponent from
            // 1e-60 to 1e20, so tiny and huge powers are equally common.
            const auto pick = [&] {
                return random.nextInt (3) == 0 ? specials[random.nextInt ((int) std::size (specials))]
                                               : std::pow (10.0, random.nextDouble() * 80.0 - 60.0);
            };
            a.power[k] = pick();
            b.power[k] = pick();
        }
        const auto mono = bandAmplitudes (a, nullptr);
        const auto stereo = bandAmplitudes (a, &b);
        for (int k = 0; k < numBands; ++k)
        {
            // The sum comes before the halving, and that order shows in the result: two powers of
            // 1.7e308 add up to infinity and give amplitude 0, whereas halving first would stay
            // finite and give the largest float.
            const float m = plain (a.power[k]), s = plain (0.5 * (a.power[k] + b.power[k]));
            // memcmp also catches a wrong sign on zero, which == would accept.
            ASSERT_EQ (std::memcmp (&mono[(size_t) k], &m, sizeof m), 0) << "band " << k << ", power " << a.power[k];
            ASSERT_EQ (std::memcmp (&stereo[(size_t) k], &s, sizeof s), 0) << "band " << k << ", powers " << a.power[k] << ", " << b.power[k];
        }
    }
}

TEST (BandAnalysis, TheSpectrumIsThePlainNormalisationBitForBit)
{
    const float specials[] { 0.0f, -0.0f, 1.0e-7f, 1.0e-6f, 1.1e-6f, FLT_MIN * 0.5f, FLT_MAX, -1.0f, 2.0f,
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() };
    // The order of operations decides the odd cases. A NaN in the first band wins max_element,
    // because no comparison with it is true, and then makes the factor 0; a NaN further on is
    // passed over and only zeroes its own band. An infinite maximum gives a factor of 0 as well.
    const auto plain = [] (const BandArray& a) {
        const float largest = *std::max_element (a.begin(), a.end());
        // The comparison is strict: a maximum of exactly 1.0e-6 counts as silence, while 1.1e-6 is
        // scaled up to about 1.
        const float factor = largest > 1.0e-6f ? 1.0f / largest : 0.0f;
        BandArray s {};
        for (size_t k = 0; k < s.size(); ++k)
        {
            const float v = a[k] * factor;
            // A value of -0.0 passes all three tests and keeps its sign, for instance when a
            // negative amplitude meets a factor of 0. The bitwise comparison below expects the
            // same from normalisedSpectrum.
            s[k] = ! std::isfinite (v) ? 0.0f : (v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v));
        }
        return s;
    };

    juce::Random random (9);
    for (int round = 0; round < 2000; ++round)
    {
        BandArray a {};
        // The scale runs from 1e-9 to 1e3, so rounds fall on both sides of the silence threshold.
        const float scale = std::pow (10.0f, random.nextFloat() * 12.0f - 9.0f);
        // The chance of a special value for each band is 0, 1, 2 or 3 in 12, depending on the
        // round.
        const int specialChance = round % 4; // from none to many
        for (auto& v : a)
            v = random.nextInt (12) < specialChance ? specials[random.nextInt ((int) std::size (specials))] : random.nextFloat() * scale;
        const auto expected = plain (a), actual = normalisedSpectrum (a);
        ASSERT_EQ (std::memcmp (expected.data(), actual.data(), sizeof (expected)), 0) << "round " << round;
    }
}

TEST (BandAnalysis, BadPowersGiveZeroAmplitudesAndTheSpectrumStaysInRange)
{
    BandFilterBank bank;
    bank.design (48000.0);
    // The powers are written straight into the bank, as ordinary samples would not produce such
    // values.
    bank.power[0] = std::numeric_limits<double>::quiet_NaN();
    bank.power[1] = std::numeric_limits<double>::infinity();
    bank.power[2] = -1.0;
    bank.power[3] = 1.0e300; // its root overflows a single
    bank.power[4] = 0.25;

    const auto a = bandAmplitudes (bank, nullptr);
    EXPECT_EQ (a[0], 0.0f);
    EXPECT_EQ (a[1], 0.0f);
    EXPECT_EQ (a[2], 0.0f);
    // The root is 1e150, which is finite as a double, so it is clamped to the largest float
    // instead of being zeroed like the infinite power in band 1.
    EXPECT_EQ (a[3], std::numeric_limits<float>::max());
    EXPECT_EQ (a[4], 0.5f);

    const auto s = normalisedSpectrum (a);
    // A subnormal number carries fewer significant bits, so the product only comes near 1; hence
    // the tolerance.
    EXPECT_NEAR (s[3], 1.0f, 1e-3f) << "the reciprocal of the largest single is subnormal";
    for (float v : s)
    {
        EXPECT_GE (v, 0.0f);
        EXPECT_LE (v, 1.0f);
    }
}

//==============================================================================
namespace
{
    // Runs the detector over a mono signal hop by hop, as the engine does, and returns the hops
    // that reported an onset.
    std::vector<int> onsetHops (const std::vector<float>& x, double rate, int hop, OnsetDetector& detector)
    {
        BandFilterBank bank;
        bank.design (rate);
        detector.design (rate, hop);

        std::vector<int> hops;
        for (int start = 0, index = 0; start + hop <= (int) x.size(); start += hop, ++index)
        {
            kernelsFor (fastestSimdLevel()).monoBank (bank, x.data() + start, hop);
            if (detector.step (bandAmplitudes (bank, nullptr)))
                hops.push_back (index);
        }
        return hops;
    }
} // namespace

TEST (OnsetDetector, DesignFollowsTheHopDuration)
{
    OnsetDetector d;
    d.design (48000.0, 16);
    EXPECT_FLOAT_EQ (d.getHopMs(), (float) (16.0 / 48000.0 * 1000.0));
    // Before the first onset the age reads as this marker value, not as zero, which would mean an
    // onset in the current hop.
    EXPECT_EQ (d.getMsSinceOnset(), noOnsetAgeMs);
}

TEST (OnsetDetector, AClickAfterSilenceGivesExactlyOneOnsetThenHoldsOff)
{
    constexpr double rate = 48000.0;
    constexpr int hop = 16;

    // One second of silence, then sustained loud noise: the flux stays high for a while, but
    // only one onset may be reported within the 45 ms hold-off.
    std::vector<float> x (48000, 0.0f);
    // 9600 samples are 200 ms, several times the hold-off, so a detector that ignored it would
    // have ample time to fire again.
    const auto burst = noise (9600, 3, 0.9f);
    x.insert (x.end(), burst.begin(), burst.end());

    OnsetDetector detector;
    const auto hops = onsetHops (x, rate, hop, detector);
    ASSERT_FALSE (hops.empty());

    const int first = hops.front();
    // The silence fills hops 0 to 2999, so hop 3000 is the first to hold noise. Three more hops, 1
    // ms, are allowed for the filters to respond.
    EXPECT_GE (first, 48000 / hop) << "no onset during the silence";
    EXPECT_LE (first, 48000 / hop + 3) << "the onset follows the click at once";

    const double hopMs = hop / rate * 1000.0;
    // At a third of a millisecond per hop, a second onset must come more than 135 hops after the
    // first.
    for (size_t i = 1; i < hops.size(); ++i)
        EXPECT_GT ((hops[i] - first) * hopMs, 45.0) << "onset inside the hold-off";
}

TEST (OnsetDetector, SilenceNeverReportsAnOnset)
{
    OnsetDetector detector;
    EXPECT_TRUE (onsetHops (std::vector<float> (48000, 0.0f), 48000.0, 16, detector).empty());
    EXPECT_EQ (detector.getMsSinceOnset(), noOnsetAgeMs);
}

TEST (OnsetDetector, TheFirstHopAfterAResetOnlyPrimes)
{
    OnsetDetector detector;
    detector.design (48000.0, 16);

    BandArray loud;
    loud.fill (1.0f);
    EXPECT_FALSE (detector.step (loud)) << "a loud first hop has no previous hop to compare with";

    // What the first hop reads counts as having sounded all along, so it must leave the
    // detector's window before the same level rises again. The detector looks at the bands
    // every other hop at this rate: the rise is an onset on its hop or the next.
    BandArray silent {};
    for (int i = 0; i < 150; ++i)
        EXPECT_FALSE (detector.step (silent));
    const bool atOnce = detector.step (loud);
    EXPECT_TRUE (atOnce || detector.step (loud));
    EXPECT_EQ (detector.getMsSinceOnset(), 0.0f);

    detector.reset();
    EXPECT_FALSE (detector.step (loud));
    EXPECT_EQ (detector.getMsSinceOnset(), noOnsetAgeMs) << "no onset since the reset: still none after one hop";
}

TEST (OnsetDetector, OnsetAgeCountsHopsAndStopsAt65535)
{
    OnsetDetector detector;
    detector.design (48000.0, 48000); // one-second hops make the cap quick to reach

    BandArray silent {}, loud;
    loud.fill (1.0f);
    // The first hop only primes the detector, so the silent frame has to come before the loud one
    // that is to fire.
    detector.step (silent);
    ASSERT_TRUE (detector.step (loud));
    // The level no longer rises, so no new onset restarts the age: ten hops of 1000 ms give 10000.
    for (int i = 0; i < 10; ++i)
        detector.step (loud);
    EXPECT_FLOAT_EQ (detector.getMsSinceOnset(), 10000.0f);
    for (int i = 0; i < 100; ++i)
        detector.step (loud);
    // 110 seconds would be 110000 ms, but the age stops at the marker for no onset. A very old
    // onset therefore cannot be told from none at all.
    EXPECT_EQ (detector.getMsSinceOnset(), noOnsetAgeMs);
}

namespace
{
    constexpr double detectorRate = 48000.0;
    constexpr int detectorHop = 16;
    const double detectorHopMs = detectorHop / detectorRate * 1000.0;

    // Rounds to the nearest hop of a third of a millisecond: 100 ms is 300 hops and 33.3 ms is
    // 100.
    int detectorHopsFor (double ms) { return (int) std::lround (ms / detectorHopMs); }

    /** Steps the detector over amplitude frames made by `frame (hop index)`; the onset hops. */
    template <typename Frame>
    std::vector<int> onsetHopsOf (OnsetDetector& detector, int hops, Frame frame)
    {
        // frame is called once per hop, in order, and the detector keeps its state, so each run
        // needs a detector of its own.
        std::vector<int> onsets;
        for (int h = 0; h < hops; ++h)
            if (detector.step (frame (h)))
                onsets.push_back (h);
        return onsets;
    }

    OnsetDetector designedDetector()
    {
        OnsetDetector d;
        d.design (detectorRate, detectorHop);
        return d;
    }
} // namespace

TEST (OnsetDetector, ABandThatSwellsOncePerBeatIsOneSoundNotAStringOfOnsets)
{
    // Two partials of a low note in one band beat: its envelope swells between 0.2 and 0.6 every
    // 33 ms (a note at 30 Hz), each swell rising quickly. Against the previous hop every swell is
    // a rise; against the last 40 ms it is nothing new.
    auto detector = designedDetector();
    const double beatMs = 33.3;
    const int noteStart = detectorHopsFor (100.0);
    const auto onsets = onsetHopsOf (detector, detectorHopsFor (3000.0), [&] (int h) {
        BandArray a {};
        if (h < noteStart)
            return a;
        // phase runs from 0 to 1 within each beat. The eighth power of the half sine makes a
        // narrow swell: 0.2 at either end and 0.6 in the middle, about 17 ms in. The first peak
        // falls inside the hold-off after the note's start, and later ones find the previous peak
        // 33 ms back, inside the window.
        const double phase = std::fmod ((h - noteStart) * detectorHopMs, beatMs) / beatMs;
        a[2] = (float) (0.2 + 0.4 * std::pow (std::sin (juce::MathConstants<double>::pi * phase), 8.0));
        a[3] = 0.5f * a[2];
        return a;
    });
    EXPECT_EQ (onsets, std::vector<int> { noteStart }) << "the note's start, and nothing after it";
}

TEST (OnsetDetector, ARiseCountsAgainstWhatTheBandDidUpTo30MillisecondsBefore)
{
    // A band at 0.5, a dip to 0.2 for `dipMs`, then back to 0.5 in one hop: the return is a new
    // rise only when the dip outlasts the reference (5 to 25 ms back, the segment being filled
    // and the band's own 10 ms release on top).
    for (const double dipMs : { 10.0, 20.0, 45.0, 60.0 })
    {
        auto detector = designedDetector();
        const int dipStart = detectorHopsFor (500.0), dipEnd = dipStart + detectorHopsFor (dipMs);
        const auto onsets = onsetHopsOf (detector, dipEnd + 10, [&] (int h) {
            BandArray a {};
            a[10] = h >= dipStart && h < dipEnd ? 0.2f : 0.5f;
            return a;
        });
        const bool returnFired = ! onsets.empty() && onsets.back() >= dipEnd && onsets.back() <= dipEnd + 1;
        EXPECT_EQ (returnFired, dipMs > 40.0) << dipMs << " ms";
    }
}

TEST (OnsetDetector, ASlowSwellOfAHeldSoundIsNoOnsetButAJumpIs)
{
    // Twelve bands at 0.5 each: a loud held sound. A 6 dB swell over 100 ms rises far less over
    // the 5 ms the detector looks back than the same 6 dB within a hop.
    const auto run = [] (double swellMs)
    {
        auto detector = designedDetector();
        const int start = detectorHopsFor (300.0), length = std::max (1, detectorHopsFor (swellMs));
        return onsetHopsOf (detector, start + length + 200, [&] (int h) {
            BandArray a {};
            if (h < 10)
                return a;
            const double progress = std::clamp ((double) (h - start + 1) / length, 0.0, 1.0);
            const float level = (float) (0.5 * std::pow (10.0, (h >= start ? 1.0 : 0.0) * progress * 6.0 / 20.0));
            for (int k = 6; k < 18; ++k)
                a[(size_t) k] = level;
            return a;
        });
    };
    const auto swell = run (100.0);
    EXPECT_EQ (swell, std::vector<int> { 10 }) << "only the start";
    const auto jump = run (0.0);
    ASSERT_EQ (jump.size(), 2u);
    EXPECT_NEAR (jump[1], detectorHopsFor (300.0), 1) << "on the hop of the jump or the next (the detector looks every other hop)";
}

TEST (OnsetDetector, ASoundStillRisingThroughTheBandsFiresOnce)
{
    // A kick's pitch falling through the bands: each band in turn rises over 12 ms, one band
    // after another for 150 ms, each hop well above the threshold. The hold-off runs on while it
    // rises, so there is one onset; once it has stopped for 45 ms a new hit fires again.
    auto detector = designedDetector();
    const int sweepStart = detectorHopsFor (200.0), sweepEnd = sweepStart + detectorHopsFor (150.0);
    const int nextHit = sweepEnd + detectorHopsFor (100.0);
    const auto onsets = onsetHopsOf (detector, nextHit + 50, [&] (int h) {
        BandArray a {};
        if (h >= sweepStart && h < nextHit)
        {
            const double ms = (std::min (h, sweepEnd) - sweepStart) * detectorHopMs;
            for (int k = 0; k < 12; ++k)
            {
                const double bandStart = (11 - k) * 12.5;
                a[(size_t) k] = (float) std::clamp ((ms - bandStart) / 12.0, 0.0, 1.0) * 0.3f;
            }
        }
        if (h >= nextHit)
            a[20] = 0.8f;
        return a;
    });
    ASSERT_EQ (onsets.size(), 2u);
    EXPECT_NEAR (onsets[0], sweepStart, detectorHopsFor (2.0)) << "as soon as the first band has risen enough";
    EXPECT_NEAR (onsets[1], nextHit, 1);
}

namespace
{
    /** A kick of sorts: a sine falling from 150 to 55 Hz over 40 ms, its level growing for the
        first 20 ms and then decaying with `decayMs`. */
    std::vector<float> kick (int length, double rate, double decayMs)
    {
        double phase = 0.0;
        return generate (length, [&] (int i) {
            const double t = i / rate;
            const double hz = 55.0 + 95.0 * std::exp (-t / 0.015);
            phase += hz / rate;
            const double env = std::min (1.0, t / 0.02) * std::exp (-t * 1000.0 / decayMs);
            return (float) (0.8 * env * std::sin (2.0 * pi * phase));
        });
    }

    /** Hits mixed into one signal: each a copy of `sound` at its time (seconds), scaled. */
    std::vector<float> mix (int length, double rate, std::initializer_list<std::tuple<const std::vector<float>*, double, float>> hits)
    {
        std::vector<float> out ((size_t) length, 0.0f);
        for (const auto& [sound, at, gain] : hits)
        {
            const int start = (int) std::lround (at * rate);
            for (size_t i = 0; i < sound->size() && start + (int) i < length; ++i)
                out[(size_t) start + i] += gain * (*sound)[i];
        }
        return out;
    }
} // namespace

TEST (OnsetDetector, AKickWhoseBodyGrowsThroughTheLowBandsFiresOnce)
{
    constexpr double rate = 48000.0;
    constexpr int hop = 16;
    const auto body = kick (72000, rate, 200.0); // rings to the end of the signal
    const auto signal = mix (96000, rate, { { &body, 0.5, 1.0f } });
    OnsetDetector detector;
    const auto hops = onsetHops (signal, rate, hop, detector);
    ASSERT_EQ (hops.size(), 1u) << ::testing::PrintToString (hops);
    EXPECT_NEAR (hops[0] * hop / rate, 0.5, 0.010);
}

TEST (OnsetDetector, AHitInTheRingingOfAnotherFiresItsOwnOnset)
{
    // A hat (a 15 ms burst of noise, 26 dB under the kick's peak) 60 to 150 ms after a long
    // kick, in the kick's ringing: an onset for each, the hat's within 10 ms of it.
    constexpr double rate = 48000.0;
    constexpr int hop = 16;
    const auto body = kick (72000, rate, 300.0);
    auto hat = noise (720, 21, 1.0f);
    for (size_t i = 0; i < hat.size(); ++i)
        hat[i] *= std::exp (-(float) i / 240.0f);
    for (const double gapMs : { 60.0, 86.0, 150.0 })
    {
        SCOPED_TRACE (gapMs);
        const auto signal = mix (96000, rate, { { &body, 0.5, 1.0f }, { &hat, 0.5 + gapMs / 1000.0, 0.04f } });
        OnsetDetector detector;
        const auto hops = onsetHops (signal, rate, hop, detector);
        ASSERT_EQ (hops.size(), 2u) << ::testing::PrintToString (hops);
        EXPECT_NEAR (hops[0] * hop / rate, 0.5, 0.010);
        const double hatMs = 1000.0 * (hops[1] * hop / rate - 0.5);
        EXPECT_GE (hatMs, gapMs);
        EXPECT_LE (hatMs, gapMs + 10.0);
    }
}
