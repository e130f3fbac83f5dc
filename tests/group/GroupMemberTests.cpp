// One instance's side of the exchange, through the real registry: group sync, peer selection
// with freshness in the reader's own audio time, Leader and Solo flags, reset, and what happens
// when the registry is full.

#include "group/GroupMember.h"
#include "helpers/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    // One block lasts 10.67 ms, so 23 blocks make 245.3 ms and 24 make exactly 256 ms. The
    // freshness test below counts on this.
    const float blockMs512At48k = (float) (512.0 / 48000.0 * 1000.0);

    // The marker fills the whole spectrum, so a test can tell from any one value whose analysis a
    // reader received. Members of one group need different markers where the test has to tell them
    // apart.
    PublishedAnalysis validAnalysis (float marker, float confidence = 0.75f)
    {
        PublishedAnalysis a;
        a.role.valid = true;
        a.role.bodyShare = 1.0f;
        a.role.confidence = confidence;
        a.spectrum.fill (marker);
        a.onsetAgeMs = 0.0f;
        return a;
    }

    /** Members created in one group and removed again at the end of the test. */
    struct Group
    {
        explicit Group (int number, int size)
        {
            for (int i = 0; i < size; ++i)
            {
                members.push_back (std::make_unique<GroupMember>());
                // The callback stands for the host parameter, which syncGroup reads again after a
                // move. Here it repeats the same number, so the member stays where it was put.
                members.back()->syncGroup (number, [number] { return number; });
            }
        }
        GroupMember& operator[] (size_t i) { return *members[i]; }
        // Held by pointer, so a member keeps its address while the vector grows.
        std::vector<std::unique_ptr<GroupMember>> members;
    };

    std::vector<float> markersOf (const GroupMember::BlockExchange& e)
    {
        std::vector<float> markers;
        // Only the first `taken` entries of peers belong to this exchange, so the loop must not
        // run over the whole array.
        for (int i = 0; i < e.taken; ++i)
            markers.push_back (e.peers[(size_t) i].spectrum[0]);
        return markers;
    }
} // namespace

TEST (GroupMemberSync, FollowsTheRequestedGroupAndAChangeMadeMeanwhile)
{
    GroupMember m;
    ASSERT_TRUE (m.isRegistered());
    EXPECT_EQ (m.group(), 1);

    m.syncGroup (3, [] { return 3; });
    EXPECT_EQ (m.group(), 3);
    EXPECT_EQ (m.readView().members[0].group, 3);

    // The host moved the parameter again while the first move was made: followed once more.
    m.syncGroup (4, [] { return 6; });
    EXPECT_EQ (m.group(), 6);

    // Two passes at most, even if the request keeps changing.
    int calls = 0;
    // The member moves to 2, the callback answers 3, it moves to 3, the callback answers 4 and the
    // passes are used up. It therefore ends in 3, one step behind the request.
    m.syncGroup (2, [&calls] { return 2 + (++calls); });
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (m.group(), 3);

    m.syncGroup (0, [] { return 0; });
    EXPECT_EQ (m.group(), 1) << "clamped to Group A";
    m.syncGroup (12, [] { return 12; });
    EXPECT_EQ (m.group(), 8) << "clamped to Group H";
}

TEST (GroupMemberExchange, APeerIsUsedFor23StaleBlocksAtMostAndAgainOnceItPublishes)
{
    Group g (4, 2);
    g[1].publish (validAnalysis (0.5f));

    auto first = g[0].exchangeForBlock (blockMs512At48k);
    ASSERT_EQ (first.taken, 1);
    EXPECT_EQ (first.peers[0].spectrum[0], 0.5f);

    // Each exchange moves the reader's own time on by one block, so no sleeping is needed. After
    // 23 blocks the analysis is 245.3 ms old and still used; the 24th brings it to 256 ms, where
    // it is dropped.
    for (int block = 1; block <= 23; ++block)
        EXPECT_EQ (g[0].exchangeForBlock (blockMs512At48k).taken, 1) << "block " << block << " after the last change";
    EXPECT_EQ (g[0].exchangeForBlock (blockMs512At48k).taken, 0) << "256 ms without a change";

    g[1].publish (validAnalysis (0.25f));
    const auto again = g[0].exchangeForBlock (blockMs512At48k);
    ASSERT_EQ (again.taken, 1);
    EXPECT_EQ (again.peers[0].spectrum[0], 0.25f);
}

