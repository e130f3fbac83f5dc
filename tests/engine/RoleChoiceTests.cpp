// The role choice on its own: live estimates in, the role the engine works with out.

#include "engine/RoleChoice.h"

#include <gtest/gtest.h>

using namespace tavrel;

namespace
{
    constexpr int autoRole = (int) LayerRole::Auto;

    // The field point is worked out from the shares, so it moves with them: `drums` lands at
    // (0.31, 0.275) and `pad` at (0.31, 0.675).
    RoleEstimate estimate (float attack, float body, float tail, float confidence, float strength)
    {
        RoleEstimate e;
        e.attackShare = attack;
        e.bodyShare = body;
        e.tailShare = tail;
        e.confidence = confidence;
        e.strength = strength;
        e.fieldX = 0.3f + 0.2f * tail;
        e.fieldY = 0.2f + 0.5f * body;
        e.valid = true;
        return e;
    }

    // `drums` and `pad` differ in attack share, body share, confidence and strength, so a result
    // shows by its numbers which of the two it came from.
    const RoleEstimate drums = estimate (0.8f, 0.15f, 0.05f, 0.6f, 0.7f);
    const RoleEstimate pad = estimate (0.0f, 0.95f, 0.05f, 0.9f, 0.4f);
    const RoleEstimate silent {};

    // Strength is left out because it follows the live estimate even while the rest is held or
    // pinned; tests that care compare it themselves. Equality is exact, since the values should
    // come through unchanged.
    void expectSameRole (const RoleEstimate& a, const RoleEstimate& b)
    {
        EXPECT_EQ (a.attackShare, b.attackShare);
        EXPECT_EQ (a.bodyShare, b.bodyShare);
        EXPECT_EQ (a.tailShare, b.tailShare);
        EXPECT_EQ (a.confidence, b.confidence);
        EXPECT_EQ (a.fieldX, b.fieldX);
        EXPECT_EQ (a.fieldY, b.fieldY);
        EXPECT_EQ (a.valid, b.valid);
    }
} // namespace

TEST (RoleChoice, AutoWithoutLockPassesTheLiveEstimateThrough)
{
    RoleChoice choice;
    // One `RoleChoice` takes the whole sequence, so anything kept from an earlier estimate would
    // show up in a later one.
    for (const auto& live : { silent, drums, pad, drums })
    {
        const auto& chosen = choice.choose (live, autoRole, false);
        expectSameRole (chosen, live);
        EXPECT_EQ (chosen.strength, live.strength);
        EXPECT_FALSE (choice.isHolding());
    }
}

TEST (RoleChoice, AManualRolePinsSharesConfidenceAndFieldPointButKeepsTheLiveStrength)
{
    struct Case
    {
        LayerRole role;
        float attack, body, tail;
        FieldPoint point;
    };
    for (const auto& c : { Case { LayerRole::Attack, 1, 0, 0, attackFieldPoint }, Case { LayerRole::Body, 0, 1, 0, bodyFieldPoint },
                           Case { LayerRole::Tail, 0, 0, 1, tailFieldPoint } })
    {
        SCOPED_TRACE ((int) c.role);
        // A manual role wins over the lock: the result is the same with it on or off, and nothing
        // is held.
        for (const bool lock : { false, true })
        {
            RoleChoice choice;
            const auto& chosen = choice.choose (drums, (int) c.role, lock);
            EXPECT_EQ (chosen.attackShare, c.attack);
            EXPECT_EQ (chosen.bodyShare, c.body);
            EXPECT_EQ (chosen.tailShare, c.tail);
            EXPECT_EQ (chosen.confidence, 1.0f);
            EXPECT_EQ (chosen.fieldX, c.point.x);
            EXPECT_EQ (chosen.fieldY, c.point.y);
            // Only the strength is still that of `drums`, 0.7, while its confidence of 0.6 has
            // been replaced by 1.
            EXPECT_EQ (chosen.strength, drums.strength);
            EXPECT_TRUE (chosen.valid);
            EXPECT_FALSE (choice.isHolding());
        }
    }
}

