/*
 * Turns two levels and an onset flag per hop into a phase, and the time spent in each phase into
 * role shares. step() picks the phase first, since the evidence and activity updates of the same
 * hop are credited to it; estimate() reads that state without changing it. design() sets the
 * per-hop coefficients and clears the history, so it belongs before the first step(): with the
 * default decay of 1, evidence would never fade.
 */
#include "engine/RoleTracker.h"
#include "engine/Sanitise.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

void RoleTracker::design (double newSampleRate, int hopLength)
{
    sampleRate = newSampleRate;
    hopMs = (float) ((double) std::max (1, hopLength) / sampleRate * 1000.0);
    decay = std::exp (-hopMs * 0.69314718f / 250.0f);
    // Scaling by 1 - decay makes steady evidence settle at its own weight whatever the hop length.
    // With a 0.363 ms hop, decay is about 0.998995 and this about 0.001005; the floor keeps it
    // above zero when decay rounds to 1.
    gainFactor = std::max (1.0f - decay, 0.00001f);
    peakDecay = std::exp (-hopMs / 1000.0f);
    levelSmoothing = hopMs <= 0.0f ? 1.0f : 1.0f - std::exp (-hopMs / 120.0f);
    sustainRatio = std::pow (10.0f, -0.6f);
    riseCoef = hopMs <= 0.0f ? 1.0f : 1.0f - std::exp (-hopMs / 25.0f);
    fallCoef = hopMs <= 0.0f ? 1.0f : 1.0f - std::exp (-hopMs / 140.0f);
    clear();
}

void RoleTracker::clear()
{
    evidence.fill (0.0f);
    peakLevel = 0.0f;
    smoothedLevel = 0.0f;
    attackTimeMs = 0.0f;
    msSinceSilentOnset = noSilentOnsetMs;
    activity.fill (0.0f);
    phase = EnvelopePhase::Idle;
}

void RoleTracker::step (float level, float phaseLevel, bool onset) noexcept
{
    // A non-finite level counts as silence; let through, a NaN would stay in the smoothed level
    // until clear().
    const float x = std::max (std::isfinite (level) ? level : 0.0f, 0.0f);
    const float p = std::max (std::isfinite (phaseLevel) ? phaseLevel : 0.0f, 0.0f);

    peakLevel = p > peakLevel ? p : peakLevel * peakDecay;
    const float threshold = peakLevel * sustainRatio;

    // The onset of a hit that fades in can come a hop or two before the phase level clears the
    // silence gate; the hit still starts in Attack when it does so soon after.
    const bool onsetWhileSilent = phase == EnvelopePhase::Idle && msSinceSilentOnset <= silentOnsetGraceMs;
    if (p < silenceLevel)
    {
        phase = EnvelopePhase::Idle;
        msSinceSilentOnset = onset ? 0.0f : std::min (msSinceSilentOnset + hopMs, noSilentOnsetMs);
    }
    else if (onset || onsetWhileSilent)
    {
        msSinceSilentOnset = noSilentOnsetMs;
        phase = EnvelopePhase::Attack;
        attackTimeMs = 0.0f;
    }
    else
    {
        switch (phase)
        {
            case EnvelopePhase::Idle:
                // Sound that returns without an onset skips Attack.
                phase = EnvelopePhase::Body;
                break;
            case EnvelopePhase::Attack:
                attackTimeMs += hopMs;
                if (attackTimeMs >= 80.0f)
                    phase = EnvelopePhase::Body;
                break;
            case EnvelopePhase::Body:
                // With a held peak of 0.8 the threshold is about 0.2. The peak fades with a 1 s
                // time constant, so a level that drops to 0.1 and stays there is Tail for about
                // 0.7 s, then Body again.
                if (p < threshold)
                    phase = EnvelopePhase::Tail;
                break;
            case EnvelopePhase::Tail:
                if (p >= threshold)
                    phase = EnvelopePhase::Body;
                break;
        }
    }

    // All three fade alike, in silence too, so a pause leaves their proportions as they were.
    for (auto& e : evidence)
        e *= decay;

    // Each sounding hop adds evidence growing with the square root of the level; the floor of
    // 0.6 keeps quiet but present material counting.
    if (phase != EnvelopePhase::Idle)
        evidence[(size_t) phase - 1] += (std::sqrt (x) + 0.6f) * gainFactor;

    smoothedLevel += (x - smoothedLevel) * levelSmoothing;

    for (size_t r = 0; r < activity.size(); ++r)
    {
        const float indicator = (size_t) phase == r + 1 ? 1.0f : 0.0f;
        const float c = indicator > activity[r] ? riseCoef : fallCoef;
        activity[r] += (indicator - activity[r]) * c;
    }
}

RoleEstimate RoleTracker::estimate() const noexcept
{
    if (evidence[0] + evidence[1] + evidence[2] <= 1.0e-8f || smoothedLevel < silenceLevel)
        return {};

    std::array<float, 3> e {};
    for (size_t r = 0; r < e.size(); ++r)
        e[r] = (std::isfinite (evidence[r]) && evidence[r] >= 0.0f) ? evidence[r] : 0.0f;

    const float g = e[0] + e[1] + e[2];
    if (g <= 1.0e-8f)
        return {};

    RoleEstimate r;
    r.attackShare = std::clamp (e[0] / g, 0.0f, 1.0f);
    r.bodyShare = std::clamp (e[1] / g, 0.0f, 1.0f);
    r.tailShare = std::clamp (e[2] / g, 0.0f, 1.0f);
    r.fieldX = clamp01 (attackFieldPoint.x * r.attackShare + bodyFieldPoint.x * r.bodyShare + tailFieldPoint.x * r.tailShare);
    r.fieldY = clamp01 (attackFieldPoint.y * r.attackShare + bodyFieldPoint.y * r.bodyShare + tailFieldPoint.y * r.tailShare);
    // Full strength is reached at a smoothed level of 0.4.
    r.strength = clamp01 (smoothedLevel * 2.5f);

    const float largest = std::max ({ r.attackShare, r.bodyShare, r.tailShare });
    const float smallest = std::min ({ r.attackShare, r.bodyShare, r.tailShare });
    // Shares of 0.7, 0.2 and 0.1 at full strength give 0.6 * 1.4 = 0.84; equal shares give 0.
    r.confidence = clamp01 ((largest - smallest) * r.strength * 1.4f);
    r.valid = true;
    return r;
}

} // namespace tavrel
