/*
 * Carries the engine's results from the audio thread to its readers without a lock. Each publish
 * call overwrites the last values, and the getters load them one at a time into a fresh copy, so
 * nothing queues and a slow reader just misses hops.
 */
#include "engine/EngineReadouts.h"
#include "engine/Sanitise.h"

namespace tavrel
{

void EngineReadouts::publishRole (const RoleEstimate& chosen, float liveConfidence) noexcept
{
    // Clamped once before the stores, so role() can hand out what it loads unchecked.
    const auto role = clamped (chosen);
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

void EngineReadouts::publishSpectrum (const std::array<float, numBands>& s) noexcept
{
    // Both arrays hold numBands values, so the size of s bounds spectrumOut too.
    for (size_t k = 0; k < s.size(); ++k)
        spectrumOut[k].store (s[k]);
}

void EngineReadouts::publishOnsets (float ageMs, float offsetMs, bool aligned) noexcept
{
    onsetAgeOut.store (ageMs);
    onsetOffsetOut.store (offsetMs);
    onsetAlignedOut.store (aligned);
}

void EngineReadouts::publishCut (float maxCutDb, float gainMatchGain) noexcept
{
    maxCutDbOut.store (maxCutDb);
    gainMatchGainOut.store (gainMatchGain);
}

void EngineReadouts::publishMeters (float peakLeft, float peakRight, float rmsLeft, float rmsRight, bool nonFiniteInput) noexcept
{
    peakLeftOut.store (peakLeft);
    peakRightOut.store (peakRight);
    rmsLeftOut.store (rmsLeft);
    rmsRightOut.store (rmsRight);
    nonFiniteInputOut.store (nonFiniteInput);
}

void EngineReadouts::zeroMeters (bool keepNonFinite) noexcept
{
    peakLeftOut.store (0.0f);
    peakRightOut.store (0.0f);
    rmsLeftOut.store (0.0f);
    rmsRightOut.store (0.0f);
    // Keeping means leaving the flag as it was, not raising it: false stays false.
    if (! keepNonFinite)
        nonFiniteInputOut.store (false);
}

RoleEstimate EngineReadouts::role() const noexcept
{
    // Before the first publishRole this gives the neutral point (0.5, 0.58) with valid false.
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

std::array<float, numBands> EngineReadouts::spectrum() const noexcept
{
    std::array<float, numBands> s {};
    for (size_t k = 0; k < s.size(); ++k)
        s[k] = spectrumOut[k].load();
    return s;
}

EngineMeters EngineReadouts::meters() const noexcept
{
    // Filled by position, so the order must follow EngineMeters' fields; swapped neighbours of one
    // type would still compile. The last value comes from setPrepared, not publishMeters.
    return { peakLeftOut.load(), peakRightOut.load(), rmsLeftOut.load(), rmsRightOut.load(), nonFiniteInputOut.load(), preparedOut.load() };
}

} // namespace tavrel
