#pragma once

// The cut equaliser's enabled bands as its vector paths take them: coefficients and filter states
// in chain order, both channels of a band side by side. Plain data and declarations only, so that
// a path compiled for other instructions can take them without sharing inline code.

#include "engine/EngineTypes.h"

namespace tavrel::detail
{

inline constexpr int cutBandCount = numBands / 2;

/** The longest span the wavefront paths run; longer spans run band by band. */
inline constexpr int longestWavefrontSpan = 256;

struct CutWavefrontBands
{
    int count;                                  // enabled bands, in the order of the chain
    double b0[cutBandCount], a1[cutBandCount], b2[cutBandCount], a2[cutBandCount];
    alignas (16) double x1[cutBandCount][2];    // [band][channel]
    alignas (16) double x2[cutBandCount][2];
    alignas (16) double y1[cutBandCount][2];
    alignas (16) double y2[cutBandCount][2];
};

/** Runs the enabled bands in series over a stereo span of at most longestWavefrontSpan samples,
    in place, with the states in and out: for each band and sample
    y = b0 x + a1 (x1 - y1) + b2 x2 - a2 y2, evaluated left to right in double, each band's input
    the previous band's output rounded to single. No overflow recovery: the caller checks the
    states afterwards. */
void runCutWavefrontSse2 (CutWavefrontBands& bands, float* left, float* right, int numSamples) noexcept;

} // namespace tavrel::detail

namespace tavrel::detail
{

/** The shortest run the AVX-512 systolic path takes: it spends 22 steps filling and draining its
    array, which only a run of many samples pays back. */
inline constexpr int shortestSystolicRun = 64;

/** The longest run it takes at once. */
inline constexpr int longestSystolicRun = 512;

/** All twelve bands in chain order for the systolic path, switched out or not: a band switched
    out passes its input on unchanged and its state follows that input. */
struct CutSystolicBands
{
    double b0[cutBandCount], a1[cutBandCount], b2[cutBandCount], a2[cutBandCount];
    bool enabled[cutBandCount];
    double x1[cutBandCount][2], x2[cutBandCount][2], y1[cutBandCount][2], y2[cutBandCount][2];
};

/** Runs the twelve bands in series over a stereo run of shortestSystolicRun to
    longestSystolicRun samples, given and returned as (left, right) pairs of doubles in place,
    with the states in and out. Each band does for each sample exactly what the per-band paths
    do, y = b0 x + a1 (x1 - y1) + b2 x2 - a2 y2 in double, and hands on y rounded to single.

    Returns false if any band's output left the single range anywhere in the run; the caller
    then runs the samples again the plain way, with its overflow recovery. Needs AVX-512F. */
bool runCutSystolicAvx512 (CutSystolicBands& bands, double* pairs, int numSamples) noexcept;

} // namespace tavrel::detail
