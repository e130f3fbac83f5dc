#pragma once

// The cut equaliser's twelve filters in series as its kernels take them: coefficients, whether
// each band is switched in, and the filter states of both channels, [band][channel]. The one
// layout of that state: the chain keeps it so, and every kernel reads and writes it in place.
// Plain data and declarations only, so that a kernel compiled for other instructions can take it
// without sharing inline code.

#include "engine/EngineTypes.h"

namespace tavrel::detail
{

inline constexpr int cutBandCount = numBands / 2;

struct CutChainState
{
    double b0[cutBandCount], a1[cutBandCount], b2[cutBandCount], a2[cutBandCount];
    bool enabled[cutBandCount];
    alignas (16) double x1[cutBandCount][2]; // [band][channel]
    alignas (16) double x2[cutBandCount][2];
    alignas (16) double y1[cutBandCount][2];
    alignas (16) double y2[cutBandCount][2];
};

/** The longest span the wavefront kernel runs; longer spans run band by band. */
inline constexpr int longestWavefrontSpan = 256;

/** Runs the bands order[0..count) (switched in, in chain order) in series over a stereo span of
    at most longestWavefrontSpan samples, in place, their states in and out: for each band and
    sample y = b0 x + a1 (x1 - y1) + b2 x2 - a2 y2, evaluated left to right in double, each band's
    input the previous band's output rounded to single. No overflow recovery: the caller checks
    the states afterwards. */
void runCutWavefrontSse2 (CutChainState& chain, const int* order, int count, float* left, float* right, int numSamples) noexcept;

/** The shortest run the AVX-512 systolic kernel takes: it spends 22 steps filling and draining
    its array, which only a run of many samples pays back. */
inline constexpr int shortestSystolicRun = 64;

/** The longest run it takes at once. */
inline constexpr int longestSystolicRun = 512;

/** Runs the twelve bands in series over a stereo run of shortestSystolicRun to
    longestSystolicRun samples, given and returned as (left, right) pairs of doubles in place.
    Each band does for each sample exactly what the per-band paths do,
    y = b0 x + a1 (x1 - y1) + b2 x2 - a2 y2 in double, and hands on y rounded to single; a band
    switched out passes its input on unchanged and its state follows that input.

    Returns false, and leaves the chain's states as they were, if any band's output left the
    single range anywhere in the run; the caller then runs the samples again the plain way, with
    its overflow recovery. Needs AVX-512F. */
bool runCutSystolicAvx512 (CutChainState& chain, double* pairs, int numSamples) noexcept;

} // namespace tavrel::detail
