// Compiled with -mavx512f. Only code reached through processStereoAvx512 and
// processStereoWithLevelsAvx512 may live here: any inline function emitted in this file could
// otherwise be picked by the linker for callers on processors without AVX-512. The arithmetic is
// the engine's own (engine/LaneArithmetic.h), over eight bands (or samples) to an instruction.
//
// Both channels' 24 bands at once: six groups of eight bands, six independent recursions in
// flight per sample where the AVX path has three, and the envelope's coefficient chosen through
// a mask register instead of three logic operations.

#include "engine/BandFilterBank.h"
#include "engine/InputLevel.h"
#include "engine/LaneArithmetic.h"
#include "engine/LaneAvx512.h"

#include <immintrin.h>

#include <limits>

namespace tavrel::detail
{

namespace
{
    constexpr int chunkLength = 64;

    // Lane8 (engine/LaneAvx512.h): eight bands, or eight samples, side by side.

    struct BandGroup
    {
        Lane8 y1, y2, power;
    };

    inline BandGroup loadGroup (const BandFilterBank& b, int k) noexcept
    {
        return { { _mm512_loadu_pd (b.y1 + k) }, { _mm512_loadu_pd (b.y2 + k) }, { _mm512_loadu_pd (b.power + k) } };
    }

    inline void storeGroup (BandFilterBank& b, int k, const BandGroup& g) noexcept
    {
        _mm512_storeu_pd (b.y1 + k, g.y1.v);
        _mm512_storeu_pd (b.y2 + k, g.y2.v);
        _mm512_storeu_pd (b.power + k, g.power.v);
    }

    inline void step (BandGroup& g, const BandFilterBank& b, int k, Lane8 dx, Lane8 attack, Lane8 release) noexcept
    {
        detail::bankStep (Lane8 { _mm512_loadu_pd (b.b0 + k) }, Lane8 { _mm512_loadu_pd (b.a1 + k) }, Lane8 { _mm512_loadu_pd (b.a2 + k) },
                          dx, g.y1, g.y2, g.power, attack, release);
    }

    // The input level followers' targets, eight samples to an instruction.
    inline void levelTargetsOfEight (const float* left, const float* right, float* targets) noexcept
    {
        const Lane8 half { _mm512_set1_pd (0.5) }, largest { _mm512_set1_pd ((double) std::numeric_limits<float>::max()) };
        const Lane8 l { _mm512_cvtps_pd (_mm256_loadu_ps (left)) }, r { _mm512_cvtps_pd (_mm256_loadu_ps (right)) };
        _mm256_storeu_ps (targets, _mm512_cvtpd_ps (detail::stereoLevelTarget (l, r, half, largest).v));
    }

    inline void levelTargets (const float* left, const float* right, int n, float* targets) noexcept
    {
        // The last few go through padded copies: masked 256-bit loads would need AVX-512VL.
        detail::inGroupsOf<8> (left, right, n, targets, [] (const float* l, const float* r, float* t) { levelTargetsOfEight (l, r, t); });
    }

    // The input level followers riding in the bank's loop, over a whole call: where their
    // targets come from, and the hop ends (counted from the call's first sample, ascending) at
    // which the powers and levels are taken, with where the next one goes.
    struct Levels
    {
        const float* left = nullptr;
        const float* right = nullptr;
        InputLevelFollowers* followers = nullptr;
        const int* snapshotAt = nullptr;
        const int* snapshotsEnd = nullptr;
        AnalysisSnapshot* snapshot = nullptr;
    };

