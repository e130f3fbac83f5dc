// The whole engine at work: LayerEngine::process per stereo sample at 48 kHz in blocks of 512,
// with three peers, Complement 100 %, Preserve 0 and all twelve equaliser bands cutting; one
// instance, and four instances of one group processed in turn as a host would. The settled path
// (Complement 0) is the baseline of a layer that is not being cut.
//
// Counters: per_sample = ns per stereo sample and instance; realtime_factor = seconds of audio
// processed per second of CPU (for the group benchmark: audio of all four layers together).

#include "engine/LayerEngine.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    struct Layer
    {
        explicit Layer (juce::int64 seed, float complement, std::optional<tavrel::SimdLevel> level = {})
        {
            if (level)
                engine.forceSimdLevel (*level);
            engine.prepare (sampleRate, blockSize, 2);
            parameters.complement = complement;
            parameters.preserve = 0.0f;
            input.setSize (2, blockSize * 16);
            // Pink-ish noise (a leaky integrator over white noise) so every band carries energy.
            juce::Random random (seed);
            for (int c = 0; c < 2; ++c)
            {
                float state = 0.0f;
                for (int i = 0; i < input.getNumSamples(); ++i)
                {
                    const float white = random.nextFloat() * 2.0f - 1.0f;
                    state = 0.97f * state + 0.03f * white;
                    input.setSample (c, i, 0.3f * (0.5f * white + 4.0f * state));
                }
            }
            work.setSize (2, blockSize);
        }

        void processBlock (const tavrel::PeerDescriptor* peers, int peerCount)
        {
            const int start = (block++ % 16) * blockSize;
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, input, c, start, blockSize);
            engine.setParameters (parameters);
            engine.setPeers (peers, peerCount);
            engine.setGroupState (false, false);
            engine.process (work);
        }

        int bandsCutting() const
        {
            int n = 0;
            for (int k = 0; k < tavrel::numEqBands; ++k)
                n += engine.getEqualiser().isBandEnabled (k) ? 1 : 0;
            return n;
        }

        tavrel::PeerDescriptor asPeer() const
        {
            tavrel::PeerDescriptor p;
            p.role = engine.getPublishedRole();
            p.spectrum = engine.getSpectrum();
            p.onsetAgeMs = engine.getOnsetAgeMs();
            return p;
        }

        tavrel::LayerEngine engine;
        tavrel::EngineParameters parameters;
        juce::AudioBuffer<float> input, work;
        int block = 0;
    };

    /** Three peers that compete with a sustained layer in every band. */
    std::vector<tavrel::PeerDescriptor> competingPeers()
    {
        std::vector<tavrel::PeerDescriptor> peers (3);
        for (auto& p : peers)
        {
            p.role.attackShare = 0.2f;
            p.role.bodyShare = 0.6f;
            p.role.tailShare = 0.2f;
            p.role.confidence = 1.0f;
            p.role.strength = 0.8f;
            p.role.valid = true;
            p.spectrum.fill (1.0f);
        }
        return peers;
    }

    void reportRate (benchmark::State& state, int instances)
    {
        const double samples = (double) state.iterations() * blockSize * instances;
        state.SetItemsProcessed ((int64_t) samples);
        state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        // Seconds of audio (of one layer) per second: a rate of samples / sampleRate.
        state.counters["realtime_factor"] = benchmark::Counter (samples / sampleRate / instances, benchmark::Counter::kIsRate);
    }

    void engineFullActivity (benchmark::State& state, std::optional<tavrel::SimdLevel> level)
    {
        if (level && ! tavrel::runsOnThisProcessor (*level))
        {
            state.SkipWithError ("this processor does not run this level");
            return;
        }
        Layer layer (1, 1.0f, level);
        const auto peers = competingPeers();
        for (int i = 0; i < 400; ++i) // about four seconds: the role settles and the cuts are deep
            layer.processBlock (peers.data(), 3);

        for (auto _ : state)
            layer.processBlock (peers.data(), 3);

        reportRate (state, 1);
        state.counters["bands_cutting"] = layer.bandsCutting();
        state.counters["deepest_cut_db"] = layer.engine.getMaxCutDb();
    }

    void BM_EngineFullActivity (benchmark::State& state) { engineFullActivity (state, {}); }
    /** The same at the AVX level, whose equaliser runs span by span: the baseline of the
        AVX-512 level's passes on the same machine. */
    void BM_EngineFullActivityAvx (benchmark::State& state) { engineFullActivity (state, tavrel::SimdLevel::avx); }
    /** And at the two levels below, for the figures of every level (processors without AVX,
        and the plain path every other is held to). */
    void BM_EngineFullActivitySse2 (benchmark::State& state) { engineFullActivity (state, tavrel::SimdLevel::sse2); }
    void BM_EngineFullActivityScalar (benchmark::State& state) { engineFullActivity (state, tavrel::SimdLevel::scalar); }

    void BM_EngineGroupOfFour (benchmark::State& state)
    {
        std::vector<std::unique_ptr<Layer>> layers;
        for (int i = 0; i < 4; ++i)
            layers.push_back (std::make_unique<Layer> (10 + i, 1.0f));

        // Each layer's peers are the other three, refreshed every block as the processor does.
        const auto processGroup = [&layers]
        {
            for (size_t i = 0; i < layers.size(); ++i)
            {
                tavrel::PeerDescriptor peers[3];
                int n = 0;
                for (size_t j = 0; j < layers.size(); ++j)
                    if (j != i)
                        peers[n++] = layers[j]->asPeer();
                layers[i]->processBlock (peers, n);
            }
        };

        for (int i = 0; i < 400; ++i)
            processGroup();

        for (auto _ : state)
            processGroup();

        reportRate (state, 4);
        int cutting = 0;
        for (auto& l : layers)
            cutting += l->bandsCutting();
        state.counters["bands_cutting"] = cutting / 4.0;
    }

    void BM_EngineSettledComplementZero (benchmark::State& state)
    {
        Layer layer (2, 0.0f);
        const auto peers = competingPeers();
        for (int i = 0; i < 400; ++i)
            layer.processBlock (peers.data(), 3);

        for (auto _ : state)
            layer.processBlock (peers.data(), 3);

        reportRate (state, 1);
        state.counters["bands_cutting"] = layer.bandsCutting();
    }
} // namespace

BENCHMARK (BM_EngineFullActivity);
BENCHMARK (BM_EngineFullActivityAvx);
BENCHMARK (BM_EngineFullActivitySse2);
BENCHMARK (BM_EngineFullActivityScalar);
BENCHMARK (BM_EngineGroupOfFour);
BENCHMARK (BM_EngineSettledComplementZero);
