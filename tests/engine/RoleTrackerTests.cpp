// The role tracker on its own, driven hop by hop with synthetic levels.

#include "engine/RoleTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tavrel;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int hop = 16;
    const float hopMs = (float) (hop / rate * 1000.0);

    int hopsFor (double ms) { return (int) std::ceil (ms / hopMs); }

    /** Both levels the same, as for a sound whose level falls no faster than either follower. */
    void stepWithOneLevel (RoleTracker& t, float level, bool onset) { t.step (level, level, onset); }

    RoleTracker designed()
    {
        RoleTracker t;
        t.design (rate, hop);
        return t;
    }
} // namespace

TEST (RoleTracker, SilenceIsIdleAndNotValid)
{
    auto t = designed();
    for (int i = 0; i < 1000; ++i)
        stepWithOneLevel (t, 0.0f, false);
    EXPECT_EQ (t.getPhase(), EnvelopePhase::Idle);
    EXPECT_FALSE (t.estimate().valid);
}

TEST (RoleTracker, NonFiniteAndNegativeLevelsCountAsSilence)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f })
    {
        auto t = designed();
        stepWithOneLevel (t, 0.5f, false);
        stepWithOneLevel (t, bad, false);
        EXPECT_EQ (t.getPhase(), EnvelopePhase::Idle) << bad;
        EXPECT_TRUE (std::isfinite (t.getSmoothedLevel()));
        EXPECT_TRUE (std::isfinite (t.getEvidence()[1]));
    }
}

TEST (RoleTracker, SteadyLevelSettlesInBodyWithItsSteadyStateEvidence)
{
    auto t = designed();
    const float level = 0.09f;
    for (int i = 0; i < hopsFor (6000.0); ++i)
        stepWithOneLevel (t, level, false);

    EXPECT_EQ (t.getPhase(), EnvelopePhase::Body);
    // Multiplying by the decay and adding (sqrt x + 0.6) * (1 - decay) settles at sqrt x + 0.6.
    EXPECT_NEAR (t.getEvidence()[1], std::sqrt (level) + 0.6f, 1e-3f);
    EXPECT_NEAR (t.getSmoothedLevel(), level, 1e-5f);

    const auto e = t.estimate();
    ASSERT_TRUE (e.valid);
    EXPECT_FLOAT_EQ (e.bodyShare, 1.0f);
    EXPECT_FLOAT_EQ (e.fieldX, 0.18f);
    EXPECT_FLOAT_EQ (e.fieldY, 0.84f);
    EXPECT_FLOAT_EQ (e.strength, t.getSmoothedLevel() * 2.5f);
    EXPECT_FLOAT_EQ (e.confidence, e.strength * 1.4f);
    EXPECT_NEAR (t.getActivity()[1], 1.0f, 1e-4f);
}

TEST (RoleTracker, ADrumHitWalksAttackBodyTailIdleAndTurnsInvalid)
{
    auto t = designed();
    std::vector<EnvelopePhase> walk;
    const auto note = [&] {
        if (walk.empty() || walk.back() != t.getPhase())
            walk.push_back (t.getPhase());
    };

    // A hit at 0.6 decaying by 30 dB per 100 ms, then silence.
    stepWithOneLevel (t, 0.6f, true);
    note();
    int attackHops = 1;
    for (int i = 1; i < hopsFor (1500.0); ++i)
    {
        const float level = 0.6f * std::pow (10.0f, -1.5f * (float) i * hopMs / 100.0f);
        stepWithOneLevel (t, level, false);
        if (t.getPhase() == EnvelopePhase::Attack)
            ++attackHops;
        note();
    }

    const std::vector<EnvelopePhase> expected { EnvelopePhase::Attack, EnvelopePhase::Body, EnvelopePhase::Tail, EnvelopePhase::Idle };
    EXPECT_EQ (walk, expected);
    EXPECT_NEAR (attackHops, hopsFor (80.0), 1) << "Attack lasts 80 ms (to within the rounding of summed hop times)";

    // The smoothed level fades after the sound stops; once it is below the silence level the
    // estimate is no longer valid.
    EXPECT_LT (t.getSmoothedLevel(), RoleTracker::silenceLevel);
    EXPECT_FALSE (t.estimate().valid);
}

TEST (RoleTracker, AnOnsetDuringTheTailRestartsTheAttack)
{
    auto t = designed();
    stepWithOneLevel (t, 0.8f, false);
    for (int i = 0; i < 10; ++i)
        stepWithOneLevel (t, 0.1f, false); // far below the held peak
    ASSERT_EQ (t.getPhase(), EnvelopePhase::Tail);

    stepWithOneLevel (t, 0.1f, true);
    EXPECT_EQ (t.getPhase(), EnvelopePhase::Attack);
    for (int i = 1; i < hopsFor (80.0) - 1; ++i)
    {
        stepWithOneLevel (t, 0.1f, false);
        ASSERT_EQ (t.getPhase(), EnvelopePhase::Attack) << i;
    }
    for (int i = 0; i < 3; ++i)
        stepWithOneLevel (t, 0.1f, false);
    EXPECT_NE (t.getPhase(), EnvelopePhase::Attack);
}

