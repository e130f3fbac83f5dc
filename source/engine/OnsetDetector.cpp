#include "engine/OnsetDetector.h"

#include "engine/BandFilterBank.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace tavrel
{

namespace
{
    static_assert (numBands % 4 == 0, "bands are taken four at a time");

    // The sum of a vector's four lanes, always in the same order.
    float sumOf (__m128 v) noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, v);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }

    int sumOf (__m128i v) noexcept
    {
        alignas (16) int lanes[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), v);
        return lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
} // namespace

void OnsetDetector::design (double newSampleRate, int hopLength)
{
    sampleRate = newSampleRate;
    const double hop = (double) std::max (1, hopLength);
    hopMs = (float) (hop / sampleRate * 1000.0);
    lookEvery = std::max (1, (int) std::lround (lookMs / hopMs));
    const double look = hop * lookEvery; // samples from one look to the next
    lookStepMs = (float) (look / sampleRate * 1000.0);

    const double keep = std::exp (-hop / (BandFilterBank::releaseSeconds * sampleRate));
    releaseKeep = (float) keep;
    releaseGain = (float) (1.0 / (1.0 - keep));
    for (size_t k = 0; k < powerRelease.v.size(); ++k)
    {
        const double seconds = std::max (bandReleaseMs / 1000.0, rippleHoldPeriods / (double) bandCentresHz[k]);
        powerRelease.v[k] = (float) std::exp (-2.0 * hop / (seconds * sampleRate));
    }
    peakRelease = (float) std::exp (-look / (peakReleaseMs / 1000.0 * sampleRate));
    segmentLooks = std::max (1, (int) std::lround (segmentMs / lookStepMs));
    reset();
}

void OnsetDetector::reset()
{
    previousPower = {};
    heldPower = {};
    peaks = {};
    for (auto& since : sinceRiseMs)
        std::fill (std::begin (since.v), std::end (since.v), noOnsetAgeMs);
    current = 0;
    for (auto& segment : segmentMax)
        segment = {};
    reference = {};
    currentMax = {};
    bandsTotal = 0.0f;
    looksInSegment = 0;
    oldestSegment = 0;
    hopsSinceLook = 0;
    msSinceOnset = noOnsetAgeMs;
    holdOffMs = 0.0f;
    primed = false;
}

bool OnsetDetector::step (const std::array<float, numBands>& amplitudes) noexcept
{
    if (! primed)
    {
        prime (amplitudes);
        return false;
    }

    followBands (amplitudes);
    if (++hopsSinceLook >= lookEvery)
    {
        hopsSinceLook = 0;
        if (look())
        {
            msSinceOnset = 0.0f;
            holdOffMs = holdOffLengthMs;
            return true;
        }
    }
    passHop();
    return false;
}

void OnsetDetector::prime (const std::array<float, numBands>& amplitudes) noexcept
{
    // Before the first hop there is nothing to undo or compare with: the bands are what they
    // read, as if they had read so all along (so what already sounds is no rise), and no onset
    // can be reported.
    bandsTotal = 0.0f;
    for (size_t k = 0; k < amplitudes.size(); ++k)
    {
        previousPower.v[k] = heldPower.v[k] = amplitudes[k] * amplitudes[k];
        peaks.v[k] = currentMax.v[k] = amplitudes[k];
        bandsTotal += amplitudes[k];
    }
    for (auto& segment : segmentMax)
        segment = currentMax;
    closeSegment();
    primed = true;
}

void OnsetDetector::followBands (const std::array<float, numBands>& amplitudes) noexcept
{
    // Every hop, each band's power as it sounds now. Rising, the follower is as good a reading
    // as any; falling, its release is undone. The undone power is at least the power exactly
    // when the band rises, so the smaller of the two is the reading. It is held with the
    // detector's own release; the held power is at least 0, so a reading below 0 (a follower
    // falling faster than its release, which it cannot) never takes its place.
    const __m128 keep = _mm_set1_ps (releaseKeep), gain = _mm_set1_ps (releaseGain);
    for (int k = 0; k < numBands; k += 4)
    {
        const __m128 a = _mm_loadu_ps (amplitudes.data() + k);
        const __m128 power = _mm_mul_ps (a, a), was = _mm_load_ps (previousPower.v.data() + k);
        const __m128 released = _mm_mul_ps (_mm_sub_ps (power, _mm_mul_ps (was, keep)), gain);
        const __m128 held = _mm_mul_ps (_mm_load_ps (heldPower.v.data() + k), _mm_load_ps (powerRelease.v.data() + k));
        _mm_store_ps (heldPower.v.data() + k, _mm_max_ps (_mm_min_ps (power, released), held));
        _mm_store_ps (previousPower.v.data() + k, power);
    }
}

