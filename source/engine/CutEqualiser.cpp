#include "engine/CutEqualiser.h"
#include "engine/BandFilterBank.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel
{

namespace
{
    constexpr double largestSingle = (double) std::numeric_limits<float>::max();

    double timeConstantCoef (double ratePerSecond, double seconds) noexcept
    {
        const double t = ratePerSecond * seconds;
        return t > 0.0 ? std::exp (-1.0 / t) : 0.0;
    }
} // namespace

EqArray CutEqualiser::centresHz() noexcept
{
    EqArray centres {};
    for (size_t k = 0; k < centres.size(); ++k)
        centres[k] = (bandCentresHz[2 * k] + bandCentresHz[2 * k + 1]) / 2.0f;
    return centres;
}

void CutEqualiser::design (double newSampleRate, int newHopLength) noexcept
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 44100.0;
    hopLength = std::max (1, newHopLength);

    const double hopRate = sampleRate / (double) hopLength;
    riseCoef = (float) timeConstantCoef (hopRate, 0.005);
    fallCoef = (float) timeConstantCoef (hopRate, 0.12);

    const auto centres = centresHz();
    for (size_t k = 0; k < centres.size(); ++k)
    {
        const double nyquist = sampleRate / 2.0;
        const double f = nyquist <= (double) centres[k] ? 0.99 * sampleRate / 2.0 : (double) centres[k];
        const double w0 = 2.0 * 3.14159265358979323846 * f / sampleRate;
        minus2Cos[k] = -2.0 * std::cos (w0);
        alpha[k] = std::sin (w0) / 2.8;
    }

    reset();
}

void CutEqualiser::reset() noexcept
{
    currentCut.fill (0.0f);
    appliedGain.fill (0.0f);
    cutTarget.fill (0.0f);
    enabled.fill (false);
    b0.fill (1.0);
    a1.fill (0.0);
    b2.fill (0.0);
    a2.fill (0.0);
    for (auto* state : { &x1, &x2, &y1, &y2 })
        state->fill (ChannelPair {});
    for (int c = 0; c < 2; ++c)
        lastIn[c] = prevIn[c] = 0.0;
    anyActive = false;
    recomputeCount = 0;
}

float CutEqualiser::deepestCutDb() const noexcept
{
    float deepest = 0.0f;
    for (const float cut : currentCut)
        deepest = std::max (deepest, cut);
    return deepest;
}

void CutEqualiser::update() noexcept
{
    bool now = false;

    for (size_t k = 0; k < (size_t) numEqBands; ++k)
    {
        const float t = std::max (cutTarget[k], 0.0f);
        const float c = t > currentCut[k] ? riseCoef : fallCoef;
        const float next = t + (currentCut[k] - t) * c;
        // Without flush-to-zero the release stalls among the denormals (a step there rounds back
        // to the same value), and the largest-cut readout would never come back to 0. A step that
        // no longer moves the cut lands on the target.
        currentCut[k] = next == currentCut[k] ? t : next;

        const bool active = currentCut[k] > activeThresholdDb;
        const float g = active ? -currentCut[k] : 0.0f;
        now = now || active;

        const bool recompute = g != 0.0f ? std::abs (g - appliedGain[k]) > recomputeThresholdDb
                                         : appliedGain[k] != 0.0f;
        if (! recompute)
            continue;

        ++recomputeCount;
        appliedGain[k] = g;
        if (active)
        {
            const double A = std::pow (10.0, (double) g * 0.025);
            const double n = 1.0 / (1.0 + alpha[k] / A);
            b0[k] = (1.0 + alpha[k] * A) * n;
            a1[k] = minus2Cos[k] * n;
            b2[k] = (1.0 - alpha[k] * A) * n;
            a2[k] = (1.0 - alpha[k] / A) * n;
            enabled[k] = true;
        }
        else
        {
            b0[k] = 1.0;
            a1[k] = b2[k] = a2[k] = 0.0;
            enabled[k] = false;
        }
    }

    if (anyActive && ! now)
    {
        for (auto* state : { &x1, &x2, &y1, &y2 })
            state->fill (ChannelPair {});
    }
    else if (! anyActive && now)
    {
        // The state each filter would have if it had been passing the signal unchanged, so
        // switching the equaliser in does not click.
        for (size_t k = 0; k < (size_t) numEqBands; ++k)
            for (int c = 0; c < 2; ++c)
            {
                x1[k].v[c] = y1[k].v[c] = lastIn[c];
                x2[k].v[c] = y2[k].v[c] = prevIn[c];
            }
    }
    anyActive = now;
}

//==============================================================================
void CutEqualiser::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels < 1 || numSamples < 1)
        return;

    const int processed = std::min (numChannels, 2);

    if (anyActive)
    {
        if (processed == 2)
            processStereo (channels[0], channels[1], numSamples);
        else
            processMono (channels[0], numSamples);
    }

    for (int c = 0; c < processed; ++c)
        remember (c, channels[c], numSamples);
}

