/*
 * Smooths the requested cut of each equaliser band once per hop and runs the audio through a chain
 * of peaking filters set to those cuts. An update has two halves: nextSteps works out the new cuts
 * without changing anything, and take commits them, recomputing just the filters whose gain has
 * moved far enough. That split lets processStretch look ahead, join spans that share the same
 * filters into one longer run, and flush them before the filters change. The flag anyActive
 * decides whether samples are filtered or merely remembered by the chain.
 */
#include "engine/CutEqualiser.h"
#include "engine/BandFilterBank.h"
#include "engine/OnePole.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace tavrel
{

static_assert (detail::cutBandCount == numEqBands);

namespace
{
    // The Q of every cut's peaking filter (its alpha is sin (w0) / 2Q).
    constexpr double cutQ = 1.4;

    // A zero, negative or NaN product gives 0, which makes the smoothing land on its target in one
    // step.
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

    // The smoothing advances once per hop, not per sample, so its coefficients use the hop rate:
    // 44100 Hz with hops of 441 samples gives 100 steps a second.
    const double hopRate = sampleRate / (double) hopLength;
    riseCoef = (float) timeConstantCoef (hopRate, 0.005);
    fallCoef = (float) timeConstantCoef (hopRate, 0.12);

    const auto centres = centresHz();
    for (size_t k = 0; k < centres.size(); ++k)
    {
        const double nyquist = sampleRate / 2.0;
        const double f = nyquist <= (double) centres[k] ? 0.99 * sampleRate / 2.0 : (double) centres[k];
        const double w0 = 2.0 * 3.14159265358979323846 * f / sampleRate;
        // These two parts do not depend on the gain, so a changed cut costs no new sine or cosine
        // in take.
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
    chain.reset();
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
        // Close to the target a step can be too small to change the float, leaving next equal to
        // cut; taking the target then stops the cut from hanging just above 0 for good.
        const __m128 stepped = select (_mm_cmpeq_ps (next, cut), t, next);

        const __m128 active = _mm_cmpgt_ps (stepped, activeThreshold);
        const __m128 gain = _mm_and_ps (active, _mm_xor_ps (stepped, sign));
        const __m128 moved = _mm_cmpgt_ps (_mm_andnot_ps (sign, _mm_sub_ps (gain, applied)), recomputeThreshold);
        // The gain is compared with the one last given to the filter, not with the previous hop's,
        // so slow drifts add up until they pass the threshold. A return to 0 skips the threshold,
        // or a filter could stay on with a small leftover cut.
        const __m128 recompute = select (_mm_cmpneq_ps (gain, zero), moved, _mm_cmpneq_ps (applied, zero));

        _mm_store_ps (steps.cut.data() + k, stepped);
        _mm_store_ps (steps.gain.data() + k, gain);
        // Each group's four mask bits move up by k, so bit k stands for band k: band 5 is lane 1
        // of the second group, 2 << 4 = 32, bit 5.
        steps.active |= (unsigned) _mm_movemask_ps (active) << k;
        steps.recompute |= (unsigned) _mm_movemask_ps (recompute) << k;
    }
    return steps;
}

bool CutEqualiser::stepsChangeFilters (const CutSteps& steps) const noexcept
{
    // The on/off state is tested separately because take primes or clears the chain when it flips,
    // even if no band is recomputed.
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
            // A is the square root of the linear gain, as the filter's gain at its centre is A *
            // A: for -6 dB, A is about 0.708 and the centre gain about 0.501. The middle
            // coefficient is the same above and below the line, so minus2Cos * n is passed once.
            const double A = std::pow (10.0, (double) g * 0.025);
            const double n = 1.0 / (1.0 + alpha[k] / A);
            chain.setBand ((int) k, (1.0 + alpha[k] * A) * n, minus2Cos[k] * n, (1.0 - alpha[k] * A) * n, (1.0 - alpha[k] / A) * n);
        }
        else
        {
            chain.switchOut ((int) k);
        }
    }

    // Here anyActive still tells the state before this update, so it must be assigned last.
    if (anyActive && ! now)
        chain.clearStates();
    else if (! anyActive && now)
        chain.primeStates();
    anyActive = now;
}

//==============================================================================
void CutEqualiser::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels < 1 || numSamples < 1)
        return;
    if (anyActive)
        chain.process (channels, numChannels, numSamples, *kernels);
    else
        chain.remember (channels, numChannels, numSamples);
}

void CutEqualiser::processStretch (float* left, float* right, const StretchSchedule& schedule, const EqArray* targets,
                                   bool* activeAfter) noexcept
{
    // The samples of spans whose filters are the same wait and then run together; an update
    // that changes the filters first runs what waits with the filters it had.
    int waitingFrom = 0, nextTargets = 0;
    for (int i = 0; i < schedule.numSpans; ++i)
    {
        if (schedule.spans[(size_t) i].endsHop)
        {
            // Targets are read one per hop end, not one per span, so the array needs as many
            // entries as there are spans with endsHop set.
            cutTarget = targets[nextTargets++];
            const auto steps = nextSteps();
            if (stepsChangeFilters (steps))
            {
                // The span that ends the hop still belongs to the old filters, so it runs before
                // take. With hops ending at spans 1 and 3 and a change at span 1 alone, spans 0
                // and 1 run together here, and 2 and 3 after the loop.
                processRun (left, right, schedule, waitingFrom, i + 1);
                waitingFrom = i + 1;
            }
            take (steps);
        }
        activeAfter[i] = anyActive;
    }
    if (waitingFrom < schedule.numSpans)
        processRun (left, right, schedule, waitingFrom, schedule.numSpans);
}

void CutEqualiser::processRun (float* left, float* right, const StretchSchedule& schedule, int from, int to) noexcept
{
    const auto& first = schedule.spans[(size_t) from];
    const auto& last = schedule.spans[(size_t) to - 1];
    // One start and length cover the whole run, which needs from < to and spans that follow each
    // other without gaps.
    const int start = first.offset, n = last.offset + last.length - first.offset;

    if (anyActive && kernels->cutStretch != nullptr && n >= detail::shortestSystolicRun && n <= detail::longestSystolicRun)
    {
        ++systolicRuns;
        // After a failure the loop below runs the same samples again, so the failed attempt must
        // leave both buffers and the chain's states as they were.
        if (chain.processStretch (left + start, right + start, n, *kernels))
            return;
        ++systolicFallbacks;
    }

    for (int i = from; i < to; ++i)
    {
        const auto& span = schedule.spans[(size_t) i];
        float* channels[] { left + span.offset, right + span.offset };
        process (channels, 2, span.length);
    }
}

} // namespace tavrel
