#include "engine/LayerEngine.h"
#include "engine/CutChainState.h"
#include "engine/OnePole.h"
#include "engine/Sanitise.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

    // std::round rounds halves away from zero.
    hopLength = std::max (1, (int) std::round (sampleRate / 48000.0)) * 16;

    for (auto* ramp : { &complementRamp, &preserveRamp })
        ramp->reset (sampleRate, 0.02);

    for (auto& bank : banks)
        bank.design (sampleRate);
    onsetDetector.design (sampleRate, hopLength);
    roleTracker.design (sampleRate, hopLength);
    equaliser.design (sampleRate, hopLength);
    output.prepare (sampleRate);

    levelFollowers.attack = (float) onePoleCoefficient (0.005, sampleRate);
    levelFollowers.release = (float) onePoleCoefficient (0.08, sampleRate);
    levelFollowers.phaseRelease = (float) onePoleCoefficient (0.015, sampleRate);

    dryBuffer.setSize (std::min (numChannels, maxProcessedChannels),
                       std::min (maxBlockSize, longestSubBlock),
                       false, true, true);

    reset();
    preparedOut.store (true);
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
    maxCutDbOut.store (0.0f);
    gainMatchGainOut.store (1.0f);

    levelFollowers.level = 0.0f;
    levelFollowers.phaseLevel = 0.0f;
    hopCounter = 0;
    hopCount = 0;

    parametersInitialised = false;

    peers.fill (PeerDescriptor {});
    peerCount = 0;
    reanalysisRequested.store (0);

    clearAnalysis (false);

    zeroMeterReadouts (false);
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
        zeroMeterReadouts (false);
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
        zeroMeterReadouts (true);
        nonFiniteInputOut.store (foundNonFinite);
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

    peakLeftOut.store (clampUnitOrZero (output.getPeak (0)));
    peakRightOut.store (clampUnitOrZero (output.getPeak (right)));
    rmsLeftOut.store (clampUnitOrZero (rms (0)));
    rmsRightOut.store (clampUnitOrZero (rms (right)));
    nonFiniteInputOut.store (foundNonFinite);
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
        const int length = std::min (detail::longestSystolicRun, numSamples - offset);
        if (! inPasses || ! processInPasses (channels, offset, length))
            processInSpans (channels, numProcessed, offset, length);
        offset += length;
    }

    publishRole();
    meterSampleCount += numSamples;

    // What the editor shows in orange: the largest band cut before Gain Match, faded out with Bypass.
    const float bypassAmount = clampUnitOrZero (output.getBypassAmount());
    maxCutDbOut.store ((1.0f - bypassAmount) * equaliser.deepestCutDb());
    gainMatchGainOut.store (output.getGain());
}

bool LayerEngine::processInPasses (float* const* channels, int start, int numSamples)
{
    // Limiting is what ties the equaliser to the output stage (whether a span is limited depends
    // on the output stage's state); a stretch it leaves alone can run in passes.
    for (int c = 0; c < 2; ++c)
        if (anyBeyondLargestInput (channels[c] + start, numSamples))
            return false;

    constexpr int maxSpans = maxSpansInPasses;
    int spanLengths[maxSpans] {}, hopEndAt[maxSpans] {};
    bool hopEnds[maxSpans] {}, activeAfter[maxSpans] {};
    EqArray targets[maxSpans] {};
    int numSpans = 0, numHops = 0;

    // Spans end on hop boundaries counted across calls, as in processInSpans.
    for (int offset = 0; offset < numSamples;)
    {
        const int span = std::min (hopLength - hopCounter, numSamples - offset);
        spanLengths[numSpans] = span;
        hopCounter += span;
        hopEnds[numSpans] = hopCounter >= hopLength;
        if (hopEnds[numSpans])
        {
            hopCounter = 0;
            hopEndAt[numHops++] = offset + span;
        }
        ++numSpans;
        offset += span;
    }

    // The banks and the level followers over the whole stretch at once, with what each hop's
    // analysis reads taken where the hop ends; then the hop work, span by span.
    kernels->stereoBanksWithLevels (banks[0], banks[1], channels[0] + start, channels[1] + start, numSamples,
                                    dryBuffer.getReadPointer (0, start), dryBuffer.getReadPointer (1, start), levelFollowers, hopEndAt,
                                    numHops, hopSnapshots.data());

    for (int i = 0, hop = 0; i < numSpans; ++i)
    {
        complementNow = complementRamp.skip (spanLengths[i]);
        preserveNow = preserveRamp.skip (spanLengths[i]);
        if (hopEnds[i])
        {
            const auto& snapshot = hopSnapshots[(size_t) hop];
            targets[hop++] = analyseHop (bandAmplitudes (snapshot.power[0], snapshot.power[1]), snapshot.level, snapshot.phaseLevel);
        }
    }

    equaliser.processSpans (channels[0] + start, channels[1] + start, spanLengths, hopEnds, targets, numSpans, activeAfter);

    for (int i = 0, offset = start; i < numSpans; offset += spanLengths[i++])
    {
        float* wet[] { channels[0] + offset, channels[1] + offset };
        const float* dry[] { dryBuffer.getReadPointer (0, offset), dryBuffer.getReadPointer (1, offset) };
        output.process (dry, wet, 2, spanLengths[i]);
        if (hopEnds[i])
            output.updateGainTarget (parameters.gainMatch, activeAfter[i]);
    }
    return true;
}

