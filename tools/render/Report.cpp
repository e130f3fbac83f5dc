#include "Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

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

    // Two onset estimates closer than this are the same onset seen in two blocks. The plug-in's
    // detector holds off for 45 ms after each onset, so real ones are always further apart.
    constexpr double sameOnsetSeconds = 0.005;

    //==============================================================================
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

    double finiteOr (float value, double fallback) { return std::isfinite (value) ? (double) value : fallback; }

    /** Keeps the JSON short and stable: the numbers carry no digits beyond what they mean.
        Dividing by the power of ten (rather than multiplying by its inverse) lands on the double
        nearest the decimal, which the JSON writer then prints without a tail of digits. */
    double rounded (double value, int decimals)
    {
        const double scale = std::pow (10.0, decimals);
        return std::round (value * scale) / scale;
    }

    juce::var optionalDb (const std::optional<double>& v)
    {
        return v.has_value() ? juce::var (rounded (*v, 3)) : juce::var();
    }

    juce::var bandArray (const BandValues& values)
    {
        juce::Array<juce::var> a;
        for (const auto& v : values)
            a.add (optionalDb (v));
        return a;
    }

    juce::var sharesObject (const std::array<double, 3>& shares)
    {
        auto o = std::make_unique<juce::DynamicObject>();
        o->setProperty ("attack", rounded (shares[attackRole], 4));
        o->setProperty ("body", rounded (shares[bodyRole], 4));
        o->setProperty ("tail", rounded (shares[tailRole], 4));
        return o.release();
    }

    int dominantOf (const LayerFrame& f)
    {
        if (! f.hasAnalysis)
            return noRole;
        const double shares[3] { finiteOr (f.attackShare, 0.0), finiteOr (f.bodyShare, 0.0), finiteOr (f.tailShare, 0.0) };
        int best = attackRole;
        for (int r = bodyRole; r <= tailRole; ++r)
            if (shares[r] > shares[best])
                best = r;
        // An analysis that gives no role any share names none.
        return shares[best] > 0.0 ? best : noRole;
    }

    std::string formatted (const char* format, double value)
    {
        char text[64];
        std::snprintf (text, sizeof (text), format, value);
        return text;
    }

    juce::String groupNameOf (int group)
    {
        if (group < 1 || group > 26)
            return juce::String (group);
        return juce::String::charToString ((juce::juce_wchar) ('A' + group - 1));
    }

    std::string bandHeading (double hz)
    {
        return hz < 1000.0 ? formatted ("%.0f", hz) : formatted ("%.1fk", hz / 1000.0);
    }
} // namespace

//==============================================================================
const char* roleName (int role)
{
    switch (role)
    {
        case attackRole: return "Attack";
        case bodyRole: return "Body";
        case tailRole: return "Tail";
        default: return "None";
    }
}

char roleLetter (int role)
{
    switch (role)
    {
        case attackRole: return 'A';
        case bodyRole: return 'B';
        case tailRole: return 'T';
        default: return '-';
    }
}


//==============================================================================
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

