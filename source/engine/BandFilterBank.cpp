/*
 * Splits a signal into bands with recursive band-pass filters and follows the smoothed power of
 * each. design has to run first, since the coefficients start at zero; it also clears the state.
 * Processing then advances the filter memories, the powers and the input history shared by the
 * bands, all of which carry over from call to call, so a signal may arrive in blocks of varying
 * length. The stereo entry point hands each channel to its own bank through the chosen instruction
 * path.
 */
#include "engine/BandFilterBank.h"
#include "engine/OnePole.h"

#include <emmintrin.h>

#include <cmath>

namespace tavrel
{

void BandFilterBank::design (double newSampleRate)
{
    sampleRate = newSampleRate;
    attackCoef = onePoleCoefficient (0.005, sampleRate);
    releaseCoef = onePoleCoefficient (0.08, sampleRate);

    const double nyquist = sampleRate / 2.0;
    for (int k = 0; k < numBands; ++k)
    {
        // A centre at or above Nyquist would make an unstable filter; keep it just below.
        const double centre = (double) bandCentresHz[(size_t) k];
        // At 32 kHz only the 18075 Hz band moves, to 15840 Hz; at 44.1 kHz none does.
        const double f = nyquist <= centre ? 0.99 * sampleRate / 2.0 : centre;

        const double w0 = 2.0 * 3.14159265358979323846 * f / sampleRate;
        // 0.125 is 1 / (2 * Q) for Q = 4.
        const double alpha = std::sin (w0) * 0.125;
        const double a0 = 1.0 + alpha;

        b0[k] = alpha / a0;
        a1[k] = -2.0 * std::cos (w0) / a0;
        a2[k] = (1.0 - alpha) / a0;
    }

    // The old filter memories belong to the previous coefficients and must not ring on through the
    // new ones.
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
    // Kept truly scalar (one band per instruction): it is the reference the vector paths are
    // measured and checked against.
    __attribute__ ((optimize ("no-tree-vectorize")))
    void updateScalar (BandFilterBank& b, double x) noexcept
    {
        const double dx = x - b.x2;
        for (int k = 0; k < numBands; ++k)
        {
            const double y = b.b0[k] * dx - b.a1[k] * b.y1[k] - b.a2[k] * b.y2[k];
            // y2 has to take the old y1 before y1 is overwritten; the input history below shifts
            // in the same order.
            b.y2[k] = b.y1[k];
            b.y1[k] = y;

            const double e = y * y;
            // The coefficient is the share of the old distance to e that remains, so a smaller one
            // follows faster. With power 0.2, e 1.0 and c 0.9 the new power is 1.0 - 0.8 * 0.9 =
            // 0.28. Equal values take the release side.
            const double c = b.power[k] < e ? b.attackCoef : b.releaseCoef;
            b.power[k] = e + (b.power[k] - e) * c;
        }
        b.x2 = b.x1;
        b.x1 = x;
    }

    inline void updateSse2 (BandFilterBank& b, double x) noexcept
    {
        const __m128d dx = _mm_set1_pd (x - b.x2);
        const __m128d attack = _mm_set1_pd (b.attackCoef);
        const __m128d release = _mm_set1_pd (b.releaseCoef);

        for (int k = 0; k < numBands; k += 2)
        {
            const __m128d y1 = _mm_load_pd (b.y1 + k);
            const __m128d y2 = _mm_load_pd (b.y2 + k);
            __m128d y = _mm_mul_pd (_mm_load_pd (b.b0 + k), dx);
            y = _mm_sub_pd (y, _mm_mul_pd (_mm_load_pd (b.a1 + k), y1));
            y = _mm_sub_pd (y, _mm_mul_pd (_mm_load_pd (b.a2 + k), y2));
            _mm_store_pd (b.y2 + k, y1);
            _mm_store_pd (b.y1 + k, y);

            const __m128d e = _mm_mul_pd (y, y);
            const __m128d p = _mm_load_pd (b.power + k);
            const __m128d rising = _mm_cmplt_pd (p, e);
            // A lane of the mask is all ones or all zeros, so exactly one coefficient survives in
            // each.
            const __m128d c = _mm_or_pd (_mm_and_pd (rising, attack), _mm_andnot_pd (rising, release));
            _mm_store_pd (b.power + k, _mm_add_pd (e, _mm_mul_pd (_mm_sub_pd (p, e), c)));
        }
        b.x2 = b.x1;
        b.x1 = x;
    }
} // namespace

void BandFilterBank::processMono (const float* x, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        updateSse2 (*this, (double) x[i]);
}

void BandFilterBank::processStereo (BandFilterBank& bank0, BandFilterBank& bank1,
                                    const float* left, const float* right, int numSamples, BankPath path)
{
    // The processor is not checked here: the caller must pass a path it can run. fastestPath
    // returns only avx or sse2, so avx512 has to be chosen elsewhere.
    switch (path)
    {
        case BankPath::avx512:
            detail::processStereoAvx512 (bank0, bank1, left, right, numSamples);
            return;

        case BankPath::avx:
            detail::processStereoAvx (bank0, bank1, left, right, numSamples);
            return;

        case BankPath::sse2:
            for (int i = 0; i < numSamples; ++i)
            {
                updateSse2 (bank0, (double) left[i]);
                updateSse2 (bank1, (double) right[i]);
            }
            return;

        case BankPath::scalar:
            for (int i = 0; i < numSamples; ++i)
            {
                updateScalar (bank0, (double) left[i]);
                updateScalar (bank1, (double) right[i]);
            }
            return;
    }
}

} // namespace tavrel