void CutEqualiser::remember (int c, const float* samples, int n) noexcept
{
    if (n == 1)
    {
        prevIn[c] = lastIn[c];
        lastIn[c] = (double) samples[0];
        return;
    }
    lastIn[c] = (double) samples[n - 1];
    prevIn[c] = (double) samples[n - 2];
}

void CutEqualiser::trackInput (int k, int c, const float* samples, int n) noexcept
{
    // A band that is switched out follows its input, so it starts from it when switched in.
    const double last = (double) samples[n - 1];
    const double beforeLast = n == 1 ? x1[(size_t) k].v[c] : (double) samples[n - 2];
    x1[(size_t) k].v[c] = y1[(size_t) k].v[c] = last;
    x2[(size_t) k].v[c] = y2[(size_t) k].v[c] = beforeLast;
}

void CutEqualiser::clearBandState (int k, int c) noexcept
{
    x1[(size_t) k].v[c] = x2[(size_t) k].v[c] = y1[(size_t) k].v[c] = y2[(size_t) k].v[c] = 0.0;
}

bool CutEqualiser::bandStateOverflowed (int k, int c) const noexcept
{
    const double a = y1[(size_t) k].v[c], b = y2[(size_t) k].v[c];
    return ! std::isfinite (a) || ! std::isfinite (b) || std::abs (a) > largestSingle || std::abs (b) > largestSingle;
}

namespace
{
    void zeroNonFinite (float* samples, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

void CutEqualiser::processMono (float* samples, int n) noexcept
{
    for (int k = 0; k < numEqBands; ++k)
    {
        if (! enabled[(size_t) k])
        {
            trackInput (k, 0, samples, n);
            continue;
        }

        const double cb0 = b0[(size_t) k], ca1 = a1[(size_t) k], cb2 = b2[(size_t) k], ca2 = a2[(size_t) k];
        double sx1 = x1[(size_t) k].v[0], sx2 = x2[(size_t) k].v[0];
        double sy1 = y1[(size_t) k].v[0], sy2 = y2[(size_t) k].v[0];

        for (int i = 0; i < n; ++i)
        {
            const double x = (double) samples[i];
            const double y = cb0 * x + ca1 * (sx1 - sy1) + cb2 * sx2 - ca2 * sy2;
            sx2 = sx1;
            sx1 = x;
            sy2 = sy1;
            sy1 = y;
            samples[i] = (float) y;
        }

        x1[(size_t) k].v[0] = sx1;
        x2[(size_t) k].v[0] = sx2;
        y1[(size_t) k].v[0] = sy1;
        y2[(size_t) k].v[0] = sy2;

        if (bandStateOverflowed (k, 0))
        {
            clearBandState (k, 0);
            zeroNonFinite (samples, n);
        }
    }
}

void CutEqualiser::processStereo (float* left, float* right, int n) noexcept
{
    for (int k = 0; k < numEqBands; ++k)
    {
        if (! enabled[(size_t) k])
        {
            trackInput (k, 0, left, n);
            trackInput (k, 1, right, n);
            continue;
        }

        // Both channels of the band side by side: the same operations in the same order as the
        // mono path, so each lane gives exactly the mono result.
        const __m128d cb0 = _mm_set1_pd (b0[(size_t) k]);
        const __m128d ca1 = _mm_set1_pd (a1[(size_t) k]);
        const __m128d cb2 = _mm_set1_pd (b2[(size_t) k]);
        const __m128d ca2 = _mm_set1_pd (a2[(size_t) k]);
        __m128d sx1 = _mm_load_pd (x1[(size_t) k].v), sx2 = _mm_load_pd (x2[(size_t) k].v);
        __m128d sy1 = _mm_load_pd (y1[(size_t) k].v), sy2 = _mm_load_pd (y2[(size_t) k].v);

        for (int i = 0; i < n; ++i)
        {
            const __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));
            __m128d y = _mm_mul_pd (cb0, x);
            y = _mm_add_pd (y, _mm_mul_pd (ca1, _mm_sub_pd (sx1, sy1)));
            y = _mm_add_pd (y, _mm_mul_pd (cb2, sx2));
            y = _mm_sub_pd (y, _mm_mul_pd (ca2, sy2));
            sx2 = sx1;
            sx1 = x;
            sy2 = sy1;
            sy1 = y;
            const __m128 out = _mm_cvtpd_ps (y);
            _mm_store_ss (left + i, out);
            _mm_store_ss (right + i, _mm_shuffle_ps (out, out, 1));
        }

        _mm_store_pd (x1[(size_t) k].v, sx1);
        _mm_store_pd (x2[(size_t) k].v, sx2);
        _mm_store_pd (y1[(size_t) k].v, sy1);
        _mm_store_pd (y2[(size_t) k].v, sy2);

        const bool leftOverflowed = bandStateOverflowed (k, 0);
        const bool rightOverflowed = bandStateOverflowed (k, 1);
        if (leftOverflowed)
            clearBandState (k, 0);
        if (rightOverflowed)
            clearBandState (k, 1);
        if (leftOverflowed || rightOverflowed)
        {
            zeroNonFinite (left, n);
            zeroNonFinite (right, n);
        }
    }
}

} // namespace tavrel
