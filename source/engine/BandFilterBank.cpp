/*
 * Turns audio into a running power per analysis band, one sample at a time. The design step works
 * out the coefficients for a sample rate and clears the state; the kernels then take each sample
 * through bankStep for every band, singly or in pairs. Filter states, powers and input history
 * stay in the bank between calls, so a signal may be split into blocks of any length with the same
 * result.
 */
#include "engine/BandFilterBank.h"
#include "engine/LaneArithmetic.h"
#include "engine/LaneSse2.h"
#include "engine/OnePole.h"

#include <cmath>

namespace tavrel
{

void BandFilterBank::design (double newSampleRate)
{
    sampleRate = newSampleRate;
    attackCoef = onePoleCoefficient (attackSeconds, sampleRate);
    releaseCoef = onePoleCoefficient (releaseSeconds, sampleRate);

    const double nyquist = sampleRate / 2.0;
    for (int k = 0; k < numBands; ++k)
    {
        // A centre at or above Nyquist would make an unstable filter; keep it just below.
        const double centre = (double) bandCentresHz[(size_t) k];
        // At 22050 Hz, Nyquist is 11025, so the centres 13685 and 18075 both become 10914.75 and
        // the top two bands share one filter design.
        const double f = nyquist <= centre ? 0.99 * sampleRate / 2.0 : centre;

        const double w0 = 2.0 * 3.14159265358979323846 * f / sampleRate;
        // With Q = 4, sin (w0) / 2Q gives the factor 0.125. Dividing by a0 here spares the
        // recursion a division per sample. The numerator is b0, 0, -b0, so b0 alone is stored.
        const double alpha = std::sin (w0) * 0.125;
        const double a0 = 1.0 + alpha;

        b0[k] = alpha / a0;
        a1[k] = -2.0 * std::cos (w0) / a0;
        a2[k] = (1.0 - alpha) / a0;
    }

    clear();
}

void BandFilterBank::clear()
{
    x1 = x2 = 0.0;
    for (int k = 0; k < numBands; ++k)
        y1[k] = y2[k] = power[k] = 0.0;
}

namespace
{
    using detail::Lane2; // two bands side by side

    // Kept truly scalar (one band per instruction): it is the reference the vector kernels are
    // measured and checked against.
    __attribute__ ((optimize ("no-tree-vectorize")))
    void updateScalar (BandFilterBank& b, double x) noexcept
    {
        using detail::PlainLane;
        const PlainLane dx { x - b.x2 }, attack { b.attackCoef }, release { b.releaseCoef };
        for (int k = 0; k < numBands; ++k)
        {
            PlainLane y1 { b.y1[k] }, y2 { b.y2[k] }, power { b.power[k] };
            detail::bankStep (PlainLane { b.b0[k] }, PlainLane { b.a1[k] }, PlainLane { b.a2[k] }, dx, y1, y2, power, attack, release);
            b.y1[k] = y1.v;
            b.y2[k] = y2.v;
            b.power[k] = power.v;
        }
        // The history belongs to all bands, so it moves once per sample, after the loop, and x2
        // must take the old x1 before x1 is overwritten.
        b.x2 = b.x1;
        b.x1 = x;
    }

    inline void updateSse2 (BandFilterBank& b, double x) noexcept
    {
        const Lane2 dx { _mm_set1_pd (x - b.x2) }, attack { _mm_set1_pd (b.attackCoef) }, release { _mm_set1_pd (b.releaseCoef) };
        for (int k = 0; k < numBands; k += 2)
        {
            // The aligned loads hold because each array starts on a 32-byte boundary and k
            // advances by two doubles, 16 bytes; an odd numBands would read past the end.
            Lane2 y1 { _mm_load_pd (b.y1 + k) }, y2 { _mm_load_pd (b.y2 + k) }, power { _mm_load_pd (b.power + k) };
            detail::bankStep (Lane2 { _mm_load_pd (b.b0 + k) }, Lane2 { _mm_load_pd (b.a1 + k) }, Lane2 { _mm_load_pd (b.a2 + k) }, dx, y1,
                              y2, power, attack, release);
            _mm_store_pd (b.y1 + k, y1.v);
            _mm_store_pd (b.y2 + k, y2.v);
            _mm_store_pd (b.power + k, power.v);
        }
        b.x2 = b.x1;
        b.x1 = x;
    }
} // namespace

namespace detail
{
    void processMonoScalar (BandFilterBank& bank, const float* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            updateScalar (bank, (double) x[i]);
    }

    void processMonoSse2 (BandFilterBank& bank, const float* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            updateSse2 (bank, (double) x[i]);
    }

    void processStereoScalar (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            updateScalar (bank0, (double) left[i]);
            updateScalar (bank1, (double) right[i]);
        }
    }

    void processStereoSse2 (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            updateSse2 (bank0, (double) left[i]);
            updateSse2 (bank1, (double) right[i]);
        }
    }
} // namespace detail

} // namespace tavrel
