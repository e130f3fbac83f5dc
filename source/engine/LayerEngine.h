#pragma once

#include "engine/AnalysisFrontEnd.h"
#include "engine/BandAnalysis.h"
#include "engine/ComplementDecision.h"
#include "engine/CutEqualiser.h"
#include "engine/EngineKernels.h"
#include "engine/EngineReadouts.h"
#include "engine/EngineTypes.h"
#include "engine/OnsetDetector.h"
#include "engine/OutputStage.h"
#include "engine/RoleChoice.h"
#include "engine/RoleTracker.h"
#include "engine/StretchSchedule.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <optional>

namespace tavrel
{

/** The per-instance signal engine.

    Threads: prepare, reset, setParameters, setPeers, setGroupState and process run on the host's
    audio thread (prepare and reset never while processing). requestReanalysis and every getter
    below may be called from any thread: the readouts are individually atomic values, so a reader
    on the message thread may see values of consecutive hops mixed.

    process() never allocates, locks or makes a system call: the only heap memory is the dry
    buffer, sized in prepare(). */
class LayerEngine
{
public:
    LayerEngine();

    void prepare (double sampleRate, int maxBlockSize, int numChannels);
    void reset();

    void setParameters (const EngineParameters& p);
    void setPeers (const PeerDescriptor* peers, int count);
    void setGroupState (bool isLeader, bool otherMemberSoloed);
    void process (juce::AudioBuffer<float>& buffer);

    /** Asks the next process() to forget the analysis (keeping a held role under Role Lock). */
    void requestReanalysis() noexcept;

    //==============================================================================
    // Readouts, any thread.
    RoleEstimate getPublishedRole() const noexcept { return readouts.role(); }
    float getAnalysisConfidence() const noexcept { return readouts.analysisConfidence(); }
    std::array<float, numBands> getSpectrum() const noexcept { return readouts.spectrum(); }
    float getOnsetAgeMs() const noexcept { return readouts.onsetAgeMs(); }
    float getOnsetOffsetMs() const noexcept { return readouts.onsetOffsetMs(); }
    bool isOnsetAligned() const noexcept { return readouts.onsetAligned(); }
    float getMaxCutDb() const noexcept { return readouts.maxCutDb(); }
    float getGainMatchGain() const noexcept { return readouts.gainMatchGain(); }
    EngineMeters getMeters() const noexcept { return readouts.meters(); }

    //==============================================================================
    // Configuration as prepared; audio thread or between blocks.
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    int getNumChannels() const noexcept { return numChannels; }
    int getHopLength() const noexcept { return hopLength; }
    SimdLevel getSimdLevel() const noexcept { return kernels->level; }

    /** For tests and benchmarks: the vector level the next prepare() takes instead of the
        fastest this processor runs. A level the processor cannot run is refused there (it runs
        the fastest it can, says so in the log, and getRefusedSimdLevel() names the level). */
    void forceSimdLevel (SimdLevel level) noexcept { forcedSimdLevel = level; }
    std::optional<SimdLevel> getRefusedSimdLevel() const noexcept { return refusedSimdLevel; }
    const EngineParameters& getParameters() const noexcept { return parameters; }
    int getPeerCount() const noexcept { return peerCount; }
    const PeerDescriptor& getPeer (int index) const noexcept { return peers[(size_t) juce::jlimit (0, maxPeers - 1, index)]; }
    bool getIsLeader() const noexcept { return isLeader; }
    bool getOtherMemberSoloed() const noexcept { return otherMemberSoloed; }
    float getInputLevel() const noexcept { return frontEnd.level(); }

    /** Hops completed since the last reset; lets tests check the control-rate clock. */
    int64_t getHopCount() const noexcept { return hopCount; }

    // Stage state, audio thread or between blocks.
    const RoleTracker& getRoleTracker() const noexcept { return roleTracker; }
    const CutEqualiser& getEqualiser() const noexcept { return equaliser; }
    const OutputStage& getOutputStage() const noexcept { return output; }
    const RoleEstimate& getChosenRole() const noexcept { return roleChoice.chosen(); }

    /** The largest number of channels one call processes; further channels pass untouched. */
    static constexpr int maxProcessedChannels = 32;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void processSubBlock (float* const* channels, int numProcessed, int numSamples);
    /** Each span of the stretch through analysis, equaliser and output stage before the next. */
    void processInSpans (float* const* channels, int numProcessed, int start, const StretchSchedule& schedule);
    /** The same samples in three passes over a stereo stretch: the analysis of every span with
        its hop work, then the equaliser over the whole stretch, then the output stage. Only for
        a stretch that limiting would leave as it is. */
    bool processInPasses (float* const* channels, int start, const StretchSchedule& schedule);
    const float* const* dryChannels() const noexcept { return dryPointers.data(); }
    void hopWork (int numProcessed);
    /** The hop work up to the equaliser's new targets, which it returns. */
    EqArray analyseHop (const BandArray& amplitudes, float level, float phaseLevel);
    void clearAnalysis (bool keepHeldRole);
    void publishRole() noexcept { readouts.publishRole (roleChoice.chosen(), liveConfidence); }

    // Configuration
    double sampleRate = 44100.0;
    int maxBlockSize = 1;
    int numChannels = 1;
    int hopLength = 16;

    EngineParameters parameters;

    Ramp complementRamp, preserveRamp;
    const EngineKernels* kernels = &kernelsFor (SimdLevel::sse2);
    std::optional<SimdLevel> forcedSimdLevel, refusedSimdLevel;

    // Analysis: banks and level followers, onsets, roles, then the cuts
    AnalysisFrontEnd frontEnd;
    OnsetDetector onsetDetector;
    RoleTracker roleTracker;
    RoleChoice roleChoice;
    CutEqualiser equaliser;

    // The control-rate clock
    int hopCounter = 0;
    int64_t hopCount = 0;

    // Gain match, Delta, Bypass, solo dimming and the meter accumulators
    OutputStage output;
    int32_t meterSampleCount = 0;

    juce::AudioBuffer<float> dryBuffer;
    std::array<const float*, maxProcessedChannels> dryPointers {};

    // Peers and group flags
    std::array<PeerDescriptor, maxPeers> peers {};
    int peerCount = 0;
    bool isLeader = false;
    bool otherMemberSoloed = false;

    bool parametersInitialised = false;
    std::atomic<uint8_t> reanalysisRequested { 0 };

    float liveConfidence = 0.0f; // of the tracker's estimate at the last role choice; the tracker only changes there

    // Complement and preserve at the last sample of the current span, used by the hop work
    float complementNow = EngineParameters{}.complement, preserveNow = EngineParameters{}.preserve;

    EngineReadouts readouts;
};

} // namespace tavrel
