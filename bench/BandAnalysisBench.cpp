// Cost of the analysis hot loop. Run:  build/bench/tavrel_bench
// Figures are reported as ns per stereo sample (the "per_sample" counter).

#include "engine/SimdLevel.h"
#include "engine/BandFilterBank.h"
#include "engine/EngineKernels.h"
#include "engine/InputLevel.h"
#include "engine/LayerEngine.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <vector>

namespace
{
    // Samples per channel handed to the kernels in one iteration. Both bank benchmarks also
    // multiply by it when they turn iterations into a cost per sample, so the call and the
    // counters must keep using the same value.
    constexpr int blockLength = 4096;

    // The seed fixes the sequence, so every SIMD level and every run processes identical input.
    // Each value from nextFloat, in [0, 1), is stretched to [-1, 1): 0.25 becomes -0.5.
    std::vector<float> noise (int length, juce::int64 seed)
    {
        juce::Random random (seed);
        std::vector<float> v ((size_t) length);
        for (auto& x : v)
            x = random.nextFloat() * 2.0f - 1.0f;
        return v;
    }

    void bankUpdate (benchmark::State& state, tavrel::SimdLevel level)
    {
        if (! tavrel::runsOnThisProcessor (level))
        {
            // SkipWithError only marks the benchmark as skipped and does not leave the function.
            // The return is what keeps instructions this processor lacks from being executed.
            state.SkipWithError ("this processor does not run this level");
            return;
        }
        const auto& kernels = tavrel::kernelsFor (level);

        tavrel::BandFilterBank left, right;
        // Designing the filters before the timed loop keeps that cost out of the figures. The
        // banks are not designed again between iterations, so filter state carries on from one
        // block to the next.
        left.design (48000.0);
        right.design (48000.0);
        const auto l = noise (blockLength, 1);
        const auto r = noise (blockLength, 2);

        for (auto _ : state)
        {
            kernels.stereoBanks (left, right, l.data(), r.data(), blockLength);
            // The band powers are otherwise unread, so this makes the compiler treat them as used
            // and keep the work that produces them.
            benchmark::DoNotOptimize (left.power[0]);
            benchmark::DoNotOptimize (right.power[0]);
        }

        state.SetItemsProcessed (state.iterations() * blockLength);
        // kIsRate divides the sample count by the elapsed time and kInvert turns that into seconds
        // per sample. For example, 1000 iterations are 4,096,000 samples; done in 4.096 ms they
        // give 1 ns.
        state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * blockLength,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_BankUpdateScalar (benchmark::State& s) { bankUpdate (s, tavrel::SimdLevel::scalar); }
    void BM_BankUpdateSse2 (benchmark::State& s) { bankUpdate (s, tavrel::SimdLevel::sse2); }
    void BM_BankUpdateAvx (benchmark::State& s) { bankUpdate (s, tavrel::SimdLevel::avx); }
    void BM_BankUpdateAvx512 (benchmark::State& s) { bankUpdate (s, tavrel::SimdLevel::avx512); }

    /** A vector bank with the input level followers riding in its loop, as the engine runs them:
        against the bank alone at the same level, what the followers add. */
    void bankWithLevelFollowers (benchmark::State& state, tavrel::SimdLevel level)
    {
        if (! tavrel::runsOnThisProcessor (level))
        {
            state.SkipWithError ("this processor does not run this level");
            return;
        }
        const auto& kernels = tavrel::kernelsFor (level);

        tavrel::BandFilterBank left, right;
        left.design (48000.0);
        right.design (48000.0);
        tavrel::InputLevelFollowers followers;
        // Each coefficient is the share of the distance to the target that remains after one
        // sample. At 48 kHz, 0.9958 gives a time constant of about 1 / 0.0042 = 238 samples, or 5
        // ms; 0.99974 gives about 80 ms and 0.9986 about 15 ms.
        followers.attack = 0.9958f;
        followers.release = 0.99974f;
        followers.phaseRelease = 0.9986f;
        // The seeds match those in bankUpdate, so subtracting its figure at the same level
        // compares equal input.
        const auto l = noise (blockLength, 1);
        const auto r = noise (blockLength, 2);

        for (auto _ : state)
        {
            kernels.stereoBanksWithLevels (left, right, l.data(), r.data(), blockLength, l.data(), r.data(), followers, nullptr, 0, nullptr);
            benchmark::DoNotOptimize (left.power[0]);
            benchmark::DoNotOptimize (right.power[0]);
            benchmark::DoNotOptimize (followers.level);
        }

        state.SetItemsProcessed (state.iterations() * blockLength);
        state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * blockLength,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_BankWithLevelFollowersAvx (benchmark::State& s) { bankWithLevelFollowers (s, tavrel::SimdLevel::avx); }
    void BM_BankWithLevelFollowersAvx512 (benchmark::State& s) { bankWithLevelFollowers (s, tavrel::SimdLevel::avx512); }

    // The whole engine on a stereo layer at 48 kHz: filter banks, level follower, onsets, role
    // tracking and everything else the engine does per sample and per hop.
    void BM_EngineStereo48k (benchmark::State& state)
    {
        tavrel::LayerEngine engine;
        // Prepared for the block size and channel count used below. The parameters keep their
        // defaults and no peers are set, unlike the full-activity runs in EngineBench.
        engine.prepare (48000.0, 512, 2);
        tavrel::EngineParameters p;
        engine.setParameters (p);

        const auto l = noise (512, 3);
        const auto r = noise (512, 4);
        juce::AudioBuffer<float> buffer (2, 512);

        for (auto _ : state)
        {
            // The engine works on the buffer it is given, so the input is restored before each
            // call; otherwise one block's output would become the next block's input. These two
            // copies are part of the measured time.
            buffer.copyFrom (0, 0, l.data(), 512);
            buffer.copyFrom (1, 0, r.data(), 512);
            engine.process (buffer);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        }

        state.SetItemsProcessed (state.iterations() * 512);
        state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * 512,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
} // namespace

BENCHMARK (BM_BankUpdateScalar);
BENCHMARK (BM_BankUpdateSse2);
BENCHMARK (BM_BankUpdateAvx);
BENCHMARK (BM_BankUpdateAvx512);
BENCHMARK (BM_BankWithLevelFollowersAvx);
BENCHMARK (BM_BankWithLevelFollowersAvx512);
BENCHMARK (BM_EngineStereo48k);
