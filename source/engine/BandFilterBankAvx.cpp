// Compiled with -mavx. Only code reached through processStereoAvx and processStereoWithLevelsAvx
// may live here: any inline function emitted in this file could otherwise be picked by the linker
// for callers on processors without AVX. The arithmetic is the engine's own
// (engine/LaneArithmetic.h), over four bands (or samples) to an instruction.

#include "engine/BandFilterBank.h"
#include "engine/InputLevel.h"
#include "engine/LaneArithmetic.h"
#include "engine/LaneAvx.h"

#include <immintrin.h>

#include <limits>

namespace tavrel::detail
{

namespace
{
    constexpr int chunkLength = 64;

    // Lane4 (engine/LaneAvx.h): four bands, or four samples, side by side.

    struct BandGroup
    {
        Lane4 y1, y2, power;
    };

    inline BandGroup loadGroup (const BandFilterBank& b, int k) noexcept
    {
        return { { _mm256_load_pd (b.y1 + k) }, { _mm256_load_pd (b.y2 + k) }, { _mm256_load_pd (b.power + k) } };
    }

    inline void storeGroup (BandFilterBank& b, int k, const BandGroup& g) noexcept
    {
        _mm256_store_pd (b.y1 + k, g.y1.v);
        _mm256_store_pd (b.y2 + k, g.y2.v);
        _mm256_store_pd (b.power + k, g.power.v);
    }

    inline void step (BandGroup& g, const BandFilterBank& b, int k, Lane4 dx, Lane4 attack, Lane4 release) noexcept
    {
        detail::bankStep (Lane4 { _mm256_load_pd (b.b0 + k) }, Lane4 { _mm256_load_pd (b.a1 + k) }, Lane4 { _mm256_load_pd (b.a2 + k) }, dx,
                          g.y1, g.y2, g.power, attack, release);
    }

    // The input level followers' targets, four samples to an instruction.
    inline void levelTargetsOfFour (const float* left, const float* right, float* targets) noexcept
    {
        const Lane4 half { _mm256_set1_pd (0.5) }, largest { _mm256_set1_pd ((double) std::numeric_limits<float>::max()) };
        const Lane4 l { _mm256_cvtps_pd (_mm_loadu_ps (left)) }, r { _mm256_cvtps_pd (_mm_loadu_ps (right)) };
        _mm_storeu_ps (targets, _mm256_cvtpd_ps (detail::stereoLevelTarget (l, r, half, largest).v));
    }

    inline void levelTargets (const float* left, const float* right, int n, float* targets) noexcept
    {
        detail::inGroupsOf<4> (left, right, n, targets, [] (const float* l, const float* r, float* t) { levelTargetsOfFour (l, r, t); });
    }

    struct Levels
    {
        float targets[chunkLength];
        InputLevelFollowers* followers;
    };

    // One channel over a chunk. The input differences are formed first (as the scalar code forms
    // them sample by sample); then each set of twelve bands runs through the whole chunk with its
    // state in registers, three independent four-band groups at a time to hide the latency. Where
    // the followers ride along, their steps share the first set's loop: each is a serial chain of
    // about ten cycles a sample that would stand alone in a loop of its own, and here runs in the
    // shadow of the bands' vector work.
    template <bool withLevels>
    void processChunk (BandFilterBank& b, const float* x, int numSamples, Levels* levels) noexcept
    {
        alignas (32) double dx[chunkLength];
        detail::inputDifferences (b.x1, b.x2, x, numSamples, dx);

        const Lane4 attack { _mm256_set1_pd (b.attackCoef) }, release { _mm256_set1_pd (b.releaseCoef) };

        for (int k = 0; k < numBands; k += 12)
        {
            BandGroup g0 = loadGroup (b, k), g1 = loadGroup (b, k + 4), g2 = loadGroup (b, k + 8);
            const bool ride = withLevels && k == 0;
            InputLevelFollowers followers; // a copy of its own, which the stores below cannot touch
            if (ride)
                followers = *levels->followers;

            for (int i = 0; i < numSamples; ++i)
            {
                const Lane4 d { _mm256_broadcast_sd (dx + i) };
                step (g0, b, k, d, attack, release);
                step (g1, b, k + 4, d, attack, release);
                step (g2, b, k + 8, d, attack, release);
                if (ride)
                    stepInputLevels (followers, levels->targets[i], followers.level, followers.phaseLevel);
            }

            if (ride)
            {
                levels->followers->level = followers.level;
                levels->followers->phaseLevel = followers.phaseLevel;
            }
            storeGroup (b, k, g0);
            storeGroup (b, k + 4, g1);
            storeGroup (b, k + 8, g2);
        }
    }
} // namespace

void processStereoAvx (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right, int numSamples) noexcept
{
    static_assert (numBands % 12 == 0, "bands are processed twelve at a time");

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = numSamples - start < chunkLength ? numSamples - start : chunkLength;
        processChunk<false> (bank0, left + start, n, nullptr);
        processChunk<false> (bank1, right + start, n, nullptr);
    }

    // Leave the upper halves clean for any SSE code that follows.
    _mm256_zeroupper();
}

void processStereoWithLevelsAvx (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right,
                                 int numSamples, const float* dryLeft, const float* dryRight, InputLevelFollowers& followers,
                                 const int* snapshotAt, int numSnapshots, AnalysisSnapshot* snapshots) noexcept
{
    // The pieces between the snapshots one after the other, each in chunks: the banks' state is
    // back in memory at every chunk's end, where a snapshot reads it.
    Levels levels;
    levels.followers = &followers;
    int from = 0;
    for (int j = 0; j <= numSnapshots; ++j)
    {
        const int to = j < numSnapshots ? snapshotAt[j] : numSamples;
        for (int start = from; start < to; start += chunkLength)
        {
            const int n = to - start < chunkLength ? to - start : chunkLength;
            levelTargets (dryLeft + start, dryRight + start, n, levels.targets);
            processChunk<true> (bank0, left + start, n, &levels);
            processChunk<false> (bank1, right + start, n, nullptr);
        }
        if (j < numSnapshots)
            takeSnapshot (snapshots[j], bank0, bank1, followers);
        from = to;
    }
    _mm256_zeroupper();
}

} // namespace tavrel::detail
