#include "engine/LayerEngine.h"
#include "engine/Sanitise.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

namespace
{
    constexpr double fallbackSampleRate = 44100.0;

    // Rates above this are not audio; they would only overflow ramp lengths and hop sizes.
    constexpr double highestSampleRate = 10.0e6;

    // The dry copy never needs to be longer than this: longer host blocks are cut into
    // sub-blocks, which gives the same output as shorter host blocks would.
    constexpr int longestSubBlock = 65536;

    float clampUnitOrZero (float v) noexcept
    {
        // NaN counts as 0; infinities are clamped like any other out-of-range value.
        return std::isnan (v) ? 0.0f : juce::jlimit (0.0f, 1.0f, v);
    }


    PeerDescriptor sanitisedPeer (const PeerDescriptor& in) noexcept
    {
        PeerDescriptor p;
        p.role = clamped (in.role);
        for (size_t k = 0; k < (size_t) numBands; ++k)
            p.spectrum[k] = clamp01 (in.spectrum[k]);
        p.onsetAgeMs = clampFinite (in.onsetAgeMs, noOnsetAgeMs, 0.0f, noOnsetAgeMs);
        p.isLeader = in.isLeader;
        return p;
    }
} // namespace

LayerEngine::LayerEngine()
{
    dryBuffer.setSize (1, 1);
}

//==============================================================================
void LayerEngine::prepare (double newSampleRate, int newMaxBlockSize, int newNumChannels)
{
    if (! std::isfinite (newSampleRate) || newSampleRate <= 0.0)
        newSampleRate = fallbackSampleRate;

    sampleRate = std::min (newSampleRate, highestSampleRate);
    maxBlockSize = std::max (1, newMaxBlockSize);
    numChannels = std::max (1, newNumChannels);

    // The vector kernels, once: every level gives the same samples, so only speed depends on it.
    // A level this processor cannot run would end in an illegal instruction: it is refused.
    auto level = forcedSimdLevel.value_or (fastestSimdLevel());
    refusedSimdLevel.reset();
    if (! runsOnThisProcessor (level))
    {
        refusedSimdLevel = level;
        level = fastestSimdLevel();
        juce::Logger::writeToLog (juce::String ("Tavrel: this processor cannot run the engine's ") + nameOf (*refusedSimdLevel)
                                  + " level; it runs " + nameOf (level) + " instead");
    }
    kernels = &kernelsFor (level);
    equaliser.setSimdLevel (level);
    frontEnd.setKernels (*kernels);

    // std::round rounds halves away from zero.
    hopLength = std::max (1, (int) std::round (sampleRate / 48000.0)) * 16;

    for (auto* ramp : { &complementRamp, &preserveRamp })
        ramp->reset (sampleRate, 0.02);

    frontEnd.design (sampleRate);
    onsetDetector.design (sampleRate, hopLength);
    roleTracker.design (sampleRate, hopLength);
    equaliser.design (sampleRate, hopLength);
    output.prepare (sampleRate);

    dryBuffer.setSize (std::min (numChannels, maxProcessedChannels),
                       std::min (maxBlockSize, longestSubBlock),
                       false, true, true);
    dryPointers.fill (nullptr);
    for (int c = 0; c < dryBuffer.getNumChannels(); ++c)
        dryPointers[(size_t) c] = dryBuffer.getReadPointer (c);

    reset();
    readouts.setPrepared();
}

void LayerEngine::reset()
{
    complementRamp.setCurrentAndTargetValue (clampUnitOrZero (parameters.complement));
    preserveRamp.setCurrentAndTargetValue (clampUnitOrZero (parameters.preserve));
    output.reset (parameters.deltaListen, parameters.bypass);
    otherMemberSoloed = false;
    complementNow = complementRamp.getCurrentValue();
    preserveNow = preserveRamp.getCurrentValue();

    equaliser.reset();
    readouts.publishCut (0.0f, 1.0f);

    frontEnd.clearLevels();
    hopCounter = 0;
    hopCount = 0;

    parametersInitialised = false;

    peers.fill (PeerDescriptor {});
    peerCount = 0;
    reanalysisRequested.store (0);

    clearAnalysis (false);

    readouts.zeroMeters (false);
}

void LayerEngine::setParameters (const EngineParameters& p)
{
    parameters = p;
    parameters.complement = clampUnitOrZero (p.complement);
    parameters.preserve = clampUnitOrZero (p.preserve);
    parameters.group = juce::jlimit (1, 8, p.group);
    parameters.roleTarget = juce::jlimit (0, 3, p.roleTarget);

    if (! parametersInitialised)
    {
        complementRamp.setCurrentAndTargetValue (parameters.complement);
        preserveRamp.setCurrentAndTargetValue (parameters.preserve);
        output.jumpTo (parameters.deltaListen, parameters.bypass);
        complementNow = parameters.complement;
        preserveNow = parameters.preserve;
        parametersInitialised = true;
        return;
    }

    complementRamp.setTargetValue (parameters.complement);
    preserveRamp.setTargetValue (parameters.preserve);
    output.rampTo (parameters.deltaListen, parameters.bypass);
}