//==============================================================================
ReportData analyse (const RenderResult& result)
{
    ReportData report;
    report.sampleRate = result.sampleRate;
    report.blockSize = result.blockSize;
    report.group = result.group;
    report.groupName = groupNameOf (result.group);
    report.blockSeconds = result.sampleRate > 0.0 ? (double) result.blockSize / result.sampleRate : 0.0;

    for (const auto& layer : result.layers)
    {
        double seconds = result.sampleRate > 0.0 ? (double) std::max (layer.input.getNumSamples(), layer.output.getNumSamples()) / result.sampleRate : 0.0;
        if (! layer.frames.empty())
            seconds = std::max (seconds, layer.frames.back().timeSeconds);
        report.durationSeconds = std::max (report.durationSeconds, seconds);
    }
    report.warmUpSeconds = std::min (roleWarmUpSeconds, 0.5 * report.durationSeconds);

    for (const auto& layer : result.layers)
    {
        LayerReport l;
        l.name = layer.settings.name.isNotEmpty() ? layer.settings.name : layer.settings.file.getFileNameWithoutExtension();
        l.file = layer.settings.file.getFileName();
        l.memberId = layer.memberId;
        l.isLeader = layer.isLeader;

        std::array<int, 3> dominantCounts {};
        std::array<double, 3> shareSums {};
        double confidenceSum = 0.0, strengthSum = 0.0;
        std::array<double, numAnalysisBands> spectrumSum {};
        std::optional<double> lastOnset;

        l.dominantPerBlock.reserve (layer.frames.size());
        for (const auto& f : layer.frames)
        {
            const int dominant = dominantOf (f);
            l.dominantPerBlock.push_back (dominant);

            if (f.timeSeconds > report.warmUpSeconds + 1.0e-9)
            {
                ++l.blocksCounted;
                if (f.hasAnalysis)
                {
                    ++l.blocksAnalysed;
                    if (dominant != noRole)
                        ++dominantCounts[(size_t) dominant];
                    shareSums[attackRole] += finiteOr (f.attackShare, 0.0);
                    shareSums[bodyRole] += finiteOr (f.bodyShare, 0.0);
                    shareSums[tailRole] += finiteOr (f.tailShare, 0.0);
                    confidenceSum += finiteOr (f.confidence, 0.0);
                    strengthSum += finiteOr (f.strength, 0.0);
                    for (size_t k = 0; k < spectrumSum.size(); ++k)
                        spectrumSum[k] += finiteOr (f.spectrum[k], 0.0);
                }
            }

            const double cut = finiteOr (f.maxCutDb, 0.0);
            if (cut > l.largestCutDb)
            {
                l.largestCutDb = cut;
                l.largestCutTime = f.timeSeconds;
            }

            // The published age counts up from the last onset; a new onset shows as an age that
            // places the onset later than the one before. Comparing the implied onset times
            // rather than consecutive ages also keeps an onset seen again after a block without
            // a readout from counting twice.
            const float age = f.onsetAgeMs;
            if (std::isfinite (age) && age >= 0.0f && age < 65535.0f)
            {
                const double at = std::max (0.0, f.timeSeconds - (double) age / 1000.0);
                if (! lastOnset.has_value() || at > *lastOnset + sameOnsetSeconds)
                    l.onsets.push_back (at);
                if (! lastOnset.has_value() || at > *lastOnset)
                    lastOnset = at;
            }
        }

        if (l.blocksCounted > 0)
            l.analysedFraction = (double) l.blocksAnalysed / (double) l.blocksCounted;
        if (l.blocksAnalysed > 0)
        {
            const double n = (double) l.blocksAnalysed;
            for (size_t r = 0; r < 3; ++r)
            {
                l.roleShares[r] = (double) dominantCounts[r] / n;
                l.meanShares[r] = shareSums[r] / n;
            }
            l.meanConfidence = confidenceSum / n;
            l.meanStrength = strengthSum / n;
            for (size_t k = 0; k < spectrumSum.size(); ++k)
                l.meanSpectrum[k] = spectrumSum[k] / n;

            const auto most = std::max_element (dominantCounts.begin(), dominantCounts.end());
            if (*most > 0)
                l.dominantRole = (int) (most - dominantCounts.begin());
        }

        l.bandEffect = measureBandEffect (layer.input, layer.output, result.sampleRate, bandEffectWindowSeconds);
        report.layers.push_back (std::move (l));
    }
    return report;
}

//==============================================================================
void printTable (const ReportData& report, std::ostream& out)
{
    char line[512];
    std::snprintf (line, sizeof (line), "Tavrel render: Group %s, %.0f Hz, blocks of %d, %.2f s; roles counted after %.2f s\n\n",
                   report.groupName.toRawUTF8(), report.sampleRate, report.blockSize, report.durationSeconds,
                   report.warmUpSeconds);
    out << line;

    size_t nameWidth = 5;
    for (const auto& l : report.layers)
        nameWidth = std::max (nameWidth, (size_t) l.name.length() + (l.isLeader ? 2 : 0));
    nameWidth = std::min (nameWidth, (size_t) 24);
    const int w = (int) nameWidth;

    std::snprintf (line, sizeof (line), "%-*s  %-6s %6s  %6s %6s %6s  %8s  %5s  %-20s %6s\n", w, "layer", "role", "share",
                   "attack", "body", "tail", "analysed", "conf", "largest cut", "onsets");
    out << line;
    for (const auto& l : report.layers)
    {
        const auto name = (l.isLeader ? "* " : "") + l.name.substring (0, w - (l.isLeader ? 2 : 0));
        const double share = l.dominantRole != noRole ? 100.0 * l.roleShares[(size_t) l.dominantRole] : 0.0;
        const std::string cut = l.largestCutTime.has_value()
                                  ? formatted ("%5.2f dB", l.largestCutDb) + formatted (" at %6.2f s", *l.largestCutTime)
                                  : "none";
        std::snprintf (line, sizeof (line), "%-*s  %-6s %5.0f%%  %5.0f%% %5.0f%% %5.0f%%  %7.0f%%  %5.2f  %-20s %6zu\n", w,
                       name.toRawUTF8(), roleName (l.dominantRole), share, 100.0 * l.roleShares[attackRole],
                       100.0 * l.roleShares[bodyRole], 100.0 * l.roleShares[tailRole], 100.0 * l.analysedFraction,
                       l.meanConfidence, cut.c_str(), l.onsets.size());
        out << line;
    }

    out << "\nEffect on each layer's audio, dB per cut band (output against input over the whole render;\n"
           "negative is a cut, - where the input is silent in that band)\n";
    std::string heading (nameWidth, ' ');
    heading.replace (0, 5, "layer");
    for (const double hz : cutBandCentresHz)
    {
        const auto label = bandHeading (hz);
        heading += std::string (label.size() < 7 ? 7 - label.size() : 1, ' ') + label;
    }
    out << heading << "\n";
    for (const auto& l : report.layers)
    {
        std::string row = (l.isLeader ? "* " : "") + l.name.substring (0, w - (l.isLeader ? 2 : 0)).toStdString();
        row.resize (nameWidth, ' ');
        for (const auto& v : l.bandEffect.average)
            row += v.has_value() ? formatted ("%7.2f", std::abs (*v) < 0.005 ? 0.0 : *v) : std::string ("      -");
        out << row << "\n";
    }

    bool anyLeader = false;
    for (const auto& l : report.layers)
        anyLeader = anyLeader || l.isLeader;
    if (anyLeader)
        out << "\n* Leader: its own sound is kept, the others make room for it.\n";
    out.flush();
}