void LayerEngine::processInSpans (float* const* channels, int numProcessed, int start, int numSamples)
{
    float* wet[maxProcessedChannels] {};
    const float* dry[maxProcessedChannels] {};

    for (int offset = start; offset < start + numSamples;)
    {
        // Spans end on hop boundaries counted across calls, so the control-rate work happens
        // at the same samples whatever block sizes the host uses.
        const int span = std::min (hopLength - hopCounter, start + numSamples - offset);

        // The banks read the host buffer before anything in this span has modified it.
        // Beyond two channels the banks take the first two and the levels all of them.
        if (numProcessed == 2)
        {
            analyseStereoSpan (channels, offset, span);
        }
        else
        {
            if (numProcessed == 1)
                kernels->monoBank (banks[0], channels[0] + offset, span);
            else
                kernels->stereoBanks (banks[0], banks[1], channels[0] + offset, channels[1] + offset, span);
            followInputLevel (offset, span, numProcessed);
        }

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

        hopCounter += span;
        if (hopCounter >= hopLength)
        {
            hopCounter = 0;
            hopWork (numProcessed);
        }

        offset += span;
    }
}

void LayerEngine::followInputLevel (int offset, int numSamples, int numProcessed)
{
    const float* dry[maxProcessedChannels] {};
    for (int c = 0; c < numProcessed; ++c)
        dry[c] = dryBuffer.getReadPointer (c);

    // The targets first, a bounded piece at a time, then the followers' recursion over them.
    constexpr int piece = 64;
    float targets[piece];
    for (int done = 0; done < numSamples; done += piece)
    {
        const int n = std::min (piece, numSamples - done);
        inputLevelTargets (dry, numProcessed, offset + done, n, targets);
        levelFollowers.follow (targets, n);
    }
}

void LayerEngine::analyseStereoSpan (float* const* channels, int offset, int numSamples)
{
    kernels->stereoBanksWithLevels (banks[0], banks[1], channels[0] + offset, channels[1] + offset, numSamples,
                                    dryBuffer.getReadPointer (0, offset), dryBuffer.getReadPointer (1, offset), levelFollowers,
                                    nullptr, 0, nullptr);
}

void LayerEngine::hopWork (int numProcessed)
{
    equaliser.cutTarget = analyseHop (bandAmplitudes (banks[0], numProcessed > 1 ? &banks[1] : nullptr), levelFollowers.level,
                                      levelFollowers.phaseLevel);
    equaliser.update();
    output.updateGainTarget (parameters.gainMatch, equaliser.isActive());
}

EqArray LayerEngine::analyseHop (const BandArray& amplitudes, float level, float phaseLevel)
{
    ++hopCount;

    const bool onset = onsetDetector.step (amplitudes);
    roleTracker.step (level, phaseLevel, onset);

    spectrum = normalisedSpectrum (amplitudes);
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrumOut[k].store (spectrum[k]);

    chooseRole();

    onsetAgeMs = onsetDetector.getMsSinceOnset();
    const auto alignment = alignOnsets (onsetAgeMs, peers.data(), peerCount);
    onsetOffsetMs = alignment.offsetMs;
    onsetAligned = alignment.aligned;
    onsetAgeOut.store (onsetAgeMs);
    onsetOffsetOut.store (onsetOffsetMs);
    onsetAlignedOut.store (onsetAligned);

    return computeCutTargets (chosenRole, roleTracker.getActivity(), spectrum, peers.data(), peerCount, complementNow,
                              preserveNow, maximumCutDb, isLeader, alignment.weights.data());
}

