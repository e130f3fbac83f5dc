#pragma once

#include "engine/CutFilterChain.h"
#include "engine/EngineKernels.h"
#include "engine/EngineTypes.h"
#include "engine/StretchSchedule.h"

#include <array>
#include <cstddef>

namespace tavrel
{

/** Equaliser bands: band k covers analysis bands 2k and 2k+1. */
constexpr int numEqBands = numBands / 2;
using EqArray = std::array<float, numEqBands>;

/** Twelve minimum-phase peaking filters in series (Q 1.4) that can only cut. Cuts deepen with a
    5 ms and release with a 120 ms time constant, counted in hops; a band's coefficients are
    recomputed only when its gain moved by more than 0.05 dB, and a band under 0.02 dB of cut is
    switched out. While no band is cut the samples are not touched at all, which is what makes
    the settled path transparent.

    Audio thread only: design, reset, update and process never allocate or lock. */
class CutEqualiser
{
public:
    static constexpr float activeThresholdDb = 0.02f;
    static constexpr float recomputeThresholdDb = 0.05f;

    /** The band centres: the mean of the two analysis centres each band covers, in single. */
    static EqArray centresHz() noexcept;

    void design (double sampleRate, int hopLength) noexcept;
    void reset() noexcept;

    /** Targets in dB of cut (>= 0), written once per hop before update(). */
    EqArray cutTarget {};

    /** Once per hop: moves the cuts towards their targets and refreshes coefficients. */
    void update() noexcept;

    /** In place on the first min(numChannels, 2) channels of a span. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** A stereo stretch in place, with the hop work's targets taken between its spans: exactly
        what process() on each span of the schedule would give, with `cutTarget = targets[j]` and
        update() after each span that ends a hop (the j-th such span takes the j-th targets).
        Spans between which the filters do not change run as one, which the levels with a stretch
        kernel take as a systolic array. isActive() after each span's update goes to
        activeAfter[i] (whether or not a hop ends there). */
    void processStretch (float* left, float* right, const StretchSchedule& schedule, const EqArray* targets, bool* activeAfter) noexcept;

    /** The kernels of the vector level to run (SSE2's until told otherwise; the level must run
        on this processor). Every level gives the same bits. Not while process() runs. */
    void setSimdLevel (SimdLevel level) noexcept { kernels = &kernelsFor (level); }
    SimdLevel getSimdLevel() const noexcept { return kernels->level; }

    bool isActive() const noexcept { return anyActive; }
    const EqArray& getCurrentCut() const noexcept { return currentCut; }
    const EqArray& getAppliedGain() const noexcept { return appliedGain; }
    bool isBandEnabled (int band) const noexcept { return chain.isEnabled (band); }
    float getRiseCoef() const noexcept { return riseCoef; }
    float getFallCoef() const noexcept { return fallCoef; }

    /** The largest current cut, at least 0. */
    float deepestCutDb() const noexcept;

    /** How many coefficient recomputations update() has made since the last reset; lets tests
        check that small drifts do not recompute. */
    int getRecomputeCount() const noexcept { return recomputeCount; }

    /** How many runs the systolic path has taken since the last reset (and how many of them it
        gave back for going out of range); lets tests show that they reach it. */
    int getSystolicRunCount() const noexcept { return systolicRuns; }
    int getSystolicFallbackCount() const noexcept { return systolicFallbacks; }

private:
    /** A hop's step of every band, side by side so that four bands share an instruction. */
    struct CutSteps
    {
        alignas (16) EqArray cut {};
        alignas (16) EqArray gain {};
        unsigned active = 0, recompute = 0; // bit k: band k
    };

    /** Where update() moves each band's cut with the present targets, and what it does there. */
    CutSteps nextSteps() const noexcept;
    /** Whether taking these steps changes the filters: recomputes a band's coefficients or
        switches the equaliser in or out. */
    bool stepsChangeFilters (const CutSteps&) const noexcept;
    /** update() once its steps are known. */
    void take (const CutSteps&) noexcept;

    /** Runs the spans [from, to) of a schedule, within which no update changes the filters: as
        one stretch where the level has a kernel for it and the length suits it, otherwise span
        by span. */
    void processRun (float* left, float* right, const StretchSchedule& schedule, int from, int to) noexcept;

    double sampleRate = 44100.0;
    int hopLength = 16;
    float riseCoef = 0.0f, fallCoef = 0.0f;
    bool anyActive = false;

    EqArray currentCut {};
    EqArray appliedGain {};

    // The design of each band: its centre's -2 cos w0 and its alpha (sin w0 / 2Q).
    std::array<double, numEqBands> minus2Cos {}, alpha {};

    // The filters themselves, their states and the kernels that run them.
    CutFilterChain chain;

    int recomputeCount = 0;
    int systolicRuns = 0, systolicFallbacks = 0;
    const EngineKernels* kernels = &kernelsFor (SimdLevel::sse2);
};

} // namespace tavrel
