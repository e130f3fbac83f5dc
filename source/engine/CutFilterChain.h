#pragma once

#include "engine/CutChainState.h"
#include "engine/EngineKernels.h"

namespace tavrel
{

/** The cut equaliser's twelve filters in series and everything that runs samples through them:
    their coefficients and states (detail::CutChainState, [band][channel]), the plain band order
    with its overflow recovery, and the drivers of the vector kernels (the SSE2 wavefront over a
    stereo span, the AVX-512 systolic array over a stretch). What the filters should be, and when
    they change, is the equaliser's (CutEqualiser).

    Audio thread only; nothing here allocates or locks. */
class CutFilterChain
{
public:
    static constexpr int numBands = detail::cutBandCount;

    /** Every band passing its input, every state and the input history zero. */
    void reset() noexcept;

    /** Band k switched in with these coefficients, or switched out (passing its input). */
    void setBand (int k, double b0, double a1, double b2, double a2) noexcept;
    void switchOut (int k) noexcept;
    bool isEnabled (int k) const noexcept { return state.enabled[k]; }

    /** Every filter's state zero, as when the equaliser has been switched out. */
    void clearStates() noexcept;
    /** Every filter's state as if it had been passing the signal unchanged, so that switching
        the equaliser in does not click. */
    void primeStates() noexcept;

    /** The first min(numChannels, 2) channels of a span through the bands, in place; nothing
        non-finite leaves. A stereo span runs as the level's wavefront where it has one, else in
        the plain order; every level gives the same bits. */
    void process (float* const* channels, int numChannels, int numSamples, const EngineKernels& kernels) noexcept;

    /** A stereo stretch of detail::shortestSystolicRun to detail::longestSystolicRun samples
        through the level's stretch kernel (which it must have), in place: exactly what process()
        span by span would give. False, with the samples and states as they were, when some
        band's output would leave the single range (then run it span by span, with the overflow
        recovery). */
    bool processStretch (float* left, float* right, int numSamples, const EngineKernels& kernels) noexcept;

    /** Notes the last samples of a span the equaliser let pass untouched (the switch-in state
        takes them). */
    void remember (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    void processMono (float* samples, int numSamples) noexcept;
    void processStereo (float* left, float* right, int numSamples, const EngineKernels& kernels) noexcept;
    /** The plain order: band after band over the span, each with its overflow recovery. Lane is
        the width the band's two channels run at (plain doubles, or SSE2 side by side). */
    template <typename Lane>
    void runBandByBand (float* const* channels, int numChannels, int numSamples) noexcept;
    /** After band k has run: a state beyond the single range is cleared, and the span's samples
        lose what is not finite. */
    void recoverFromOverflow (int k, float* const* channels, int numChannels, int numSamples) noexcept;
    bool overflowed (int k, int channel) const noexcept;
    void trackInput (int k, int channel, float last, float beforeLast, int numSamples) noexcept;
    void rememberChannel (int channel, const float* samples, int numSamples) noexcept;

    detail::CutChainState state {};

    // The last two samples the equaliser saw, per channel.
    double lastIn[2] {}, prevIn[2] {};
};

} // namespace tavrel