void LayerEngine::chooseRole()
{
    const auto live = roleTracker.estimate();
    liveConfidence = live.confidence;
    const int target = parameters.roleTarget;
    const bool manual = target >= (int) LayerRole::Attack && target <= (int) LayerRole::Tail;

    const auto releaseHold = [this]
    {
        roleHeld = false;
        heldRole = RoleEstimate {};
    };

    if (live.valid && manual)
    {
        const FieldPoint point = target == (int) LayerRole::Attack ? attackFieldPoint
                               : target == (int) LayerRole::Body ? bodyFieldPoint
                                                                 : tailFieldPoint;
        RoleEstimate pinned;
        pinned.attackShare = target == (int) LayerRole::Attack ? 1.0f : 0.0f;
        pinned.bodyShare = target == (int) LayerRole::Body ? 1.0f : 0.0f;
        pinned.tailShare = target == (int) LayerRole::Tail ? 1.0f : 0.0f;
        pinned.confidence = 1.0f;
        pinned.strength = live.strength;
        pinned.fieldX = point.x;
        pinned.fieldY = point.y;
        pinned.valid = true;
        chosenRole = pinned;
        releaseHold();
        return;
    }

    if (manual || ! parameters.roleLock)
    {
        chosenRole = live;
        releaseHold();
        return;
    }

    // Auto with Role Lock: a silent layer shows its (invalid) live estimate and keeps the hold;
    // the first estimate with any confidence is held, and only its strength follows the signal.
    if (! live.valid)
    {
        chosenRole = live;
        return;
    }

    if (! roleHeld)
    {
        if (live.confidence <= 0.0f)
        {
            chosenRole = live;
            return;
        }
        heldRole = live;
        roleHeld = true;
    }

    chosenRole = heldRole;
    chosenRole.strength = live.strength;
    chosenRole.valid = true;
}

//==============================================================================
void LayerEngine::clearAnalysis (bool keepHeldRole)
{
    if (! keepHeldRole)
    {
        roleHeld = false;
        heldRole = RoleEstimate {};
        equaliser.cutTarget.fill (0.0f); // the running cuts release on their own
    }

    for (auto& bank : banks)
        bank.clear();
    onsetDetector.reset();
    roleTracker.clear();
    liveConfidence = 0.0f;

    spectrum.fill (0.0f);
    for (auto& v : spectrumOut)
        v.store (0.0f);

    levelFollowers.level = 0.0f;
    levelFollowers.phaseLevel = 0.0f;
    hopCounter = 0;
    chosenRole = RoleEstimate {};
    onsetAgeMs = noOnsetAgeMs;
    onsetOffsetMs = noOnsetAgeMs;
    onsetAligned = false;
    onsetAgeOut.store (onsetAgeMs);
    onsetOffsetOut.store (onsetOffsetMs);
    onsetAlignedOut.store (false);

    publishRole();
}

void LayerEngine::publishRole()
{
    const auto role = clamped (chosenRole);
    attackShareOut.store (role.attackShare);
    bodyShareOut.store (role.bodyShare);
    tailShareOut.store (role.tailShare);
    confidenceOut.store (role.confidence);
    strengthOut.store (role.strength);
    fieldXOut.store (role.fieldX);
    fieldYOut.store (role.fieldY);
    validOut.store (role.valid);
    // The live analysis, even while a manual or held role is published.
    analysisConfidenceOut.store (clamp01 (liveConfidence));
}

void LayerEngine::zeroMeterReadouts (bool keepNonFinite)
{
    peakLeftOut.store (0.0f);
    peakRightOut.store (0.0f);
    rmsLeftOut.store (0.0f);
    rmsRightOut.store (0.0f);
    if (! keepNonFinite)
        nonFiniteInputOut.store (false);
}

//==============================================================================
RoleEstimate LayerEngine::getPublishedRole() const noexcept
{
    RoleEstimate r;
    r.attackShare = attackShareOut.load();
    r.bodyShare = bodyShareOut.load();
    r.tailShare = tailShareOut.load();
    r.confidence = confidenceOut.load();
    r.strength = strengthOut.load();
    r.fieldX = fieldXOut.load();
    r.fieldY = fieldYOut.load();
    r.valid = validOut.load();
    return r;
}

std::array<float, numBands> LayerEngine::getSpectrum() const noexcept
{
    std::array<float, numBands> s {};
    for (size_t k = 0; k < s.size(); ++k)
        s[k] = spectrumOut[k].load();
    return s;
}

EngineMeters LayerEngine::getMeters() const noexcept
{
    return { peakLeftOut.load(), peakRightOut.load(), rmsLeftOut.load(), rmsRightOut.load(),
             nonFiniteInputOut.load(), preparedOut.load() };
}

} // namespace tavrel