//==============================================================================
juce::var toJson (const ReportData& report)
{
    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("format", "tavrel-render-report");
    root->setProperty ("version", 1);
    root->setProperty ("sampleRate", report.sampleRate);
    root->setProperty ("blockSize", report.blockSize);
    root->setProperty ("group", report.groupName);
    root->setProperty ("durationSeconds", rounded (report.durationSeconds, 4));
    root->setProperty ("warmUpSeconds", rounded (report.warmUpSeconds, 4));

    juce::Array<juce::var> centres, analysisCentres;
    for (const double hz : cutBandCentresHz)
        centres.add (hz);
    for (const double hz : analysisBandCentresHz)
        analysisCentres.add (hz);
    root->setProperty ("bandCentresHz", centres);
    root->setProperty ("analysisBandCentresHz", analysisCentres);

    juce::Array<juce::var> layers;
    for (const auto& l : report.layers)
    {
        auto o = std::make_unique<juce::DynamicObject>();
        o->setProperty ("name", l.name);
        o->setProperty ("file", l.file);
        o->setProperty ("memberId", (int) l.memberId);
        o->setProperty ("leader", l.isLeader);
        o->setProperty ("dominantRole", l.dominantRole != noRole ? juce::var (roleName (l.dominantRole)) : juce::var());
        o->setProperty ("roleShares", sharesObject (l.roleShares));
        o->setProperty ("meanShares", sharesObject (l.meanShares));
        o->setProperty ("analysedFraction", rounded (l.analysedFraction, 4));
        o->setProperty ("meanConfidence", rounded (l.meanConfidence, 4));
        o->setProperty ("meanStrength", rounded (l.meanStrength, 4));
        o->setProperty ("largestCutDb", rounded (l.largestCutDb, 3));
        o->setProperty ("largestCutTime", l.largestCutTime.has_value() ? juce::var (rounded (*l.largestCutTime, 4)) : juce::var());
        o->setProperty ("bandEffectDb", bandArray (l.bandEffect.average));

        auto overTime = std::make_unique<juce::DynamicObject>();
        overTime->setProperty ("windowSeconds", l.bandEffect.windowSeconds);
        juce::Array<juce::var> rows;
        for (const auto& values : l.bandEffect.overTime)
            rows.add (bandArray (values));
        overTime->setProperty ("values", rows);
        o->setProperty ("bandEffectOverTime", overTime.release());

        auto roles = std::make_unique<juce::DynamicObject>();
        roles->setProperty ("blockSeconds", report.blockSeconds);
        juce::Array<juce::var> letters;
        for (const int r : l.dominantPerBlock)
            letters.add (juce::String::charToString ((juce::juce_wchar) roleLetter (r)));
        roles->setProperty ("dominant", letters);
        o->setProperty ("roleOverTime", roles.release());

        juce::Array<juce::var> spectrum;
        for (const double v : l.meanSpectrum)
            spectrum.add (rounded (v, 4));
        o->setProperty ("meanSpectrum", spectrum);

        juce::Array<juce::var> onsets;
        for (const double t : l.onsets)
            onsets.add (rounded (t, 4));
        o->setProperty ("onsets", onsets);

        layers.add (o.release());
    }
    root->setProperty ("layers", layers);
    return root.release();
}

bool replaceFileAtomically (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    if (target == juce::File() || target.isDirectory())
        return false;
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return false;

    // A hidden sibling, so that the rename stays within one file system and a crash leaves
    // nothing that looks like a finished file.
    const auto temporary = folder.getNonexistentChildFile ("." + target.getFileName() + ".partial", {}, false);
    bool ok = false;
    {
        juce::FileOutputStream stream (temporary);
        if (stream.openedOk())
        {
            // The framework's default line ending is CR LF; these files are read on Unix first.
            stream.setNewLineString ("\n");
            ok = write (stream);
            stream.flush();
            ok = ok && stream.getStatus().wasOk();
        }
    }
    ok = ok && temporary.replaceFileIn (target);
    if (! ok)
        temporary.deleteFile();
    return ok;
}

bool writeJson (const ReportData& report, const juce::File& file)
{
    const auto json = toJson (report);
    return replaceFileAtomically (file, [&json] (juce::OutputStream& out)
    {
        juce::JSON::writeToStream (out, json, false);
        out << juce::newLine;
        return true;
    });
}

} // namespace tavrel::render
