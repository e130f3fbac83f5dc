#pragma once

namespace tavrel
{

/** The input level the engine's two level followers move towards, per sample: |x| for one
    channel, otherwise the root mean square over the channels, in double, rounded to single and
    at most the largest float. It depends on the input alone, so it is taken ahead of the
    followers' recursion, two samples to an instruction.

    Audio thread only; no allocation. */
void inputLevelTargets (const float* const* channels, int numChannels, int offset, int numSamples, float* targets) noexcept;

/** Two one-pole followers of the same targets: both rise with `attack`; the level falls with
    `release` (80 ms), the phase level with `phaseRelease` (15 ms). Each sample:
    level = t + (level - t) * c, c chosen by whether t is above the level. */
struct InputLevelFollowers
{
    float attack = 0.0f, release = 0.0f, phaseRelease = 0.0f;
    float level = 0.0f, phaseLevel = 0.0f;

    void follow (const float* targets, int numSamples) noexcept;

    /** Both followers over numSamples samples of the channels from offset on: the targets
        (inputLevelTargets) a bounded piece at a time, then the recursion over them. */
    void followChannels (const float* const* channels, int numChannels, int offset, int numSamples) noexcept;
};

/** One sample of both followers towards the target t, with the levels apart from the struct so
    that a loop can keep them in registers. Of internal linkage on purpose: the files built for
    AVX and AVX-512 step the followers in their own loops, and code compiled for one instruction
    set must not be shared with callers on processors without it. */
static inline void stepInputLevels (const InputLevelFollowers& coefficients, float t, float& level, float& phaseLevel) noexcept
{
    // Whether a level rises follows the signal, which no branch predictor guesses: the
    // coefficient is selected, not branched to.
    const float lc = t > level ? coefficients.attack : coefficients.release;
    const float pc = t > phaseLevel ? coefficients.attack : coefficients.phaseRelease;
    level = t + (level - t) * lc;
    phaseLevel = t + (phaseLevel - t) * pc;
}

} // namespace tavrel