TEST (RoleTracker, SharesSumToOneAndTheFieldPointMixesTheRolePoints)
{
    auto t = designed();
    stepWithOneLevel (t, 0.5f, true);
    for (int i = 0; i < hopsFor (200.0); ++i)
        stepWithOneLevel (t, 0.5f * std::exp (-(float) i * 0.01f), false);

    const auto e = t.estimate();
    ASSERT_TRUE (e.valid);
    EXPECT_NEAR (e.attackShare + e.bodyShare + e.tailShare, 1.0f, 1e-6f);
    EXPECT_NEAR (e.fieldX, 0.5f * e.attackShare + 0.18f * e.bodyShare + 0.82f * e.tailShare, 1e-6f);
    EXPECT_NEAR (e.fieldY, 0.14f * e.attackShare + 0.84f * e.bodyShare + 0.84f * e.tailShare, 1e-6f);
    const float largest = std::max ({ e.attackShare, e.bodyShare, e.tailShare });
    const float smallest = std::min ({ e.attackShare, e.bodyShare, e.tailShare });
    EXPECT_NEAR (e.confidence, (largest - smallest) * e.strength * 1.4f, 1e-6f);
}

TEST (RoleTracker, TheShortLevelEndsAClickWithItButTheOrdinaryLevelWouldDrawATail)
{
    // A click: the ordinary follower falls with an 80 ms release after it, the short one with
    // 15 ms. Fed the ordinary level for its phases too, the tracker counts that slow fall as a
    // long Tail; fed the short level it sees Attack, then silence.
    const auto afterClick = [] (bool shortPhases)
    {
        auto t = designed();
        for (int i = 0; i < hopsFor (1000.0); ++i)
        {
            const float ms = (float) i * hopMs;
            const float ordinary = 0.5f * std::exp (-ms / 80.0f);
            const float shortLevel = 0.5f * std::exp (-ms / 15.0f);
            t.step (ordinary, shortPhases ? shortLevel : ordinary, i == 0);
        }
        return t.getEvidence();
    };

    const auto withShort = afterClick (true);
    EXPECT_LT (withShort[2], 0.1f * withShort[0]) << "hardly any Tail";
    const auto withOrdinary = afterClick (false);
    EXPECT_GT (withOrdinary[2], withOrdinary[0]) << "the follower's own decay reads as a Tail";
}

TEST (RoleTracker, EvidenceAndStrengthFollowTheOrdinaryLevelPhasesTheShortOne)
{
    // The same short level (so the same phases) with two ordinary levels: the Body evidence
    // settles at sqrt(level) + 0.6 and the strength at 2.5 x level of the ordinary one.
    for (const float ordinary : { 0.04f, 0.36f })
    {
        auto t = designed();
        for (int i = 0; i < hopsFor (6000.0); ++i)
            t.step (ordinary, 0.2f, false);
        EXPECT_EQ (t.getPhase(), EnvelopePhase::Body);
        EXPECT_NEAR (t.getEvidence()[1], std::sqrt (ordinary) + 0.6f, 1e-3f) << ordinary;
        EXPECT_NEAR (t.estimate().strength, 2.5f * ordinary, 1e-4f) << ordinary;
    }

    // A short level under the silence level is Idle whatever the ordinary level says.
    auto t = designed();
    t.step (0.5f, 0.5f, true);
    t.step (0.5f, 0.001f, false);
    EXPECT_EQ (t.getPhase(), EnvelopePhase::Idle);
}

TEST (RoleTracker, AnOnsetHeardJustBeforeTheLevelClearsSilenceStillStartsTheAttack)
{
    // A hit that fades in: the onset comes on a hop whose level is still under the silence
    // gate. If the level clears it within 10 ms the sound starts in Attack; later it is a sound
    // without an onset, and starts in Body.
    for (const double delayMs : { 0.5, 5.0, 9.0, 20.0 })
    {
        SCOPED_TRACE (delayMs);
        auto t = designed();
        for (int i = 0; i < 100; ++i)
            stepWithOneLevel (t, 0.0f, false);
        stepWithOneLevel (t, 0.0005f, true);
        EXPECT_EQ (t.getPhase(), EnvelopePhase::Idle);
        for (int i = 0; i < hopsFor (delayMs) - 1; ++i)
            stepWithOneLevel (t, 0.0005f, false);
        stepWithOneLevel (t, 0.2f, false);
        EXPECT_EQ (t.getPhase(), delayMs < 10.0 ? EnvelopePhase::Attack : EnvelopePhase::Body);
    }
}
