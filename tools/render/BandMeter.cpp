#include "render/BandMeter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrel::render
{

namespace
{
    // A band reads as silent below -100 dBFS mean square, or when it lies more than 60 dB under
    // the loudest band of the same stretch: there it is masked by the rest of the layer and holds
    // mostly the spread of its neighbours' transients, so its ratio says little about what the
    // plug-in did.
    constexpr double silentMeanSquare = 1.0e-10;
    constexpr double silentBelowLoudest = 1.0e-6;
    // A band the output lost entirely reads as this, rather than minus infinity.
    constexpr double floorDb = -120.0;

    /** Complex radix-2 FFT of one fixed size with its tables worked out once. Real and
        imaginary parts live in separate arrays, which keeps the butterflies in registers. */
    class Fft
    {
    public:
        explicit Fft (size_t size) : n (size), cosines (size / 2), sines (size / 2), reversed (size)
        {
            for (size_t k = 0; k < n / 2; ++k)
            {
                const double angle = -juce::MathConstants<double>::twoPi * (double) k / (double) n;
                cosines[k] = std::cos (angle);
                sines[k] = std::sin (angle);
            }

            size_t bits = 0;
            while (((size_t) 1 << bits) < n)
                ++bits;
            for (size_t i = 0; i < n; ++i)
            {
                size_t r = 0;
                for (size_t b = 0; b < bits; ++b)
                    r |= ((i >> b) & 1u) << (bits - 1 - b);
                reversed[i] = r;
            }
        }

        void perform (double* __restrict re, double* __restrict im) const
        {
            for (size_t i = 0; i < n; ++i)
            {
                if (i < reversed[i])
                {
                    std::swap (re[i], re[reversed[i]]);
                    std::swap (im[i], im[reversed[i]]);
                }
            }

            for (size_t length = 2; length <= n; length <<= 1)
            {
                const size_t half = length / 2, stride = n / length;
                for (size_t j = 0; j < half; ++j)
                {
                    const double wr = cosines[j * stride], wi = sines[j * stride];
                    for (size_t a = j; a < n; a += length)
                    {
                        const size_t b = a + half;
                        const double tr = re[b] * wr - im[b] * wi;
                        const double ti = re[b] * wi + im[b] * wr;
                        re[b] = re[a] - tr;
                        im[b] = im[a] - ti;
                        re[a] += tr;
                        im[a] += ti;
                    }
                }
            }
        }

    private:
        size_t n;
        std::vector<double> cosines, sines;
        std::vector<size_t> reversed;
    };

    /** Zeroth-order modified Bessel function, for the Kaiser window. */
    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 50 && term > 1.0e-12 * sum; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    /** A linear-phase low-pass for decimating by `factor`: flat up to `passHz`, and at least
        100 dB down wherever content would fold back onto the pass band. Both the input and the
        output of a layer go through the same filter, so what it leaves of the pass band's shape
        cancels in their ratio. */
    std::vector<double> decimationFilter (double sampleRate, int factor, double passHz)
    {
        if (factor <= 1)
            return { 1.0 };
        const double newRate = sampleRate / factor;
        const double stopHz = std::max (newRate - passHz, passHz * 1.5);
        const double cutoff = 0.5 * (passHz + stopHz) / sampleRate;           // cycles per sample
        const double transition = juce::MathConstants<double>::twoPi * (stopHz - passHz) / sampleRate;
        constexpr double attenuationDb = 100.0;
        const double beta = 0.1102 * (attenuationDb - 8.7);
        int taps = (int) std::ceil ((attenuationDb - 7.95) / (2.285 * transition)) + 1;
        taps |= 1; // odd: a whole number of samples of delay, taken out again in decimate()

        std::vector<double> h ((size_t) taps);
        const double middle = 0.5 * (taps - 1);
        double sum = 0.0;
        for (int i = 0; i < taps; ++i)
        {
            const double n = i - middle;
            const double sinc = n == 0.0 ? 2.0 * cutoff
                                         : std::sin (juce::MathConstants<double>::twoPi * cutoff * n) / (juce::MathConstants<double>::pi * n);
            const double r = n / middle;
            h[(size_t) i] = sinc * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
            sum += h[(size_t) i];
        }
        for (auto& v : h)
            v /= sum;
        return h;
    }

    /** Every factor-th sample of the filtered signal, sample m standing for the input's sample
        m x factor (the filter's delay is taken out). */
    std::vector<float> decimate (const float* x, int length, int factor, const std::vector<double>& h)
    {
        if (factor <= 1)
            return std::vector<float> (x, x + length);
        const int taps = (int) h.size(), half = taps / 2;
        std::vector<float> y ((size_t) ((length + factor - 1) / factor));
        for (size_t m = 0; m < y.size(); ++m)
        {
            const int first = (int) m * factor - half;
            const int from = std::max (0, -first), to = std::min (taps, length - first);
            double sum = 0.0;
            for (int k = from; k < to; ++k)
                sum += h[(size_t) k] * (double) x[first + k];
            y[m] = (float) sum;
        }
        return y;
    }

    double toDb (double powerRatio) { return powerRatio > 0.0 ? std::max (floorDb, 10.0 * std::log10 (powerRatio)) : floorDb; }
} // namespace

BandEffect measureBandEffect (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                              double sampleRate, double windowSeconds)
{
    BandEffect effect;
    effect.windowSeconds = windowSeconds;

    const int length = std::min (input.getNumSamples(), output.getNumSamples());
    const int inChannels = input.getNumChannels(), outChannels = output.getNumChannels();
    if (length <= 0 || inChannels <= 0 || outChannels <= 0 || ! (sampleRate > 0.0) || ! (windowSeconds > 0.0))
        return effect;

    const int hop = std::max (1, (int) std::lround (windowSeconds * sampleRate));
    const int windows = (length + hop - 1) / hop;

    // Band edges halfway (in log frequency) between the centres; the outer edges as far out as
    // their neighbours are, so every band is equally wide on a log axis.
    std::array<double, numCutBands + 1> edges {};
    edges[0] = cutBandCentresHz[0] * cutBandCentresHz[0] / cutBandCentresHz[1];
    for (size_t k = 1; k < (size_t) numCutBands; ++k)
        edges[k] = std::sqrt (cutBandCentresHz[k - 1] * cutBandCentresHz[k]);
    edges[numCutBands] = cutBandCentresHz[numCutBands - 1] * cutBandCentresHz[numCutBands - 1]
                       / cutBandCentresHz[numCutBands - 2];

    // Each band is measured with frames long enough for its width. The two lowest bands are only
    // 26 and 34 Hz wide and a bass note often sits a few hertz from their edge, so their frames
    // are about 0.7 s long; the bands up to 426 Hz take a third of a second and the rest a tenth.
    // With a Blackman-Harris taper a tone then spills less than -90 dB into the band next door
    // once it is 4 bins from the edge.
    //
    // The long frames only need the low end, so they run on the signal decimated to a rate about
    // fifteen times the top of their bands: the transforms stay small enough to remain in the
    // cache, which makes the meter many times faster on long renders.
    //
    // A window is covered by evenly spaced frames no further apart than a quarter frame, so the
    // tapers overlap to a nearly even weight and a click counts the same wherever it falls; the
    // long frames reach well beyond their window, the short ones take several per window.
    struct Resolution
    {
        double seconds;
        int firstBand, lastBand;
        double lowestRate; // 0: the full rate
    };
    constexpr Resolution resolutions[] { { 0.6, 0, 1, 1200.0 }, { 0.3, 2, 4, 4800.0 }, { 0.075, 5, numCutBands - 1, 0.0 } };

    struct Analyser
    {
        int factor = 1;                    // decimation
        size_t frame = 256;
        int framesPerWindow = 1;
        std::unique_ptr<Fft> fft;
        std::vector<double> taper;
        double toMeanSquare = 0.0;
        std::vector<int> bandOfBin;
        std::vector<std::vector<float>> in, out; // per channel, at the decimated rate
        int length = 0;
    };
    std::vector<Analyser> analysers;
    size_t largestFrame = 0;
    for (const auto& r : resolutions)
    {
        Analyser a;
        while (r.lowestRate > 0.0 && sampleRate / (2 * a.factor) >= r.lowestRate)
            a.factor *= 2;
        const double rate = sampleRate / a.factor;

        while ((double) a.frame < r.seconds * rate)
            a.frame <<= 1;
        largestFrame = std::max (largestFrame, a.frame);
        a.fft = std::make_unique<Fft> (a.frame);
        a.framesPerWindow = std::max (1, (int) std::ceil ((double) hop / a.factor / (double) (a.frame / 4)));

        a.taper.resize (a.frame);
        double taperPower = 0.0;
        for (size_t i = 0; i < a.frame; ++i)
        {
            const double p = juce::MathConstants<double>::twoPi * (double) i / (double) a.frame;
            a.taper[i] = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2.0 * p) - 0.01168 * std::cos (3.0 * p);
            taperPower += a.taper[i] * a.taper[i];
        }
        // One-sided bin energies to the mean square of the tapered frame.
        a.toMeanSquare = 2.0 / ((double) a.frame * taperPower);

        a.bandOfBin.assign (a.frame / 2, -1);
        for (size_t bin = 1; bin < a.frame / 2; ++bin)
        {
            const double hz = (double) bin * rate / (double) a.frame;
            for (int k = r.firstBand; k <= r.lastBand; ++k)
                if (hz >= edges[(size_t) k] && hz < edges[(size_t) k + 1])
                    a.bandOfBin[bin] = k;
        }

        const auto lowPass = decimationFilter (sampleRate, a.factor, 1.2 * edges[(size_t) r.lastBand + 1]);
        a.length = (length + a.factor - 1) / a.factor;
        for (int c = 0; c < inChannels; ++c)
            a.in.push_back (decimate (input.getReadPointer (c), length, a.factor, lowPass));
        for (int c = 0; c < outChannels; ++c)
            a.out.push_back (decimate (output.getReadPointer (c), length, a.factor, lowPass));
        analysers.push_back (std::move (a));
    }

    using Energies = std::array<double, numCutBands>;
    Energies totalIn {}, totalOut {};
    std::array<bool, numCutBands> everMeasured {};
    std::vector<double> zr (largestFrame), zi (largestFrame);
    effect.overTime.reserve ((size_t) windows);

    for (int w = 0; w < windows; ++w)
    {
        Energies in {}, out {};
        for (const auto& a : analysers)
        {
            Energies bandIn {}, bandOut {};
            for (int f = 0; f < a.framesPerWindow; ++f)
            {
                const double centre = (double) w * hop + (f + 0.5) * (double) hop / a.framesPerWindow;
                const juce::int64 start = (juce::int64) std::lround (centre / a.factor) - (juce::int64) (a.frame / 2);

                // Input and output of one channel share one transform: the input as the real part
                // and the output as the imaginary part, separated afterwards by the symmetry of
                // the spectra of real signals.
                for (int c = 0; c < std::max (inChannels, outChannels); ++c)
                {
                    const float* x = c < inChannels ? a.in[(size_t) c].data() : nullptr;
                    const float* y = c < outChannels ? a.out[(size_t) c].data() : nullptr;
                    const auto from = (size_t) std::clamp<juce::int64> (-start, 0, (juce::int64) a.frame);
                    const auto to = (size_t) std::clamp<juce::int64> ((juce::int64) a.length - start, 0, (juce::int64) a.frame);
                    std::fill (zr.begin(), zr.begin() + (std::ptrdiff_t) a.frame, 0.0);
                    std::fill (zi.begin(), zi.begin() + (std::ptrdiff_t) a.frame, 0.0);
                    for (size_t i = from; i < to; ++i)
                    {
                        const auto s = start + (juce::int64) i;
                        zr[i] = x != nullptr ? (double) x[s] * a.taper[i] : 0.0;
                        zi[i] = y != nullptr ? (double) y[s] * a.taper[i] : 0.0;
                    }
                    a.fft->perform (zr.data(), zi.data());
                    for (size_t bin = 1; bin < a.frame / 2; ++bin)
                    {
                        const int k = a.bandOfBin[bin];
                        if (k < 0)
                            continue;
                        const size_t mirror = a.frame - bin;
                        // X = (p + conj q) / 2 and Y = (p - conj q) / 2i, p and q the bins at k and
                        // N - k; only their energies count.
                        const double xr = 0.5 * (zr[bin] + zr[mirror]), xi = 0.5 * (zi[bin] - zi[mirror]);
                        const double yr = 0.5 * (zi[bin] + zi[mirror]), yi = 0.5 * (zr[mirror] - zr[bin]);
                        bandIn[(size_t) k] += xr * xr + xi * xi;
                        bandOut[(size_t) k] += yr * yr + yi * yi;
                    }
                }
            }
            const double scale = a.toMeanSquare / (double) a.framesPerWindow;
            for (size_t k = 0; k < (size_t) numCutBands; ++k)
            {
                in[k] += bandIn[k] * scale / (double) inChannels;
                out[k] += bandOut[k] * scale / (double) outChannels;
            }
        }

        const double loudest = *std::max_element (in.begin(), in.end());
        BandValues values {};
        for (size_t k = 0; k < (size_t) numCutBands; ++k)
        {
            if (in[k] < silentMeanSquare || in[k] < loudest * silentBelowLoudest)
                continue;
            values[k] = toDb (out[k] / in[k]);
            totalIn[k] += in[k];
            totalOut[k] += out[k];
            everMeasured[k] = true;
        }
        effect.overTime.push_back (values);
    }

    // Energy-weighted over the windows in which the band was measured: loud stretches count for
    // as much as they are heard, and silence in the input does not dilute the result.
    const double loudestTotal = *std::max_element (totalIn.begin(), totalIn.end());
    for (size_t k = 0; k < (size_t) numCutBands; ++k)
        if (everMeasured[k] && totalIn[k] >= loudestTotal * silentBelowLoudest)
            effect.average[k] = toDb (totalOut[k] / totalIn[k]);

    return effect;
}

} // namespace tavrel::render
