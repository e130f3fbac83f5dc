#pragma once

#include "engine/BandFilterBank.h"
#include "engine/CutChainState.h"
#include "engine/InputLevel.h"
#include "engine/SimdLevel.h"

namespace tavrel
{

/** The engine's work that differs by vector level, one table per level. The engine and the cut
    equaliser each hold a pointer to the table of the level they were prepared for and call
    through it; what a level can do is which kernels its table has, never its name. Every kernel
    gives the plain kernel's bits.

    Threads: the tables are constant; any thread. */
struct EngineKernels
{
    SimdLevel level;

    /** The analysis bank of one channel over a span. */
    void (*monoBank) (BandFilterBank& bank, const float* x, int numSamples) noexcept;

    /** Both channels' banks over a stereo span, left into bank0 and right into bank1. */
    void (*stereoBanks) (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right,
                         int numSamples) noexcept;

    /** The same with the input level followers stepped over the span (their targets from the
        dry samples, as inputLevelTargets forms them for two channels), taking the powers and
        levels after snapshotAt[j] samples into snapshots[j] (ascending, within 1..numSamples;
        none when numSnapshots is 0): banks, followers and snapshots end exactly as the pieces
        between the snapshots, run one after the other and read after each, would. */
    void (*stereoBanksWithLevels) (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right,
                                   int numSamples, const float* dryLeft, const float* dryRight, InputLevelFollowers& followers,
                                   const int* snapshotAt, int numSnapshots, AnalysisSnapshot* snapshots) noexcept;

    /** The equaliser's switched-in bands over a stereo span as a wavefront; null where the bands
        run one after the other in the plain order. */
    void (*cutWavefront) (detail::CutChainState& chain, const int* order, int count, float* left, float* right,
                          int numSamples) noexcept;

    /** The equaliser over a stretch of spans between which its filters stay the same, in one
        run; null where a stretch runs span by span. Where it exists the engine takes a stereo
        stretch in passes (the analysis of every span, then the equaliser, then the output). */
    bool (*cutStretch) (detail::CutChainState& chain, double* pairs, int numSamples) noexcept;
};

/** The table of a level; the level must run on this processor (runsOnThisProcessor). */
const EngineKernels& kernelsFor (SimdLevel level) noexcept;

} // namespace tavrel