TEST (RoleChoice, AManualRoleWaitsForAValidLiveEstimate)
{
    RoleChoice choice;
    // With no valid sound to apply it to, the manual Tail does not set its share to 1; the silent
    // estimate comes back as it is.
    const auto& chosen = choice.choose (silent, (int) LayerRole::Tail, false);
    expectSameRole (chosen, silent);
}

TEST (RoleChoice, RoleLockHoldsTheFirstEstimateWithConfidenceAndFollowsOnlyItsStrength)
{
    RoleChoice choice;

    expectSameRole (choice.choose (silent, autoRole, true), silent);
    EXPECT_FALSE (choice.isHolding()) << "nothing to hold in silence";

    // Still valid and with strength 0.4, so the zero confidence alone must keep it from being
    // held.
    auto unsure = pad;
    unsure.confidence = 0.0f;
    expectSameRole (choice.choose (unsure, autoRole, true), unsure);
    EXPECT_FALSE (choice.isHolding()) << "an estimate without confidence is not held";

    choice.choose (drums, autoRole, true);
    ASSERT_TRUE (choice.isHolding());

    // `pad` arrives with attack 0, body 0.95 and confidence 0.9, but the held 0.8, 0.15 and 0.6
    // come out; only the strength moves, from 0.7 to 0.4.
    const auto& chosen = choice.choose (pad, autoRole, true);
    EXPECT_EQ (chosen.attackShare, drums.attackShare);
    EXPECT_EQ (chosen.bodyShare, drums.bodyShare);
    EXPECT_EQ (chosen.confidence, drums.confidence);
    EXPECT_EQ (chosen.fieldX, drums.fieldX);
    EXPECT_EQ (chosen.strength, pad.strength);
    EXPECT_TRUE (chosen.valid);
}

TEST (RoleChoice, SilenceUnderRoleLockShowsTheSilenceAndKeepsTheHold)
{
    RoleChoice choice;
    choice.choose (drums, autoRole, true);
    expectSameRole (choice.choose (silent, autoRole, true), silent);
    EXPECT_TRUE (choice.isHolding());
    // An attack share of 0.8 rather than `pad`'s 0 shows that the hold outlived the silence and
    // was not taken afresh.
    EXPECT_EQ (choice.choose (pad, autoRole, true).attackShare, drums.attackShare);
}

TEST (RoleChoice, AManualRoleOrTheLockTurnedOffReleasesTheHold)
{
    struct Case
    {
        const char* name;
        int target;
        bool lock;
    };
    // Each case changes one condition only: the manual role comes with the lock still on, the
    // unlocking with the role still Auto.
    for (const auto& c : { Case { "a manual role", (int) LayerRole::Body, true }, Case { "the lock off", autoRole, false } })
    {
        SCOPED_TRACE (c.name);
        RoleChoice choice;
        choice.choose (drums, autoRole, true);
        choice.choose (pad, c.target, c.lock);
        EXPECT_FALSE (choice.isHolding());

        // Back under the lock, the next estimate is held anew.
        EXPECT_EQ (choice.choose (pad, autoRole, true).bodyShare, pad.bodyShare);
        EXPECT_TRUE (choice.isHolding());
    }
}

TEST (RoleChoice, ClearingForgetsTheChosenRoleAndKeepsTheHoldOnlyWhenAsked)
{
    for (const bool keep : { false, true })
    {
        SCOPED_TRACE (keep);
        RoleChoice choice;
        choice.choose (drums, autoRole, true);
        choice.clear (keep);
        expectSameRole (choice.chosen(), RoleEstimate {});
        EXPECT_EQ (choice.isHolding(), keep);
        // With the hold kept, `drums`' 0.8 returns although the chosen role was emptied; without
        // it, `pad` is the first estimate under the lock and gives its own 0.
        EXPECT_EQ (choice.choose (pad, autoRole, true).attackShare, keep ? drums.attackShare : pad.attackShare);
    }
}