TEST (GroupMemberExchange, APeerIsDroppedAtOnceAfterItsReset)
{
    Group g (4, 2);
    g[1].publish (validAnalysis (0.5f));
    ASSERT_EQ (g[0].exchangeForBlock (blockMs512At48k).taken, 1);

    g[1].resetExchange();
    EXPECT_EQ (g[0].exchangeForBlock (blockMs512At48k).taken, 0);

    // The values are the same as before the reset, so it is the act of publishing that brings the
    // peer back, not a difference in the data.
    g[1].publish (validAnalysis (0.5f));
    EXPECT_EQ (g[0].exchangeForBlock (blockMs512At48k).taken, 1);
}

TEST (GroupMemberExchange, APeerIsDroppedAtOnceWhenItIsDestroyed)
{
    GroupMember reader;
    reader.syncGroup (4, [] { return 4; });
    {
        // The inner scope destroys the writer while the reader lives on, so the next exchange runs
        // against a member that has gone.
        GroupMember writer;
        writer.syncGroup (4, [] { return 4; });
        writer.publish (validAnalysis (0.5f));
        ASSERT_EQ (reader.exchangeForBlock (blockMs512At48k).taken, 1);
    }
    EXPECT_EQ (reader.exchangeForBlock (blockMs512At48k).taken, 0);
}

TEST (GroupMemberExchange, LeaderAndSoloFlagsInAGroupOfThree)
{
    Group g (5, 3);
    auto& a = g[0];
    auto& b = g[1];
    auto& c = g[2];
    a.publish (validAnalysis (0.1f));
    b.publish (validAnalysis (0.2f));
    c.publish (validAnalysis (0.3f));
    a.claimLeader (true);
    b.claimSolo (true);

    const auto forA = a.exchangeForBlock (blockMs512At48k);
    const auto forB = b.exchangeForBlock (blockMs512At48k);
    const auto forC = c.exchangeForBlock (blockMs512At48k);

    EXPECT_TRUE (forA.flags.isLeader);
    EXPECT_TRUE (forA.flags.otherMemberSoloed);
    EXPECT_FALSE (forB.flags.isLeader);
    EXPECT_FALSE (forB.flags.otherMemberSoloed) << "the soloed member itself is not dimmed";
    EXPECT_FALSE (forC.flags.isLeader);
    EXPECT_TRUE (forC.flags.otherMemberSoloed);

    // Gives 1 or 0 for the peer's Leader flag and -1 if no peer carries the marker, so a missing
    // peer is not mistaken for one that isn't Leader. Comparing floats exactly works because the
    // markers come from the same literals.
    const auto leaderFlags = [] (const GroupMember::BlockExchange& e, float marker)
    {
        for (int i = 0; i < e.taken; ++i)
            if (e.peers[(size_t) i].spectrum[0] == marker)
                return (int) e.peers[(size_t) i].isLeader;
        return -1;
    };
    EXPECT_EQ (leaderFlags (forB, 0.1f), 1) << "B sees A as Leader";
    EXPECT_EQ (leaderFlags (forC, 0.1f), 1) << "C sees A as Leader";
    EXPECT_EQ (leaderFlags (forC, 0.2f), 0);
    // C's own 0.3 is absent: a member is not among its own peers.
    EXPECT_EQ (markersOf (forC), (std::vector<float> { 0.1f, 0.2f }));
}