bool OnsetDetector::look() noexcept
{
    const __m128 zero = _mm_setzero_ps(), peakFall = _mm_set1_ps (peakRelease);
    const __m128 ratio = _mm_set1_ps (riseRatio), quiet = _mm_set1_ps (quietShare), clearly = _mm_set1_ps (clearRise);
    const __m128 relevant = _mm_set1_ps (bandsTotal * relevantShare), ownership = _mm_set1_ps (ownedMs);
    const __m128 step = _mm_set1_ps (lookStepMs), never = _mm_set1_ps (noOnsetAgeMs);

    // The ownership of the last look is read for the neighbours while this look's is written.
    const float* const since = sinceRiseMs[(size_t) current].v;
    float* const sinceNow = sinceRiseMs[(size_t) (1 - current)].v;
    current = 1 - current;
    alignas (16) float up[numBands]; // lane masks
    __m128 rise = zero, sounding = zero;
    __m128i clear = _mm_setzero_si128();
    for (int k = 0; k < numBands; k += 4)
    {
        const __m128 b = _mm_sqrt_ps (_mm_load_ps (heldPower.v.data() + k));
        const __m128 peak = _mm_max_ps (b, _mm_mul_ps (_mm_load_ps (peaks.v.data() + k), peakFall));
        _mm_store_ps (peaks.v.data() + k, peak);
        _mm_store_ps (currentMax.v.data() + k, _mm_max_ps (_mm_load_ps (currentMax.v.data() + k), b));

        // Whether the band rises, whether a sound owns it (it or a neighbour rose as one within
        // the last 40 ms), and what a rise that no sound owns adds.
        const __m128 floor = _mm_max_ps (_mm_mul_ps (_mm_load_ps (reference.v.data() + k), ratio), _mm_mul_ps (peak, quiet));
        const __m128 rising = _mm_and_ps (_mm_cmpgt_ps (b, floor), _mm_cmpgt_ps (b, relevant));
        const __m128 own = _mm_load_ps (since + 4 + k);
        const __m128 nearest = _mm_min_ps (_mm_min_ps (_mm_loadu_ps (since + 3 + k), own), _mm_loadu_ps (since + 5 + k));
        const __m128 owned = _mm_cmplt_ps (nearest, ownership);
        const __m128 fresh = _mm_andnot_ps (owned, rising);
        rise = _mm_add_ps (rise, _mm_and_ps (fresh, _mm_sub_ps (b, floor)));
        clear = _mm_sub_epi32 (clear, _mm_castps_si128 (_mm_and_ps (fresh, _mm_cmpgt_ps (b, _mm_mul_ps (floor, clearly)))));
        sounding = _mm_add_ps (sounding, b);

        // A band going on rising beside a band its sound owns is that sound's.
        const __m128 aged = _mm_min_ps (_mm_add_ps (own, step), never);
        _mm_store_ps (sinceNow + 4 + k, _mm_andnot_ps (_mm_and_ps (rising, owned), aged));
        _mm_store_ps (up + k, rising);
    }

    const float risen = sumOf (rise), layer = sumOf (sounding);
    bandsTotal = layer;
    if (++looksInSegment >= segmentLooks)
        closeSegment();

    // The layer sounds when its bands do; an onset needs a rise no sound owns.
    const bool rises = risen > layer * risingShare || sumOf (clear) >= clearBands;
    const bool onset = layer > 0.02f && rises && holdOffMs <= 0.0f;
    if (onset)
    {
        // Every band rising with the onset is its sound's.
        for (int k = 0; k < numBands; ++k)
            if (up[k] != 0.0f)
                sinceNow[4 + k] = 0.0f;
    }
    return onset;
}

void OnsetDetector::closeSegment() noexcept
{
    segmentMax[(size_t) oldestSegment] = currentMax;
    const int newest = oldestSegment;
    oldestSegment = (oldestSegment + 1) % keptSegments;
    currentMax = {};
    looksInSegment = 0;

    // The largest value of each band over the segments but the newest, then of it and its two
    // neighbours (the pads are 0).
    PaddedBands older;
    for (int k = 0; k < numBands; k += 4)
    {
        __m128 m = _mm_setzero_ps();
        for (int s = 0; s < keptSegments; ++s)
            if (s != newest)
                m = _mm_max_ps (m, _mm_load_ps (segmentMax[(size_t) s].v.data() + k));
        _mm_store_ps (older.v + 4 + k, m);
    }
    for (int k = 0; k < numBands; k += 4)
    {
        const __m128 below = _mm_loadu_ps (older.v + 3 + k), at = _mm_load_ps (older.v + 4 + k), above = _mm_loadu_ps (older.v + 5 + k);
        _mm_store_ps (reference.v.data() + k, _mm_max_ps (_mm_max_ps (below, at), above));
    }
}

void OnsetDetector::passHop() noexcept
{
    holdOffMs = std::max (holdOffMs - hopMs, 0.0f);
    msSinceOnset = std::min (msSinceOnset + hopMs, noOnsetAgeMs);
}

} // namespace tavrel
