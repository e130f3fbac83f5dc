// The per-sample stages of the engine on their own, to show where its time goes: the cut
// equaliser with all twelve bands cutting (at the level the engine takes here, and at each
// level), and the output stage's settled fast path. Spans of 16 samples, as the engine runs them
// at 48 kHz.

#include "engine/CutEqualiser.h"
#include "engine/InputLevel.h"
#include "engine/OutputStage.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
    constexpr int span = 16;
    constexpr int length = 4096;

    std::vector<float> noise (juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<float> v (length);
        for (auto& x : v)
            x = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
        return v;
    }

    void perSample (benchmark::State& state)
    {
        state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * length,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** All twelve bands cutting (3 to 8.5 dB) and settled, at a vector level. */
    void settleTwelveCuts (tavrel::CutEqualiser& eq, tavrel::SimdLevel level)
    {
        eq.design (48000.0, 16);
        eq.setSimdLevel (level);
        for (int k = 0; k < tavrel::numEqBands; ++k)
            eq.cutTarget[(size_t) k] = 3.0f + 0.5f * (float) k;
        for (int hop = 0; hop < 3000; ++hop)
            eq.update();
    }

    /** The equaliser at the level the engine takes on this processor, or at the one given. */
    void cutEqualiserTwelveBandsStereo (benchmark::State& state, tavrel::SimdLevel level)
    {
        if (! tavrel::runsOnThisProcessor (level))
        {
            state.SkipWithError ("this processor does not run this level");
            return;
        }
        tavrel::CutEqualiser eq;
        settleTwelveCuts (eq, level);

        const auto l = noise (1), r = noise (2);
        std::vector<float> left (length), right (length);
        for (auto _ : state)
        {
            left = l;
            right = r;
            for (int i = 0; i < length; i += span)
            {
                float* channels[] { left.data() + i, right.data() + i };
                eq.process (channels, 2, span);
            }
            benchmark::DoNotOptimize (left[0]);
        }
        perSample (state);
    }

    /** The equaliser handed stretches of 512 samples with each hop's (unchanged) targets, as the
        engine's passes hand them: on AVX-512 a systolic array over each stretch. */
    void BM_CutEqualiserTwelveBandsStereoStretches (benchmark::State& state)
    {
        tavrel::CutEqualiser eq;
        settleTwelveCuts (eq, tavrel::fastestSimdLevel());

        constexpr int stretch = 512;
        int hopCounter = 0;
        const auto schedule = tavrel::StretchSchedule::plan (hopCounter, span, stretch);
        bool activeAfter[tavrel::StretchSchedule::maxSpans];
        tavrel::EqArray targets[tavrel::StretchSchedule::maxSpans];
        for (auto& t : targets)
            t = eq.cutTarget;

        const auto l = noise (1), r = noise (2);
        std::vector<float> left (length), right (length);
        for (auto _ : state)
        {
            left = l;
            right = r;
            for (int i = 0; i < length; i += stretch)
                eq.processStretch (left.data() + i, right.data() + i, schedule, targets, activeAfter);
            benchmark::DoNotOptimize (left[0]);
        }
        perSample (state);
        state.counters["systolic_runs"] = eq.getSystolicRunCount();
    }

    void BM_CutEqualiserTwelveBandsStereo (benchmark::State& state) { cutEqualiserTwelveBandsStereo (state, tavrel::fastestSimdLevel()); }
    void BM_CutEqualiserTwelveBandsStereoScalar (benchmark::State& state) { cutEqualiserTwelveBandsStereo (state, tavrel::SimdLevel::scalar); }
    void BM_CutEqualiserTwelveBandsStereoSse2 (benchmark::State& state) { cutEqualiserTwelveBandsStereo (state, tavrel::SimdLevel::sse2); }

    /** The two input level followers on a stereo input, in spans of a hop: the targets taken
        ahead of the recursion, as the engine runs them. */
    void BM_InputLevelFollowersStereo (benchmark::State& state)
    {
        tavrel::InputLevelFollowers followers;
        followers.attack = 0.9958f;
        followers.release = 0.99974f;
        followers.phaseRelease = 0.9986f;
        const auto l = noise (5), r = noise (6);
        const float* channels[] { l.data(), r.data() };
        float targets[span];
        for (auto _ : state)
        {
            for (int i = 0; i < length; i += span)
            {
                tavrel::inputLevelTargets (channels, 2, i, span, targets);
                followers.follow (targets, span);
            }
            benchmark::DoNotOptimize (followers.level);
        }
        perSample (state);
    }

    /** The same followers with each target computed inside the recursion and the coefficient
        chosen per sample, the form the engine had before: the baseline of the one above. */
    void BM_InputLevelFollowersStereoPerSample (benchmark::State& state)
    {
        const float attack = 0.9958f, release = 0.99974f, phaseRelease = 0.9986f;
        float level = 0.0f, phaseLevel = 0.0f;
        const auto l = noise (5), r = noise (6);
        for (auto _ : state)
        {
            for (int i = 0; i < length; ++i)
            {
                const double x0 = (double) l[(size_t) i], x1 = (double) r[(size_t) i];
                double sum = 0.0;
                sum += x0 * x0;
                sum += x1 * x1;
                const float t = (float) std::min (std::sqrt (0.5 * sum), (double) std::numeric_limits<float>::max());
                level = t + (level - t) * (t > level ? attack : release);
                phaseLevel = t + (phaseLevel - t) * (t > phaseLevel ? attack : phaseRelease);
            }
            benchmark::DoNotOptimize (level);
            benchmark::DoNotOptimize (phaseLevel);
        }
        perSample (state);
    }

    void BM_OutputStageSettledStereo (benchmark::State& state)
    {
        tavrel::OutputStage stage;
        stage.prepare (48000.0);
        stage.reset (false, false);
        const auto l = noise (3), r = noise (4);
        std::vector<float> left (length), right (length);
        for (auto _ : state)
        {
            left = l;
            right = r;
            for (int i = 0; i < length; i += span)
            {
                const float* dry[] { l.data() + i, r.data() + i };
                float* wet[] { left.data() + i, right.data() + i };
                stage.process (dry, wet, 2, span);
            }
            benchmark::DoNotOptimize (left[0]);
        }
        perSample (state);
    }
} // namespace

BENCHMARK (BM_CutEqualiserTwelveBandsStereo);
BENCHMARK (BM_CutEqualiserTwelveBandsStereoStretches);
BENCHMARK (BM_CutEqualiserTwelveBandsStereoScalar);
BENCHMARK (BM_CutEqualiserTwelveBandsStereoSse2);
BENCHMARK (BM_InputLevelFollowersStereo);
BENCHMARK (BM_InputLevelFollowersStereoPerSample);
BENCHMARK (BM_OutputStageSettledStereo);