TEST (GroupMemberExchange, FiveMembersExchangeNothing)
{
    Group g (6, 5);
    for (size_t i = 0; i < 5; ++i)
        g[i].publish (validAnalysis (0.1f));
    // The solo claim comes from the last member, so the first four would be dimmed if flags still
    // passed in a group this large.
    g[4].claimSolo (true);

    for (size_t i = 0; i < 5; ++i)
    {
        const auto e = g[i].exchangeForBlock (blockMs512At48k);
        EXPECT_EQ (e.taken, 0);
        EXPECT_FALSE (e.flags.otherMemberSoloed);
    }
}

TEST (GroupMemberExchange, AFullRegistryGivesNoPeersAndNoDimmingUntilASlotIsFreed)
{
    Group g (7, 2);
    g[1].publish (validAnalysis (0.5f));
    g[1].claimSolo (true);

    std::vector<std::unique_ptr<GroupMember>> filler;
    // Stops at the first instance that gets no slot, so the last element is unregistered and those
    // before it are registered.
    while (filler.empty() || filler.back()->isRegistered())
        filler.push_back (std::make_unique<GroupMember>());
    GroupMember& unregistered = *filler.back();
    unregistered.syncGroup (7, [] { return 7; });

    for (auto* m : { &g[0], &unregistered })
    {
        const auto e = m->exchangeForBlock (blockMs512At48k);
        EXPECT_TRUE (e.unavailable);
        EXPECT_EQ (e.taken, 0);
        EXPECT_FALSE (e.flags.otherMemberSoloed);
    }

    // The reference to the unregistered instance stays valid, since erasing moves the pointers and
    // not the objects. The publication and the solo claim made before the registry filled up count
    // again without being repeated.
    filler.erase (filler.begin()); // one registered instance goes away
    const auto e = g[0].exchangeForBlock (blockMs512At48k);
    EXPECT_FALSE (e.unavailable);
    EXPECT_EQ (e.taken, 1);
    EXPECT_TRUE (e.flags.otherMemberSoloed);
    EXPECT_TRUE (unregistered.exchangeForBlock (blockMs512At48k).unavailable) << "it never registers later";
}

TEST (GroupMemberExchange, ChangingTheMemberIdKeepsPublishingAndClaims)
{
    Group g (8, 2);
    g[0].claimLeader (true);
    // The Leader claim was made under the old id and the publication follows under the new one, so
    // both sides of the change are covered.
    const int32_t newId = g[0].changeMemberId (1888888888);
    ASSERT_EQ (newId, 1888888888);
    EXPECT_EQ (g[0].handle().memberId, newId);

    g[0].publish (validAnalysis (0.5f));
    const auto e = g[1].exchangeForBlock (blockMs512At48k);
    ASSERT_EQ (e.taken, 1);
    EXPECT_TRUE (e.peers[0].isLeader);
    EXPECT_TRUE (g[0].exchangeForBlock (blockMs512At48k).flags.isLeader);
}

TEST (GroupMemberExchange, TheAudioThreadPartNeverAllocatesLocksOrSleeps)
{
    Group g (3, 4);
    for (size_t i = 0; i < 4; ++i)
        g[i].publish (validAnalysis (0.1f * (float) (i + 1)));
    g[0].publishAlias ("KICK CLICK");
    g[2].claimLeader (true);

    // Creating the group allocates, so it has to be finished before the guard starts watching.
    RealtimeGuard guard;
    for (int block = 0; block < 50; ++block)
        for (size_t i = 0; i < 4; ++i)
        {
            // Every tenth block sends the members to group 2 and the next block brings them back,
            // for example out at block 9 and back at block 10. Moves are thus made under the guard
            // too, with the group split while the inner loop is halfway.
            g[i].syncGroup (block % 10 == 9 ? 2 : 3, [&] { return block % 10 == 9 ? 2 : 3; });
            const auto e = g[i].exchangeForBlock (blockMs512At48k);
            g[i].publish (validAnalysis ((float) e.taken / 4.0f));
            (void) g[i].readView();
            g[i].claimSolo (block % 2 == 0);
        }
    g[0].resetExchange();
    EXPECT_FALSE (guard.violations().any()) << guard.violations().describe();
}
