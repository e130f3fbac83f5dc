#pragma once

#include "engine/EngineTypes.h"

#include <array>
#include <cstdint>

namespace tavrel
{

/** The envelope phase the tracker believes the layer is in. */
enum class EnvelopePhase : int32_t
{
    Idle = 0,
    Attack = 1,
    Body = 2,
    Tail = 3
};

/** Follows a layer's level through Idle, Attack, Body and Tail once per hop and accumulates
    decaying evidence for each role (half-life 250 ms), from which estimate() derives the role
    shares, strength, confidence and role-field point.

    Two levels come in. The phases (silence, the held peak, Body against Tail) follow a level
    with a short release, so that when a short sound is over its phase ends with it: a level
    that falls with a long release would count its own artificial decay as the sound's Tail. The
    evidence weights and the strength follow the layer's ordinary level.

    Audio thread only. */
class RoleTracker
{
public:
    void design (double sampleRate, int hopLength);
    void clear();

    /** One hop: `level` weighs the evidence and feeds the strength, `phaseLevel` (a level that
        falls quickly after the sound) decides the phase. */
    void step (float level, float phaseLevel, bool onset) noexcept;
    RoleEstimate estimate() const noexcept;

    EnvelopePhase getPhase() const noexcept { return phase; }

    /** Smoothed 0..1 indicators of the current phase: Attack, Body, Tail. */
    const std::array<float, 3>& getActivity() const noexcept { return activity; }
    const std::array<float, 3>& getEvidence() const noexcept { return evidence; }
    float getSmoothedLevel() const noexcept { return smoothedLevel; }
    float getPeakLevel() const noexcept { return peakLevel; }

    /** Below this level (about -56 dBFS) the layer counts as silent. */
    static constexpr float silenceLevel = 0.0015f;

private:
    double sampleRate = 44100.0;
    float hopMs = 16.0f / 44.1f;
    float decay = 1.0f;
    float gainFactor = 0.00001f;
    float peakDecay = 1.0f;
    float levelSmoothing = 1.0f;
    float sustainRatio = 0.25118864f; // 12 dB below the held peak
    static constexpr float noSilentOnsetMs = 1000.0f;
    static constexpr float silentOnsetGraceMs = 10.0f;
    std::array<float, 3> evidence {};
    float peakLevel = 0.0f;
    float smoothedLevel = 0.0f;
    float attackTimeMs = 0.0f;
    float msSinceSilentOnset = noSilentOnsetMs; // since an onset heard while the phase level was still silent
    float riseCoef = 1.0f, fallCoef = 1.0f;
    std::array<float, 3> activity {};
    EnvelopePhase phase = EnvelopePhase::Idle;
};

} // namespace tavrel