void LayerEngine::setPeers (const PeerDescriptor* newPeers, int count)
{
    peerCount = 0;

    if (newPeers != nullptr)
    {
        const int offered = std::min (count, maxPeers);
        for (int i = 0; i < offered; ++i)
            if (newPeers[i].role.valid)
                peers[(size_t) peerCount++] = sanitisedPeer (newPeers[i]);
    }

    for (int i = peerCount; i < maxPeers; ++i)
        peers[(size_t) i] = PeerDescriptor {};
}

void LayerEngine::setGroupState (bool leader, bool soloedElsewhere)
{
    isLeader = leader;
    otherMemberSoloed = soloedElsewhere;
}

void LayerEngine::requestReanalysis() noexcept
{
    reanalysisRequested.store (1);
}

//==============================================================================
void LayerEngine::process (juce::AudioBuffer<float>& buffer)
{
    if (reanalysisRequested.exchange (0) != 0)
        clearAnalysis (parameters.roleLock);

    const int numSamples = buffer.getNumSamples();
    const int bufferChannels = buffer.getNumChannels();

    if (numSamples <= 0 || bufferChannels <= 0)
    {
        readouts.zeroMeters (false);
        return;
    }

    // Nothing downstream (filters, meters, peers) may ever see a NaN or an infinity.
    bool foundNonFinite = false;
    for (int c = 0; c < bufferChannels; ++c)
        foundNonFinite = zeroNonFiniteSamples (buffer.getWritePointer (c), numSamples) || foundNonFinite;

    output.resetMeters();
    meterSampleCount = 0;

    const int numProcessed = std::min ({ bufferChannels, dryBuffer.getNumChannels(), maxProcessedChannels });
    if (numProcessed <= 0)
    {
        readouts.zeroMeters (true);
        readouts.setNonFiniteInput (foundNonFinite);
        return;
    }

    float* channels[maxProcessedChannels] {};
    auto* const* writePointers = buffer.getArrayOfWritePointers();
    const int subBlockLength = dryBuffer.getNumSamples();

    for (int start = 0; start < numSamples; start += subBlockLength)
    {
        const int length = std::min (subBlockLength, numSamples - start);
        for (int c = 0; c < numProcessed; ++c)
            channels[c] = writePointers[c] + start;
        processSubBlock (channels, numProcessed, length);
    }

    const int right = numProcessed > 1 ? 1 : 0;
    const auto rms = [this] (int slot)
    {
        if (meterSampleCount <= 0)
            return 0.0f;
        return (float) std::sqrt (output.getSumSquares (slot) / (double) meterSampleCount);
    };

    readouts.publishMeters (clampUnitOrZero (output.getPeak (0)), clampUnitOrZero (output.getPeak (right)), clampUnitOrZero (rms (0)),
                            clampUnitOrZero (rms (right)), foundNonFinite);
}

void LayerEngine::processSubBlock (float* const* channels, int numProcessed, int numSamples)
{
    output.setDimmed (otherMemberSoloed);

    for (int c = 0; c < numProcessed; ++c)
        dryBuffer.copyFrom (c, 0, channels[c], numSamples);

    // Where the equaliser can run many spans as one, the spans go through in passes; the
    // samples are the same either way.
    const bool inPasses = numProcessed == 2 && kernels->cutStretch != nullptr;
    for (int offset = 0; offset < numSamples;)
    {
        const int length = std::min (StretchSchedule::longestStretch, numSamples - offset);
        const auto schedule = StretchSchedule::plan (hopCounter, hopLength, length);
        if (! inPasses || ! processInPasses (channels, offset, schedule))
            processInSpans (channels, numProcessed, offset, schedule);
        offset += length;
    }

    publishRole();
    meterSampleCount += numSamples;

    // What the editor shows in orange: the largest band cut before Gain Match, faded out with Bypass.
    const float bypassAmount = clampUnitOrZero (output.getBypassAmount());
    readouts.publishCut ((1.0f - bypassAmount) * equaliser.deepestCutDb(), output.getGain());
}

