#include "engine/CutEqualiser.h"
#include "engine/BandFilterBank.h"
#include "engine/CutWavefront.h"
#include "engine/OnePole.h"

#include <emmintrin.h>

#include <algorithm>
#include <type_traits>
#include <cmath>
#include <limits>

namespace tavrel
{

static_assert (detail::cutBandCount == numEqBands);

namespace
{
    constexpr double largestSingle = (double) std::numeric_limits<float>::max();

    // The Q of every cut's peaking filter (its alpha is sin (w0) / 2Q).
    constexpr double cutQ = 1.4;

    double timeConstantCoef (double ratePerSecond, double seconds) noexcept
    {
        return ratePerSecond * seconds > 0.0 ? onePoleCoefficient (seconds, ratePerSecond) : 0.0;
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
        alpha[k] = std::sin (w0) / (2.0 * cutQ);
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
    systolicRuns = systolicFallbacks = 0;
}

float CutEqualiser::deepestCutDb() const noexcept
{
    float deepest = 0.0f;
    for (const float cut : currentCut)
        deepest = std::max (deepest, cut);
    return deepest;
}

CutEqualiser::CutSteps CutEqualiser::nextSteps() const noexcept
{
    // Four bands to an instruction, each lane doing what this does per band:
    //   t = max (target, 0); c = t > cut ? rise : fall
    //   cut' = stepOnePole (cut, t, c)       (landing matters on release: the readout returns to 0)
    //   active = cut' > activeThreshold;  gain = active ? -cut' : 0
    //   recompute = gain != 0 ? |gain - applied| > recomputeThreshold : applied != 0
    // maxps with 0 first returns the target when the two are equal or the target is NaN, as
    // std::max (target, 0) does; cmpneq is true for NaN, as != is; negation and |x| are the sign bit.
    static_assert (numEqBands % 4 == 0, "bands are taken four at a time");
    const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps (-0.0f);
    const __m128 rise = _mm_set1_ps (riseCoef), fall = _mm_set1_ps (fallCoef);
    const __m128 activeThreshold = _mm_set1_ps (activeThresholdDb), recomputeThreshold = _mm_set1_ps (recomputeThresholdDb);
    const auto select = [] (__m128 mask, __m128 yes, __m128 no) { return _mm_or_ps (_mm_and_ps (mask, yes), _mm_andnot_ps (mask, no)); };

    CutSteps steps;
    for (int k = 0; k < numEqBands; k += 4)
    {
        const __m128 cut = _mm_loadu_ps (currentCut.data() + k);
        const __m128 applied = _mm_loadu_ps (appliedGain.data() + k);
        const __m128 t = _mm_max_ps (zero, _mm_loadu_ps (cutTarget.data() + k));
        const __m128 c = select (_mm_cmpgt_ps (t, cut), rise, fall);
        const __m128 next = _mm_add_ps (t, _mm_mul_ps (_mm_sub_ps (cut, t), c));
        const __m128 stepped = select (_mm_cmpeq_ps (next, cut), t, next);

        const __m128 active = _mm_cmpgt_ps (stepped, activeThreshold);
        const __m128 gain = _mm_and_ps (active, _mm_xor_ps (stepped, sign));
        const __m128 moved = _mm_cmpgt_ps (_mm_andnot_ps (sign, _mm_sub_ps (gain, applied)), recomputeThreshold);
        const __m128 recompute = select (_mm_cmpneq_ps (gain, zero), moved, _mm_cmpneq_ps (applied, zero));

        _mm_store_ps (steps.cut.data() + k, stepped);
        _mm_store_ps (steps.gain.data() + k, gain);
        steps.active |= (unsigned) _mm_movemask_ps (active) << k;
        steps.recompute |= (unsigned) _mm_movemask_ps (recompute) << k;
    }
    return steps;
}

bool CutEqualiser::stepsChangeFilters (const CutSteps& steps) const noexcept
{
    return steps.recompute != 0 || (steps.active != 0) != anyActive;
}

void CutEqualiser::update() noexcept
{
    take (nextSteps());
}

void CutEqualiser::take (const CutSteps& steps) noexcept
{
    currentCut = steps.cut;
    const bool now = steps.active != 0;

    for (size_t k = 0; k < (size_t) numEqBands; ++k)
    {
        if ((steps.recompute >> k & 1u) == 0)
            continue;

        const bool active = (steps.active >> k & 1u) != 0;
        const float g = steps.gain[k];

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

namespace
{
    void zeroNonFinite (float* samples, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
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

        // A band can overshoot the single range in the middle of a span while its state is back
        // in range at the end, so its own recovery never fires; a later band would catch the
        // infinity in its state, but after the last cut band nothing would. Nothing non-finite
        // leaves the equaliser.
        for (int c = 0; c < processed; ++c)
            zeroNonFinite (channels[c], numSamples);
    }

    for (int c = 0; c < processed; ++c)
        remember (c, channels[c], numSamples);
}

void CutEqualiser::processSpans (float* left, float* right, const int* spanLengths, const bool* hopEnds, const EqArray* targets,
                                 int numSpans, bool* activeAfter) noexcept
{
    // The samples of spans whose filters are the same wait and then run together; an update
    // that changes the filters first runs what waits with the filters it had.
    int waitingFrom = 0, waitingSpans = 0, waitingStart = 0, offset = 0, nextTargets = 0;
    for (int i = 0; i < numSpans; ++i)
    {
        ++waitingSpans;
        offset += spanLengths[i];
        if (hopEnds[i])
        {
            cutTarget = targets[nextTargets++];
            const auto steps = nextSteps();
            if (stepsChangeFilters (steps))
            {
                processRun (left + waitingStart, right + waitingStart, spanLengths + waitingFrom, waitingSpans);
                waitingFrom = i + 1;
                waitingSpans = 0;
                waitingStart = offset;
            }
            take (steps);
        }
        activeAfter[i] = anyActive;
    }
    if (waitingSpans > 0)
        processRun (left + waitingStart, right + waitingStart, spanLengths + waitingFrom, waitingSpans);
}

void CutEqualiser::processRun (float* left, float* right, const int* spanLengths, int numSpans) noexcept
{
    int n = 0;
    for (int i = 0; i < numSpans; ++i)
        n += spanLengths[i];

    if (anyActive && simd == SimdLevel::avx512 && n >= detail::shortestSystolicRun && n <= detail::longestSystolicRun)
    {
        detail::CutSystolicBands bands;
        for (size_t k = 0; k < (size_t) numEqBands; ++k)
        {
            bands.b0[k] = b0[k];
            bands.a1[k] = a1[k];
            bands.b2[k] = b2[k];
            bands.a2[k] = a2[k];
            bands.enabled[k] = enabled[k];
            for (int c = 0; c < 2; ++c)
            {
                bands.x1[k][c] = x1[k].v[c];
                bands.x2[k][c] = x2[k].v[c];
                bands.y1[k][c] = y1[k].v[c];
                bands.y2[k][c] = y2[k].v[c];
            }
        }

        alignas (64) double pairs[2 * detail::longestSystolicRun];
        for (int i = 0; i < n; ++i)
        {
            pairs[2 * i] = (double) left[i];
            pairs[2 * i + 1] = (double) right[i];
        }

        // With nothing out of range, no span's overflow recovery would have fired and every
        // output is finite: the run is what the spans one by one give. Otherwise they run so.
        ++systolicRuns;
        if (detail::runCutSystolicAvx512 (bands, pairs, n))
        {
            for (size_t k = 0; k < (size_t) numEqBands; ++k)
                for (int c = 0; c < 2; ++c)
                {
                    x1[k].v[c] = bands.x1[k][c];
                    x2[k].v[c] = bands.x2[k][c];
                    y1[k].v[c] = bands.y1[k][c];
                    y2[k].v[c] = bands.y2[k][c];
                }
            for (int i = 0; i < n; ++i)
            {
                left[i] = (float) pairs[2 * i];
                right[i] = (float) pairs[2 * i + 1];
            }
            remember (0, left, n);
            remember (1, right, n);
            return;
        }
        ++systolicFallbacks;
    }

    for (int i = 0, start = 0; i < numSpans; start += spanLengths[i++])
    {
        float* channels[] { left + start, right + start };
        process (channels, 2, spanLengths[i]);
    }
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

void CutEqualiser::trackInput (int k, int c, float last, float beforeLast, int n) noexcept
{
    // A band that is switched out follows its input, so it starts from it when switched in.
    const double older = n == 1 ? x1[(size_t) k].v[c] : (double) beforeLast;
    x1[(size_t) k].v[c] = y1[(size_t) k].v[c] = (double) last;
    x2[(size_t) k].v[c] = y2[(size_t) k].v[c] = older;
}

void CutEqualiser::trackInput (int k, int c, const float* samples, int n) noexcept
{
    trackInput (k, c, samples[n - 1], n >= 2 ? samples[n - 2] : 0.0f, n);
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


void CutEqualiser::runBandScalar (int k, int c, float* samples, int n) noexcept
{
    const double cb0 = b0[(size_t) k], ca1 = a1[(size_t) k], cb2 = b2[(size_t) k], ca2 = a2[(size_t) k];
    double sx1 = x1[(size_t) k].v[c], sx2 = x2[(size_t) k].v[c];
    double sy1 = y1[(size_t) k].v[c], sy2 = y2[(size_t) k].v[c];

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

    x1[(size_t) k].v[c] = sx1;
    x2[(size_t) k].v[c] = sx2;
    y1[(size_t) k].v[c] = sy1;
    y2[(size_t) k].v[c] = sy2;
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

        runBandScalar (k, 0, samples, n);
        if (bandStateOverflowed (k, 0))
        {
            clearBandState (k, 0);
            zeroNonFinite (samples, n);
        }
    }
}

namespace
{
    constexpr int wavefrontWidth = 3;

    struct WavefrontChain
    {
        __m128d b0, a1, b2, a2, x1, x2, y1, y2;
    };

    // One band, one sample, both channels side by side: y = b0 x + a1 (x1 - y1) + b2 x2 - a2 y2,
    // evaluated left to right exactly as the mono path does. The next band's input is y rounded
    // to single, as if it had been written back to the buffer.
    inline void stepChain (WavefrontChain& c, __m128d* samples, int i) noexcept
    {
        const __m128d x = samples[i];
        __m128d y = _mm_mul_pd (c.b0, x);
        y = _mm_add_pd (y, _mm_mul_pd (c.a1, _mm_sub_pd (c.x1, c.y1)));
        y = _mm_add_pd (y, _mm_mul_pd (c.b2, c.x2));
        y = _mm_sub_pd (y, _mm_mul_pd (c.a2, c.y2));
        c.x2 = c.x1;
        c.x1 = x;
        c.y2 = c.y1;
        c.y1 = y;
        samples[i] = _mm_cvtps_pd (_mm_cvtpd_ps (y));
    }

    // Chain j works on sample t - j in step t: it reads what chain j - 1 wrote one step earlier.
    template <int W>
    inline void runWavefront (WavefrontChain (&chains)[W], __m128d* samples, int n) noexcept
    {
        for (int t = 0; t < n + W - 1; ++t)
        {
            if (t >= W - 1 && t < n)
            {
                for (int j = 0; j < W; ++j)
                    stepChain (chains[j], samples, t - j);
            }
            else
            {
                for (int j = 0; j < W; ++j)
                    if (t - j >= 0 && t - j < n)
                        stepChain (chains[j], samples, t - j);
            }
        }
    }
} // namespace

namespace detail
{
    // Groups of up to three bands keep their whole state in registers and run as a wavefront
    // over the span, one group after the other.
    void runCutWavefrontSse2 (CutWavefrontBands& bands, float* left, float* right, int n) noexcept
    {
        // Both channels widened once, side by side; written back once at the end.
        __m128d samples[longestWavefrontSpan];
        for (int i = 0; i < n; ++i)
            samples[i] = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));

        for (int j = 0; j < bands.count; j += wavefrontWidth)
        {
            const int width = std::min (wavefrontWidth, bands.count - j);
            const auto chainsOf = [&] (auto widthConstant)
            {
                constexpr int w = decltype (widthConstant)::value;
                WavefrontChain chains[w];
                for (int c = 0; c < w; ++c)
                {
                    const int k = j + c;
                    chains[c] = { _mm_set1_pd (bands.b0[k]), _mm_set1_pd (bands.a1[k]), _mm_set1_pd (bands.b2[k]),
                                  _mm_set1_pd (bands.a2[k]), _mm_load_pd (bands.x1[k]), _mm_load_pd (bands.x2[k]),
                                  _mm_load_pd (bands.y1[k]), _mm_load_pd (bands.y2[k]) };
                }
                runWavefront<w> (chains, samples, n);
                for (int c = 0; c < w; ++c)
                {
                    const int k = j + c;
                    _mm_store_pd (bands.x1[k], chains[c].x1);
                    _mm_store_pd (bands.x2[k], chains[c].x2);
                    _mm_store_pd (bands.y1[k], chains[c].y1);
                    _mm_store_pd (bands.y2[k], chains[c].y2);
                }
            };
            if (width == 3)
                chainsOf (std::integral_constant<int, 3> {});
            else if (width == 2)
                chainsOf (std::integral_constant<int, 2> {});
            else
                chainsOf (std::integral_constant<int, 1> {});
        }

        for (int i = 0; i < n; ++i)
        {
            const __m128 out = _mm_cvtpd_ps (samples[i]);
            _mm_store_ss (left + i, out);
            _mm_store_ss (right + i, _mm_shuffle_ps (out, out, 1));
        }
    }
} // namespace detail

void CutEqualiser::processStereo (float* left, float* right, int n) noexcept
{
    // The bands run in series, so the plain order (band by band over the span) leaves each
    // band's recursion waiting on the previous sample: about 20 cycles of latency per band and
    // sample. The vector paths run the enabled bands as a wavefront instead: in step t, enabled
    // band j works on sample t - j, which the band before it finished in step t - 1. The same
    // operations happen on the same values in the same order per band, so the result is
    // identical, but many independent recursions are in flight at once.
    //
    // The only behaviour that depends on the plain order is the overflow recovery between bands;
    // if any band overflowed, the span is restored and run band by band.
    if (simd == SimdLevel::scalar)
    {
        processStereoBandByBandScalar (left, right, n);
        return;
    }
    if (n > detail::longestWavefrontSpan)
    {
        processStereoBandByBand (left, right, n);
        return;
    }

    detail::CutWavefrontBands bands;
    int bandOf[numEqBands];
    bands.count = 0;
    for (int k = 0; k < numEqBands; ++k)
    {
        if (! enabled[(size_t) k])
            continue;
        const int j = bands.count++;
        bandOf[j] = k;
        bands.b0[j] = b0[(size_t) k];
        bands.a1[j] = a1[(size_t) k];
        bands.b2[j] = b2[(size_t) k];
        bands.a2[j] = a2[(size_t) k];
        for (int c = 0; c < 2; ++c)
        {
            bands.x1[j][c] = x1[(size_t) k].v[c];
            bands.x2[j][c] = x2[(size_t) k].v[c];
            bands.y1[j][c] = y1[(size_t) k].v[c];
            bands.y2[j][c] = y2[(size_t) k].v[c];
        }
    }

    float savedLeft[detail::longestWavefrontSpan], savedRight[detail::longestWavefrontSpan];
    std::copy (left, left + n, savedLeft);
    std::copy (right, right + n, savedRight);

    if (bands.count > 0)
    {
        // The wider levels take the SSE2 wavefront too: on spans of a hop, a systolic array of
        // all twelve bands in AVX registers spends its time filling and draining and is no faster.
        detail::runCutWavefrontSse2 (bands, left, right, n);
    }

    // Overflow anywhere: back to the span as it came in, and the plain order with its recovery.
    for (int j = 0; j < bands.count; ++j)
        for (int c = 0; c < 2; ++c)
        {
            const double a = bands.y1[j][c], b = bands.y2[j][c];
            if (! std::isfinite (a) || ! std::isfinite (b) || std::abs (a) > largestSingle || std::abs (b) > largestSingle)
            {
                std::copy (savedLeft, savedLeft + n, left);
                std::copy (savedRight, savedRight + n, right);
                processStereoBandByBand (left, right, n);
                return;
            }
        }

    // Bands that are switched out follow the samples at their place in the chain: the span's
    // input up to the first enabled band, after that the output of the enabled band before them.
    float lastLeft = savedLeft[n - 1], lastRight = savedRight[n - 1];
    float beforeLastLeft = n >= 2 ? savedLeft[n - 2] : 0.0f, beforeLastRight = n >= 2 ? savedRight[n - 2] : 0.0f;
    int j = 0;
    for (int k = 0; k < numEqBands; ++k)
    {
        if (j < bands.count && bandOf[j] == k)
        {
            for (int c = 0; c < 2; ++c)
            {
                x1[(size_t) k].v[c] = bands.x1[j][c];
                x2[(size_t) k].v[c] = bands.x2[j][c];
                y1[(size_t) k].v[c] = bands.y1[j][c];
                y2[(size_t) k].v[c] = bands.y2[j][c];
            }

            // Its last two outputs as the next band saw them: the stored samples, rounded.
            lastLeft = (float) y1[(size_t) k].v[0];
            lastRight = (float) y1[(size_t) k].v[1];
            beforeLastLeft = (float) y2[(size_t) k].v[0];
            beforeLastRight = (float) y2[(size_t) k].v[1];
            ++j;
            continue;
        }
        trackInput (k, 0, lastLeft, beforeLastLeft, n);
        trackInput (k, 1, lastRight, beforeLastRight, n);
    }
}

void CutEqualiser::processStereoBandByBandScalar (float* left, float* right, int n) noexcept
{
    for (int k = 0; k < numEqBands; ++k)
    {
        if (! enabled[(size_t) k])
        {
            trackInput (k, 0, left, n);
            trackInput (k, 1, right, n);
            continue;
        }

        runBandScalar (k, 0, left, n);
        runBandScalar (k, 1, right, n);
        const bool leftOverflowed = bandStateOverflowed (k, 0);
        const bool rightOverflowed = bandStateOverflowed (k, 1);
        if (leftOverflowed)
            clearBandState (k, 0);
        if (rightOverflowed)
            clearBandState (k, 1);
        // As the two-wide path does: either channel's overflow cleans both.
        if (leftOverflowed || rightOverflowed)
        {
            zeroNonFinite (left, n);
            zeroNonFinite (right, n);
        }
    }
}

void CutEqualiser::processStereoBandByBand (float* left, float* right, int n) noexcept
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
