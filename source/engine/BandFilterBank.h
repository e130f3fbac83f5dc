#pragma once

#include "engine/EngineTypes.h"
#include "engine/InputLevel.h"

#include <array>

namespace tavrel
{

struct InputLevelFollowers;

/** The 24 analysis band centres in Hz, 30 Hz to 18 kHz; bands 2k and 2k+1 form equaliser band k. */
inline constexpr std::array<float, numBands> bandCentresHz {
    30.0f,    39.62f,   52.33f,   69.13f,   91.31f,   120.61f,
    159.32f,  210.45f,  277.98f,  367.18f,  485.0f,   640.63f,
    846.19f,  1117.75f, 1476.51f, 1950.49f, 2576.49f, 3403.3f,
    4495.42f, 5938.11f, 7843.65f, 10360.98f, 13685.0f, 18075.0f
};

/** A bank of 24 band-pass biquads (constant 0 dB peak, Q = 4) with a power envelope per band,
    for one channel. Parallel arrays, so that neighbouring bands share vector instructions. The
    kernels that run it are the engine's, one set per vector level (engine/EngineKernels.h);
    every level gives the same band powers.

    Audio thread only. */
struct BandFilterBank
{
    alignas (32) double b0[numBands] {};
    alignas (32) double a1[numBands] {};
    alignas (32) double a2[numBands] {};
    alignas (32) double y1[numBands] {};
    alignas (32) double y2[numBands] {};
    alignas (32) double power[numBands] {};

    double sampleRate = 44100.0;
    /** The band power follower's time constants; the onset detector undoes them to see each
        band's power hop by hop. */
    static constexpr double attackSeconds = 0.005, releaseSeconds = 0.08;

    double attackCoef = 0.0;  // attackSeconds
    double releaseCoef = 0.0; // releaseSeconds
    double x1 = 0.0, x2 = 0.0; // shared input history: every numerator is b0 * (x - x2)

    /** Designs every band for the rate (centres at or above Nyquist move to 0.99 of it), then clears. */
    void design (double newSampleRate);

    /** Input history, filter states and powers to zero; the design stays. */
    void clear();
};

/** Both banks' band powers and the input level followers' levels where a hop ends in the middle
    of a stretch. */
struct AnalysisSnapshot
{
    alignas (16) double power[2][numBands] {};
    float level = 0.0f, phaseLevel = 0.0f;
};

/** The snapshot of the banks and followers as they are now. Of internal linkage, as
    stepInputLevels, since the file built for AVX takes snapshots too. */
static inline void takeSnapshot (AnalysisSnapshot& s, const BandFilterBank& bank0, const BandFilterBank& bank1,
                                 const InputLevelFollowers& followers) noexcept
{
    for (int k = 0; k < numBands; ++k)
    {
        s.power[0][k] = bank0.power[k];
        s.power[1][k] = bank1.power[k];
    }
    s.level = followers.level;
    s.phaseLevel = followers.phaseLevel;
}

namespace detail
{
    // The kernels of every level. Each updates the banks sample by sample, left into bank0 and
    // right into bank1 (the mono ones one bank), exactly as the plain kernel does.
    void processMonoScalar (BandFilterBank& bank, const float* x, int numSamples) noexcept;
    void processMonoSse2 (BandFilterBank& bank, const float* x, int numSamples) noexcept;
    void processStereoScalar (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right,
                              int numSamples) noexcept;
    void processStereoSse2 (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right,
                            int numSamples) noexcept;

    // The AVX kernels live in a translation unit of their own, compiled for AVX and entered only
    // after the processor has reported AVX support; likewise for AVX-512.
    void processStereoAvx (BandFilterBank& bank0, BandFilterBank& bank1,
                           const float* left, const float* right, int numSamples) noexcept;
    void processStereoAvx512 (BandFilterBank& bank0, BandFilterBank& bank1,
                              const float* left, const float* right, int numSamples) noexcept;

    /** The stereo kernel with the input level followers stepped over the same samples in its
        loop (their targets from dryLeft and dryRight, as inputLevelTargets forms them for two
        channels), taking the powers and levels after snapshotAt[j] samples into snapshots[j]
        (ascending, within 1..numSamples; none when numSnapshots is 0): bank, followers and
        snapshots end exactly as the pieces between the snapshots, run one after the other and
        read after each, would. */
    void processStereoWithLevelsAvx (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right,
                                     int numSamples, const float* dryLeft, const float* dryRight, InputLevelFollowers& followers,
                                     const int* snapshotAt, int numSnapshots, AnalysisSnapshot* snapshots) noexcept;
    void processStereoWithLevelsAvx512 (BandFilterBank& bank0, BandFilterBank& bank1, const float* left, const float* right,
                                        int numSamples, const float* dryLeft, const float* dryRight, InputLevelFollowers& followers,
                                        const int* snapshotAt, int numSnapshots, AnalysisSnapshot* snapshots) noexcept;
}

} // namespace tavrel
