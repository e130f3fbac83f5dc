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
