// How the window follows the members from tick to tick: bubbles glide to where their roles put
// them, entries stay with their members by member ID, and a member whose analysis stops being
// published is drawn without it after eight ticks and comes back on the first tick it moves.

#include "editor/MemberMotion.h"

#include <gtest/gtest.h>

using namespace tavrel;

namespace
{
    MemberView member (int32_t id, float x, float y, int32_t sequence, bool self = false)
    {
        MemberView m;
        m.memberId = id;
        m.analysisSequence = sequence;
        m.hasAnalysis = true;
        m.isSelf = self;
        m.role.valid = true;
        m.role.fieldX = x;
        m.role.fieldY = y;
        m.role.strength = 0.5f;
        return m;
    }

    GroupView viewOf (std::initializer_list<MemberView> members)
    {
        GroupView v;
        int i = 0;
        for (const auto& m : members)
            v.members[(size_t) i++] = m;
        v.memberCount = i;
        return v;
    }

    struct Tracker
    {
        MotionCache cache {};
        RoleEstimate local;
        RolePoint target { 0.5, 0.58 };

        GroupView tick (GroupView view, bool* idle = nullptr)
        {
            const bool i = trackMemberMotion (cache, view, local, target);
            if (idle != nullptr)
                *idle = i;
            return view;
        }
    };
} // namespace

TEST (MemberMotion, BubblesGlideFourteenPercentOfTheWayEachTick)
{
    Tracker t;
    auto seen = t.tick (viewOf ({ member (7, 0.2f, 0.8f, 2) }));
    EXPECT_FLOAT_EQ (seen.members[0].role.fieldX, 0.2f) << "a new member starts where it is";

    seen = t.tick (viewOf ({ member (7, 0.7f, 0.3f, 4) }));
    EXPECT_FLOAT_EQ (seen.members[0].role.fieldX, 0.2f + (0.7f - 0.2f) * 0.14f);
    EXPECT_FLOAT_EQ (seen.members[0].role.fieldY, 0.8f + (0.3f - 0.8f) * 0.14f);
    for (int i = 0; i < 60; ++i)
        seen = t.tick (viewOf ({ member (7, 0.7f, 0.3f, 6 + 2 * i) }));
    EXPECT_NEAR (seen.members[0].role.fieldX, 0.7f, 1e-3f);
}

TEST (MemberMotion, AGlideLandsExactlyOnItsTargetAndStaysThere)
{
    // Within a hundred ticks (about three seconds) a bubble is at rest, exactly where its role
    // puts it; a window showing it then has nothing left to paint.
    Tracker t;
    auto seen = t.tick (viewOf ({ member (7, 0.05f, 0.95f, 2) }));
    int landedAt = -1;
    for (int i = 0; i < 100 && landedAt < 0; ++i)
    {
        seen = t.tick (viewOf ({ member (7, 0.9f, 0.1f, 4 + 2 * i) }));
        if (seen.members[0].role.fieldX == 0.9f && seen.members[0].role.fieldY == 0.1f)
            landedAt = i;
    }
    ASSERT_GE (landedAt, 40) << "still a glide, not a jump";
    for (int i = 0; i < 5; ++i)
    {
        seen = t.tick (viewOf ({ member (7, 0.9f, 0.1f, 300 + 2 * i) }));
        EXPECT_EQ (seen.members[0].role.fieldX, 0.9f);
        EXPECT_EQ (seen.members[0].role.fieldY, 0.1f);
    }
}

TEST (MemberMotion, ANewcomerInALowerSlotMovesNobodyElsesBubble)
{
    Tracker t;
    // Members 5 and 9 have settled at their places.
    for (int i = 0; i < 80; ++i)
        t.tick (viewOf ({ member (5, 0.2f, 0.8f, 2 * i), member (9, 0.8f, 0.8f, 2 * i) }));

    // Member 3 joins in a lower slot, so it comes first in the view; the others keep their entries.
    const auto seen = t.tick (viewOf ({ member (3, 0.5f, 0.1f, 1), member (5, 0.2f, 0.8f, 200), member (9, 0.8f, 0.8f, 200) }));
    EXPECT_NEAR (seen.members[1].role.fieldX, 0.2f, 1e-3f);
    EXPECT_NEAR (seen.members[2].role.fieldX, 0.8f, 1e-3f);
    EXPECT_FLOAT_EQ (seen.members[0].role.fieldX, 0.5f);
    EXPECT_FLOAT_EQ (seen.members[0].role.fieldY, 0.1f);
}

TEST (MemberMotion, AMemberThatStopsPublishingIsDrawnWithoutAnalysisAfterEightTicksAndReturnsAtOnce)
{
    Tracker t;
    for (int i = 0; i < 20; ++i)
        t.tick (viewOf ({ member (1, 0.18f, 0.84f, 2 * i, true), member (2, 0.82f, 0.84f, 2 * i) }));

    // Member 2 stops at its last sequence (38); this layer goes on.
    GroupView seen;
    for (int tick = 1; tick <= 8; ++tick)
    {
        seen = t.tick (viewOf ({ member (1, 0.18f, 0.84f, 100 + 2 * tick, true), member (2, 0.5f, 0.14f, 38) }));
        EXPECT_EQ (seen.members[1].hasAnalysis, tick < 8) << "tick " << tick;
        EXPECT_TRUE (seen.members[0].hasAnalysis);
    }
    EXPECT_FALSE (seen.members[1].role.valid);
    const float frozenX = seen.members[1].role.fieldX;
    seen = t.tick (viewOf ({ member (1, 0.18f, 0.84f, 200, true), member (2, 0.5f, 0.14f, 38) }));
    EXPECT_FLOAT_EQ (seen.members[1].role.fieldX, frozenX) << "a stale peer's bubble stops where it is";
    EXPECT_LT (seen.members[1].role.strength, 0.5f);

    // It publishes again: back on that very tick.
    seen = t.tick (viewOf ({ member (1, 0.18f, 0.84f, 202, true), member (2, 0.5f, 0.14f, 40) }));
    EXPECT_TRUE (seen.members[1].hasAnalysis);
    EXPECT_TRUE (seen.members[1].role.valid);
}

TEST (MemberMotion, ThisLayerGoingStillIsIdleAndItsBubbleReturnsToThePinnedPoint)
{
    Tracker t;
    t.target = { 0.82, 0.84 };
    t.local.valid = true;
    t.local.strength = 0.4f;
    bool idle = false;
    GroupView seen;
    for (int tick = 1; tick <= 8; ++tick)
    {
        seen = t.tick (viewOf ({ member (4, 0.18f, 0.84f, 10, true) }), &idle);
        EXPECT_EQ (idle, tick == 8) << "tick " << tick;
    }
    EXPECT_FALSE (t.local.valid);
    EXPECT_EQ (t.local.strength, 0.0f);
    const float before = seen.members[0].role.fieldX;
    seen = t.tick (viewOf ({ member (4, 0.18f, 0.84f, 10, true) }), &idle);
    EXPECT_GT (seen.members[0].role.fieldX, before) << "gliding towards the pinned Tail point";
}

TEST (MemberMotion, EntriesOfMembersThatLeftAreFreed)
{
    Tracker t;
    t.tick (viewOf ({ member (1, 0.2f, 0.2f, 1), member (2, 0.4f, 0.4f, 1), member (3, 0.6f, 0.6f, 1), member (4, 0.8f, 0.8f, 1) }));
    t.tick (viewOf ({ member (1, 0.2f, 0.2f, 3) }));
    int free = 0;
    for (const auto& e : t.cache)
        free += e.memberId == 0 ? 1 : 0;
    EXPECT_EQ (free, 3);
}
