#pragma once

#include "engine/BandAnalysis.h"
#include "engine/BandFilterBank.h"
#include "engine/EngineKernels.h"
#include "engine/InputLevel.h"
#include "engine/StretchSchedule.h"

#include <array>

namespace tavrel
{

/** The front of the engine's analysis: the two analysis banks (one per analysed channel, the
    first two), the input level followers (over every processed channel) and, when a stereo
    stretch runs in passes, what each hop of it reads, taken where the hop ends. It runs them
    through the kernels of the engine's level.

    Audio thread only. */
class AnalysisFrontEnd
{
public:
    void design (double sampleRate) noexcept;
    void setKernels (const EngineKernels& k) noexcept { kernels = &k; }

    /** Banks, their powers and the levels to zero; the design stays. */
    void clear() noexcept;
    /** The levels alone to zero. */
    void clearLevels() noexcept;

    /** One span: the banks over the channels as they come in, the followers over the dry copy
        (dry[c] at the span's offset as in the channels). */
    void analyseSpan (float* const* channels, const float* const* dry, int numChannels, int offset, int numSamples) noexcept;

    /** A stereo stretch at once, the powers and levels taken where each of its hops ends. */
    void analyseStretch (float* const* channels, const float* const* dry, int start, const StretchSchedule& schedule) noexcept;

    /** What a hop reads: as the banks and followers are now, over numChannels analysed channels. */
    BandArray amplitudes (int numChannels) const noexcept { return bandAmplitudes (banks[0], numChannels > 1 ? &banks[1] : nullptr); }
    float level() const noexcept { return followers.level; }
    float phaseLevel() const noexcept { return followers.phaseLevel; }

    /** What the j-th hop of the last stretch read. */
    BandArray amplitudesAtHop (int j) const noexcept { return bandAmplitudes (snapshots[(size_t) j].power[0], snapshots[(size_t) j].power[1]); }
    float levelAtHop (int j) const noexcept { return snapshots[(size_t) j].level; }
    float phaseLevelAtHop (int j) const noexcept { return snapshots[(size_t) j].phaseLevel; }

private:
    const EngineKernels* kernels = &kernelsFor (SimdLevel::sse2);
    BandFilterBank banks[2];
    InputLevelFollowers followers;
    std::array<AnalysisSnapshot, StretchSchedule::maxSpans> snapshots {};
};

} // namespace tavrel
