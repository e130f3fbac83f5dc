// Cost of the analysis as one hop after another runs it: the two banks and the level followers
// per sample, then per hop the band amplitudes and the onset detector; the same without the
// detector (what the detector adds is the difference); and the detector alone.
// Run:  build/bench/tavrel_bench --benchmark_filter=Onset
// Figures are ns per stereo sample ("per_sample") and ns per hop ("per_hop").

#include "engine/AnalysisFrontEnd.h"
#include "engine/OnsetDetector.h"
#include "engine/SimdLevel.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int hop = 16;
    constexpr int length = 48000;

    /** Drum-like material: a decaying noise hit every 90 ms over a quieter noise floor, so the
        detector sees onsets, decays and steady stretches. */
    std::vector<float> hits (juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<float> v ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            const double sinceHit = (i % 4320) / rate;
            const double env = 0.05 + 0.9 * std::exp (-sinceHit / 0.03);
            v[(size_t) i] = (float) (env * (random.nextFloat() * 2.0f - 1.0f));
        }
        return v;
    }

    /** The material's analysis, hop by hop, as the engine runs it: the front end over each
        hop of both channels, then `afterHop` with what the hop reads. */
    struct HopByHop
    {
        tavrel::AnalysisFrontEnd frontEnd;
        std::vector<float> left = hits (1), right = hits (2);
        const std::vector<float> dryLeft = left, dryRight = right;

        HopByHop()
        {
            frontEnd.design (rate);
            frontEnd.setKernels (tavrel::kernelsFor (tavrel::fastestSimdLevel()));
        }

        template <typename AfterHop>
        void run (AfterHop&& afterHop)
        {
            for (int start = 0; start + hop <= length; start += hop)
            {
                float* channels[] { left.data() + start, right.data() + start };
                const float* dry[] { dryLeft.data() + start, dryRight.data() + start };
                frontEnd.analyseSpan (channels, dry, 2, 0, hop);
                afterHop (frontEnd.amplitudes (2));
            }
        }
    };

    void setPerSample (benchmark::State& state)
    {
        state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * length,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_OnsetAnalysisFrontEnd (benchmark::State& state)
    {
        HopByHop analysis;
        // On the heap, as in the engine: on the stack beside the front end the same detector
        // measured several nanoseconds a hop slower, an artefact of where the two objects fall.
        auto detector = std::make_unique<tavrel::OnsetDetector>();
        detector->design (rate, hop);
        int onsets = 0;
        for (auto _ : state)
        {
            analysis.run ([&] (const tavrel::BandArray& a) { onsets += detector->step (a) ? 1 : 0; });
            benchmark::DoNotOptimize (onsets);
        }
        setPerSample (state);
    }

    void BM_OnsetAnalysisWithoutTheDetector (benchmark::State& state)
    {
        HopByHop analysis;
        float sum = 0.0f;
        for (auto _ : state)
        {
            analysis.run ([&] (const tavrel::BandArray& a) { sum += a[3]; });
            benchmark::DoNotOptimize (sum);
        }
        setPerSample (state);
    }

    void BM_OnsetDetectorStep (benchmark::State& state)
    {
        // The frames of the same material, taken once; only the detector is timed.
        std::vector<tavrel::BandArray> frames;
        HopByHop().run ([&] (const tavrel::BandArray& a) { frames.push_back (a); });
        tavrel::OnsetDetector detector;
        detector.design (rate, hop);
        int onsets = 0;
        for (auto _ : state)
        {
            for (const auto& frame : frames)
                onsets += detector.step (frame) ? 1 : 0;
            benchmark::DoNotOptimize (onsets);
        }
        state.counters["per_hop"] = benchmark::Counter ((double) state.iterations() * (double) frames.size(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
} // namespace

BENCHMARK (BM_OnsetAnalysisFrontEnd);
BENCHMARK (BM_OnsetDetectorStep);
BENCHMARK (BM_OnsetAnalysisWithoutTheDetector);