    // Where the followers ride along (withLevels), their steps share the bank's loop: each is a
    // serial chain of about ten cycles a sample that would stand alone in a loop of its own,
    // while here it runs in the shadow of the bands' vector work.
    template <bool withLevels>
    void processChunk (BandFilterBank& b0, BandFilterBank& b1, const float* left, const float* right, int start, int n,
                       Levels& levels) noexcept
    {
        alignas (64) double dxLeft[chunkLength], dxRight[chunkLength];
        detail::inputDifferences (b0.x1, b0.x2, left + start, n, dxLeft);
        detail::inputDifferences (b1.x1, b1.x2, right + start, n, dxRight);

        alignas (64) float targets[chunkLength];
        InputLevelFollowers followers;
        if constexpr (withLevels)
        {
            levelTargets (levels.left + start, levels.right + start, n, targets);
            followers = *levels.followers; // a copy of its own, which the stores below cannot touch
        }

        const Lane8 attack0 { _mm512_set1_pd (b0.attackCoef) }, release0 { _mm512_set1_pd (b0.releaseCoef) };
        const Lane8 attack1 { _mm512_set1_pd (b1.attackCoef) }, release1 { _mm512_set1_pd (b1.releaseCoef) };

        BandGroup l0 = loadGroup (b0, 0), l1 = loadGroup (b0, 8), l2 = loadGroup (b0, 16);
        BandGroup r0 = loadGroup (b1, 0), r1 = loadGroup (b1, 8), r2 = loadGroup (b1, 16);
        const auto nextSnapshot = [&levels, start] { return levels.snapshotAt != levels.snapshotsEnd ? *levels.snapshotAt - start : -1; };
        int snapshotAfter = withLevels ? nextSnapshot() : -1; // samples of this chunk
        for (int i = 0; i < n; ++i)
        {
            const Lane8 dl { _mm512_set1_pd (dxLeft[i]) }, dr { _mm512_set1_pd (dxRight[i]) };
            step (l0, b0, 0, dl, attack0, release0);
            step (r0, b1, 0, dr, attack1, release1);
            step (l1, b0, 8, dl, attack0, release0);
            step (r1, b1, 8, dr, attack1, release1);
            step (l2, b0, 16, dl, attack0, release0);
            step (r2, b1, 16, dr, attack1, release1);

            if constexpr (withLevels)
            {
                stepInputLevels (followers, targets[i], followers.level, followers.phaseLevel);

                // A hop ends here: its powers and levels are taken without leaving the loop.
                if (i + 1 == snapshotAfter)
                {
                    auto& snapshot = *levels.snapshot++;
                    _mm512_storeu_pd (snapshot.power[0], l0.power.v);
                    _mm512_storeu_pd (snapshot.power[0] + 8, l1.power.v);
                    _mm512_storeu_pd (snapshot.power[0] + 16, l2.power.v);
                    _mm512_storeu_pd (snapshot.power[1], r0.power.v);
                    _mm512_storeu_pd (snapshot.power[1] + 8, r1.power.v);
                    _mm512_storeu_pd (snapshot.power[1] + 16, r2.power.v);
                    snapshot.level = followers.level;
                    snapshot.phaseLevel = followers.phaseLevel;
                    ++levels.snapshotAt;
                    snapshotAfter = nextSnapshot();
                }
            }
        }
        storeGroup (b0, 0, l0);
        storeGroup (b0, 8, l1);
        storeGroup (b0, 16, l2);
        storeGroup (b1, 0, r0);
        storeGroup (b1, 8, r1);
        storeGroup (b1, 16, r2);

        if constexpr (withLevels)
        {
            levels.followers->level = followers.level;
            levels.followers->phaseLevel = followers.phaseLevel;
        }
    }

    template <bool withLevels>
    void processStereo (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right, int numSamples,
                        Levels& levels) noexcept
    {
        static_assert (numBands == 24, "bands are processed as three groups of eight per channel");

        for (int start = 0; start < numSamples; start += chunkLength)
            processChunk<withLevels> (bank0, bank1, left, right, start,
                                      numSamples - start < chunkLength ? numSamples - start : chunkLength, levels);
        _mm256_zeroupper();
    }
} // namespace

void processStereoAvx512 (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right, int numSamples) noexcept
{
    Levels none;
    processStereo<false> (bank0, bank1, left, right, numSamples, none);
}

void processStereoWithLevelsAvx512 (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right,
                                    int numSamples, const float* dryLeft, const float* dryRight, InputLevelFollowers& followers,
                                    const int* snapshotAt, int numSnapshots, AnalysisSnapshot* snapshots) noexcept
{
    Levels levels { dryLeft, dryRight, &followers, snapshotAt, snapshotAt + numSnapshots, snapshots };
    processStereo<true> (bank0, bank1, left, right, numSamples, levels);
}

} // namespace tavrel::detail