bool LayerEngine::processInPasses (float* const* channels, int start, const StretchSchedule& schedule)
{
    // Limiting is what ties the equaliser to the output stage (whether a span is limited depends
    // on the output stage's state); a stretch it leaves alone can run in passes.
    const auto& last = schedule.spans[(size_t) schedule.numSpans - 1];
    const int numSamples = last.offset + last.length;
    for (int c = 0; c < 2; ++c)
        if (anyBeyondLargestInput (channels[c] + start, numSamples))
            return false;

    // The banks and the level followers over the whole stretch at once, with what each hop's
    // analysis reads taken where the hop ends; then the hop work, span by span.
    frontEnd.analyseStretch (channels, dryChannels(), start, schedule);

    EqArray targets[StretchSchedule::maxSpans] {};
    bool activeAfter[StretchSchedule::maxSpans] {};
    for (int i = 0, hop = 0; i < schedule.numSpans; ++i)
    {
        const auto& span = schedule.spans[(size_t) i];
        complementNow = complementRamp.skip (span.length);
        preserveNow = preserveRamp.skip (span.length);
        if (span.endsHop)
        {
            targets[hop] = analyseHop (frontEnd.amplitudesAtHop (hop), frontEnd.levelAtHop (hop), frontEnd.phaseLevelAtHop (hop));
            ++hop;
        }
    }

    equaliser.processStretch (channels[0] + start, channels[1] + start, schedule, targets, activeAfter);

    for (int i = 0; i < schedule.numSpans; ++i)
    {
        const auto& span = schedule.spans[(size_t) i];
        const int offset = start + span.offset;
        float* wet[] { channels[0] + offset, channels[1] + offset };
        const float* dry[] { dryBuffer.getReadPointer (0, offset), dryBuffer.getReadPointer (1, offset) };
        output.process (dry, wet, 2, span.length);
        if (span.endsHop)
            output.updateGainTarget (parameters.gainMatch, activeAfter[i]);
    }
    return true;
}

void LayerEngine::processInSpans (float* const* channels, int numProcessed, int start, const StretchSchedule& schedule)
{
    float* wet[maxProcessedChannels] {};
    const float* dry[maxProcessedChannels] {};

    for (int i = 0; i < schedule.numSpans; ++i)
    {
        const auto& s = schedule.spans[(size_t) i];
        const int offset = start + s.offset, span = s.length;

        // The banks read the host buffer before anything in this span has modified it.
        frontEnd.analyseSpan (channels, dryChannels(), numProcessed, offset, span);

        complementNow = complementRamp.skip (span);
        preserveNow = preserveRamp.skip (span);

        // A span that the cuts or the output stage will change is limited first, so that no gain
        // after it (the filters' overshoot, Gain Match, the dry and wet sums of Delta and the
        // ramps) can carry a sample past the largest float: an infinity made there turns into NaN
        // one step later. A span left alone keeps every bit, whatever its values.
        const bool changesSamples = equaliser.isActive() || ! output.leavesSamplesAlone (numProcessed);
        for (int c = 0; c < numProcessed; ++c)
        {
            wet[c] = channels[c] + offset;
            dry[c] = dryBuffer.getReadPointer (c, offset);
            if (changesSamples)
            {
                limitMagnitude (wet[c], span);
                limitMagnitude (dryBuffer.getWritePointer (c, offset), span);
            }
        }
        equaliser.process (wet, numProcessed, span);
        output.process (dry, wet, numProcessed, span);

        if (s.endsHop)
            hopWork (numProcessed);
    }
}

void LayerEngine::hopWork (int numProcessed)
{
    equaliser.cutTarget = analyseHop (frontEnd.amplitudes (numProcessed), frontEnd.level(), frontEnd.phaseLevel());
    equaliser.update();
    output.updateGainTarget (parameters.gainMatch, equaliser.isActive());
}

EqArray LayerEngine::analyseHop (const BandArray& amplitudes, float level, float phaseLevel)
{
    ++hopCount;

    const bool onset = onsetDetector.step (amplitudes);
    roleTracker.step (level, phaseLevel, onset);

    const auto spectrum = normalisedSpectrum (amplitudes);
    readouts.publishSpectrum (spectrum);

    const auto live = roleTracker.estimate();
    liveConfidence = live.confidence;
    const auto& chosenRole = roleChoice.choose (live, parameters.roleTarget, parameters.roleLock);

    const float onsetAgeMs = onsetDetector.getMsSinceOnset();
    const auto alignment = alignOnsets (onsetAgeMs, peers.data(), peerCount);
    readouts.publishOnsets (onsetAgeMs, alignment.offsetMs, alignment.aligned);

    return computeCutTargets (chosenRole, roleTracker.getActivity(), spectrum, peers.data(), peerCount, complementNow,
                              preserveNow, maximumCutDb, isLeader, alignment.weights.data());
}

//==============================================================================
void LayerEngine::clearAnalysis (bool keepHeldRole)
{
    roleChoice.clear (keepHeldRole);
    if (! keepHeldRole)
        equaliser.cutTarget.fill (0.0f); // the running cuts release on their own

    frontEnd.clear();
    onsetDetector.reset();
    roleTracker.clear();
    liveConfidence = 0.0f;

    readouts.publishSpectrum (BandArray {});

    hopCounter = 0;
    readouts.publishOnsets (noOnsetAgeMs, noOnsetAgeMs, false);

    publishRole();
}

} // namespace tavrel
