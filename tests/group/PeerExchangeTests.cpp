// Peer selection, group flags and the cleaning of what a member publishes. These run on the
// audio thread of every member, so they are checked directly on hand-built group views.

#include "group/PeerExchange.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <ostream>

#include <limits>
#include <string>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    // 512 samples at 48 kHz, computed as the audio callback does.
    const float blockMs512At48k = (float) (512.0 / 48000.0 * 1000.0);

    // Builds an entry that qualifies as a peer, provided the sequence differs from the one last
    // seen for its slot. Other helpers spoil one property of it at a time. A descriptor has no
    // member ID, so the marker travels in the onset age, and it should not be 65535, the value of
    // an unused descriptor.
    MemberView member (int slot, int memberId, int sequence, float marker = 0.0f)
    {
        MemberView m;
        m.slotIndex = slot;
        m.memberId = memberId;
        m.analysisSequence = sequence;
        m.hasAnalysis = true;
        m.role.valid = true;
        m.role.confidence = 0.7f;
        m.role.attackShare = 0.6f;
        m.onsetAgeMs = marker; // identifies which member became which peer
        return m;
    }

    // The count can be given apart from the list, since a real view lists at most four members but
    // counts all of them. A count of 5 with four entries stands for an overfull group. Without
    // one, the size of the list is used.
    GroupView viewOf (std::vector<MemberView> members, int memberCount = -1)
    {
        GroupView v;
        for (size_t i = 0; i < members.size() && i < v.members.size(); ++i)
            v.members[i] = members[i];
        v.memberCount = memberCount >= 0 ? memberCount : (int) members.size();
        return v;
    }

    // Looks at the entries in use and leaves out the rest, so a comparison checks number, identity
    // and order at once.
    std::vector<float> markersOf (const std::array<PeerDescriptor, maxPeers>& peers, int taken)
    {
        std::vector<float> markers;
        for (int i = 0; i < taken; ++i)
            markers.push_back (peers[(size_t) i].onsetAgeMs);
        return markers;
    }
} // namespace

//==============================================================================
// Freshness

TEST (PeerFreshness, StalePeerIsUsedFor23MoreBlocksAndDroppedInThe24th)
{
    // 48 kHz, 512-sample blocks: 23 x 10.67 ms = 245.3 ms is still fresh, 256 ms is not.
    PeerFreshness freshness;
    std::array<PeerDescriptor, maxPeers> peers;
    // The sequence 41 differs from the 0 that a new PeerFreshness holds for every slot, so the
    // first call sees a change and sets the age to 0.
    auto view = viewOf ({ member (3, 30, 41, 5.0f) });

    ASSERT_EQ (selectPeers (view, freshness, blockMs512At48k, peers), 1) << "a changed sequence is fresh";
    EXPECT_EQ (freshness.ageMs[3], 0.0f);

    // Each call with an unchanged sequence adds one block length to the age. After 23 calls that
    // is 23 x 10.667 = 245.33 ms, and the next call brings it to 256 ms.
    for (int block = 1; block <= 23; ++block)
        ASSERT_EQ (selectPeers (view, freshness, blockMs512At48k, peers), 1) << "block " << block;
    EXPECT_NEAR (freshness.ageMs[3], 245.33f, 0.01f);

    EXPECT_EQ (selectPeers (view, freshness, blockMs512At48k, peers), 0) << "the 24th unchanged block drops it";
    // The age goes on counting in the very call that drops the peer. The record belongs to the
    // slot and not to the place in the peer list.
    EXPECT_NEAR (freshness.ageMs[3], 256.0f, 0.01f);
    EXPECT_FALSE (peers[0].role.valid) << "the unused descriptor must be a default one";
    EXPECT_EQ (peers[0].onsetAgeMs, 65535.0f);

    EXPECT_EQ (selectPeers (view, freshness, blockMs512At48k, peers), 0);

    // A different sequence is enough to bring the peer back within the same block: its age returns
    // to 0 before the decision is made, with no waiting time.
    view.members[0].analysisSequence = 43;
    EXPECT_EQ (selectPeers (view, freshness, blockMs512At48k, peers), 1) << "used again once it publishes";
    EXPECT_EQ (freshness.ageMs[3], 0.0f);
    EXPECT_EQ (freshness.lastSequence[3], 43);
}

TEST (PeerFreshness, AgesAreKeptPerSlotAndCapped)
{
    PeerFreshness freshness;
    std::array<PeerDescriptor, maxPeers> peers;

    // Slot 5 keeps publishing, slot 9 stops.
    auto view = viewOf ({ member (5, 50, 2, 1.0f), member (9, 90, 2, 2.0f) });
    for (int block = 0; block < 40; ++block)
    {
        // Raised before each call, so slot 5 is new in every block. Slot 9 is new in block 0 alone
        // and reaches 245.33 ms in block 23, the last one that still uses it.
        view.members[0].analysisSequence += 2;
        const int taken = selectPeers (view, freshness, blockMs512At48k, peers);
        const auto markers = markersOf (peers, taken);
        if (block <= 23)
            EXPECT_EQ (markers, (std::vector<float> { 1.0f, 2.0f })) << "block " << block;
        else
            EXPECT_EQ (markers, (std::vector<float> { 1.0f })) << "block " << block;
    }
    EXPECT_EQ (freshness.ageMs[5], 0.0f);

    // Ages stop growing at 1,000,000 ms.
    for (int block = 0; block < 10; ++block)
        selectPeers (view, freshness, 400000.0f, peers);
    EXPECT_EQ (freshness.ageMs[9], 1.0e6f);
}

TEST (PeerFreshness, ZeroBlockLengthNeverAgesAPeer)
{
    // A block length of 0 (unknown sample rate) must not drop peers, nor make ages non-finite.
    PeerFreshness freshness;
    std::array<PeerDescriptor, maxPeers> peers;
    const auto view = viewOf ({ member (1, 10, 7) });
    for (int block = 0; block < 1000; ++block)
        ASSERT_EQ (selectPeers (view, freshness, 0.0f, peers), 1);
    EXPECT_EQ (freshness.ageMs[1], 0.0f);
}

TEST (PeerFreshness, ClearForgetsSequencesAndAges)
{
    PeerFreshness freshness;
    std::array<PeerDescriptor, maxPeers> peers;
    const auto view = viewOf ({ member (2, 20, 7) });
    // The first call finds a new sequence and the other 29 add up to about 309 ms, enough for the
    // peer to be dropped before the clear.
    for (int block = 0; block < 30; ++block)
        selectPeers (view, freshness, blockMs512At48k, peers);
    ASSERT_EQ (selectPeers (view, freshness, blockMs512At48k, peers), 0);

    freshness.clear();
    for (size_t s = 0; s < (size_t) numRegistrySlots; ++s)
    {
        EXPECT_EQ (freshness.lastSequence[s], 0);
        EXPECT_EQ (freshness.ageMs[s], 0.0f);
    }
    // The entry still has sequence 7, which was stale a moment ago. It is taken again because the
    // remembered sequence is back at 0 and differs from it.
    EXPECT_EQ (selectPeers (view, freshness, blockMs512At48k, peers), 1) << "after a clear the sequence counts as changed";
}

//==============================================================================
// Which entries become peers

struct SelectionCase
{
    // The member count is separate from the list so that a case can describe a group with more
    // members than entries. The expected markers are in the order in which the peers must appear.
    const char* name;
    std::vector<MemberView> members;
    int memberCount;
    std::vector<float> expectedMarkers;

    // GoogleTest finds this function through the type of its argument and prints the case name
    // when a test fails, instead of the raw bytes of the struct.
    friend void PrintTo (const SelectionCase& c, std::ostream* os) { *os << c.name; }
};

class PeerSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P (PeerSelectionTest, TakesFreshValidOthersInSlotOrder)
{
    const auto& c = GetParam();
    PeerFreshness freshness;
    std::array<PeerDescriptor, maxPeers> peers;
    // Stale descriptors from an earlier block must not survive into this one.
    peers.fill (PeerDescriptor { RoleEstimate { 1, 1, 1, 1, 1, 1, 1, true }, {}, 123.0f, true });

    // Built before the guarded call, because it copies vectors, so that the selection alone runs
    // inside the guard.
    const auto view = viewOf (c.members, c.memberCount);
    int taken = -1;
    const auto v = runGuarded ([&] { taken = selectPeers (view, freshness, blockMs512At48k, peers); });
    EXPECT_FALSE (v.any()) << v.describe();

    EXPECT_EQ (markersOf (peers, taken), c.expectedMarkers);
    // Every place behind the last peer must be a default descriptor again. The fill above put a
    // valid role, a Leader flag and an age of 123 into each, so one that was skipped would show.
    for (int i = taken; i < maxPeers; ++i)
    {
        EXPECT_FALSE (peers[(size_t) i].role.valid) << "entry " << i;
        EXPECT_FALSE (peers[(size_t) i].isLeader) << "entry " << i;
        EXPECT_EQ (peers[(size_t) i].onsetAgeMs, 65535.0f) << "entry " << i;
    }
}

namespace
{
    // Fresh, valid and with an analysis, so isSelf is the one reason to leave it out.
    MemberView self (int slot, int id, float marker)
    {
        auto m = member (slot, id, 5, marker);
        m.isSelf = true;
        return m;
    }
    // Uses sequence 0 because that is what the registry reports for such a member. The role stays
    // marked as valid, so the entry has to be rejected without help from that flag.
    MemberView withoutAnalysis (int slot, int id, float marker)
    {
        auto m = member (slot, id, 0, marker);
        m.hasAnalysis = false;
        return m;
    }
    MemberView invalidRole (int slot, int id, float marker)
    {
        auto m = member (slot, id, 5, marker);
        m.role.valid = false;
        return m;
    }
}

// Two cases share one list and differ in the count: with 4 members the three others are taken,
// with 5 nobody is. AtMostThree lists four others and no self, so the last one in slot order is
// left out. The entries with slots -1 and 64 lie just outside the 64 slots, and using them as an
// index would leave the arrays of PeerFreshness, while slot 63 is the last valid one.
INSTANTIATE_TEST_SUITE_P (
    Views, PeerSelectionTest,
    ::testing::Values (
        SelectionCase { "EmptyView", {}, 0, {} },
        SelectionCase { "AloneInTheGroup", { self (0, 1, 10) }, 1, {} },
        SelectionCase { "SelfIsSkipped", { member (0, 1, 3, 10), self (1, 2, 11), member (4, 5, 3, 12) }, 3, { 10, 12 } },
        SelectionCase { "AtMostThree",
                        { member (0, 1, 3, 10), member (1, 2, 3, 11), member (2, 3, 3, 12), member (3, 4, 3, 13) }, 4,
                        { 10, 11, 12 } },
        SelectionCase { "NoPeersBeyondFourMembers",
                        { member (0, 1, 3, 10), member (1, 2, 3, 11), self (2, 3, 12), member (3, 4, 3, 13) }, 5, {} },
        SelectionCase { "ExactlyFourMembersAreExchanged",
                        { member (0, 1, 3, 10), member (1, 2, 3, 11), self (2, 3, 12), member (3, 4, 3, 13) }, 4,
                        { 10, 11, 13 } },
        SelectionCase { "WithoutAnalysisIsSkipped", { withoutAnalysis (0, 1, 10), member (1, 2, 3, 11) }, 2, { 11 } },
        SelectionCase { "InvalidRoleIsSkipped", { invalidRole (0, 1, 10), member (1, 2, 3, 11) }, 2, { 11 } },
        SelectionCase { "EmptyEntriesAreSkipped",
                        { member (-1, 1, 3, 10), member (64, 2, 3, 11), member (63, 3, 3, 12) }, 3, { 12 } }),
    CaseName {});

TEST (PeerSelection, DescriptorCarriesRoleSpectrumOnsetAgeAndLeaderFlag)
{
    auto m = member (6, 60, 9, 321.5f);
    // Seven different numbers, so two fields swapped in copying would be noticed. The spectrum
    // below likewise has its own value for each band.
    m.role = RoleEstimate { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, true };
    for (size_t k = 0; k < m.spectrum.size(); ++k)
        m.spectrum[k] = (float) k / 24.0f;
    m.isLeader = true;
    m.peak = 0.9f; // not part of what the engine gets

    PeerFreshness freshness;
    std::array<PeerDescriptor, maxPeers> peers;
    ASSERT_EQ (selectPeers (viewOf ({ m }), freshness, blockMs512At48k, peers), 1);

    const auto& p = peers[0];
    EXPECT_EQ (p.role.attackShare, 0.1f);
    EXPECT_EQ (p.role.bodyShare, 0.2f);
    EXPECT_EQ (p.role.tailShare, 0.3f);
    EXPECT_EQ (p.role.confidence, 0.4f);
    EXPECT_EQ (p.role.strength, 0.5f);
    EXPECT_EQ (p.role.fieldX, 0.6f);
    EXPECT_EQ (p.role.fieldY, 0.7f);
    EXPECT_TRUE (p.role.valid);
    EXPECT_EQ (p.spectrum, m.spectrum);
    EXPECT_EQ (p.onsetAgeMs, 321.5f);
    EXPECT_TRUE (p.isLeader);
}

TEST (PeerSelection, FreshnessIsNotAdvancedWhileTheGroupIsOverfull)
{
    // Selection, and with it the ageing, only runs while the group is exchanged at all.
    PeerFreshness freshness;
    std::array<PeerDescriptor, maxPeers> peers;
    // One entry that would qualify, together with a count of 5: the count alone has to stop the
    // selection.
    const auto view = viewOf ({ member (2, 20, 8, 1.0f) }, 5);
    for (int block = 0; block < 3; ++block)
        EXPECT_EQ (selectPeers (view, freshness, blockMs512At48k, peers), 0);
    // Because the sequence was not recorded, the 8 still counts as changed once the group is small
    // enough again, and the member then starts with age 0.
    EXPECT_EQ (freshness.lastSequence[2], 0);
    EXPECT_EQ (freshness.ageMs[2], 0.0f);
}

//==============================================================================
// Group flags

struct FlagsCase
{
    const char* name;
    // The last ID is the one of the instance asking. It is handed to groupFlags separately, so the
    // view's own selfId stays at its default here.
    int leaderId, soloId, memberCount, ownId;
    bool isLeader, otherMemberSoloed;

    friend void PrintTo (const FlagsCase& c, std::ostream* os) { *os << c.name; }
};

class GroupFlagsTest : public ::testing::TestWithParam<FlagsCase> {};

TEST_P (GroupFlagsTest, LeaderAndSoloFromTheView)
{
    const auto& c = GetParam();
    GroupView view;
    view.leaderId = c.leaderId;
    view.soloId = c.soloId;
    view.memberCount = c.memberCount;
    const auto flags = groupFlags (view, c.ownId);
    EXPECT_EQ (flags.isLeader, c.isLeader);
    EXPECT_EQ (flags.otherMemberSoloed, c.otherMemberSoloed);
}

// Another member is soloed when the Solo ID is neither 0 nor the own ID and the group has at most
// four members: 8 against 7 counts with 4 members and no longer with 5. The Leader flag has no
// such limit and needs just an equal ID other than 0.
INSTANTIATE_TEST_SUITE_P (
    Views, GroupFlagsTest,
    ::testing::Values (
        FlagsCase { "NoLeaderNoSolo", 0, 0, 2, 7, false, false },
        FlagsCase { "OwnLeader", 7, 0, 2, 7, true, false },
        FlagsCase { "OtherLeader", 8, 0, 2, 7, false, false },
        // An unregistered instance has member ID 0; "no Leader" must not make it the Leader.
        FlagsCase { "UnregisteredIsNeverLeader", 0, 0, 1, 0, false, false },
        FlagsCase { "UnregisteredStillHearsAnotherSolo", 0, 8, 2, 0, false, true },
        FlagsCase { "OtherSoloed", 0, 8, 2, 7, false, true },
        FlagsCase { "OwnSolo", 0, 7, 2, 7, false, false },
        FlagsCase { "SoloIgnoredBeyondFourMembers", 0, 8, 5, 7, false, false },
        FlagsCase { "SoloAtExactlyFourMembers", 0, 8, 4, 7, false, true },
        FlagsCase { "LeaderEvenWhenOverfull", 7, 8, 5, 7, true, false },
        FlagsCase { "LeaderAndOtherSoloed", 7, 8, 3, 7, true, true }),
    CaseName {});

//==============================================================================
// Cleaning before publishing

TEST (CleanedForPublishing, OutOfRangeAndNonFiniteValuesAreLimited)
{
    PublishedAnalysis in;
    // The order is attack, body and tail share, confidence, strength, fieldX, fieldY and the valid
    // flag. Infinity in strength becomes 0 and not 1, and fieldX falls to 0 and not to its neutral
    // 0.5. The flag itself is left as it was.
    in.role = RoleEstimate { 1.5f, -0.5f, quietNaN, quietNaN, infinity, -infinity, 0.25f, true };
    // A ramp that stays in range, with band 23 at 0.92. The first four bands are then replaced by
    // bad values, and the rest show that good neighbours pass unchanged.
    for (size_t k = 0; k < in.spectrum.size(); ++k)
        in.spectrum[k] = 0.04f * (float) k;
    in.spectrum[0] = 1.5f;
    in.spectrum[1] = quietNaN;
    in.spectrum[2] = -0.1f;
    in.spectrum[3] = infinity;
    in.onsetAgeMs = -5.0f;
    in.peak = 2.0f;
    in.rms = quietNaN;
    in.maxCutDb = 30.0f;

    const auto out = cleanedForPublishing (in);
    EXPECT_EQ (out.role.attackShare, 1.0f);
    EXPECT_EQ (out.role.bodyShare, 0.0f);
    EXPECT_EQ (out.role.tailShare, 0.0f);
    EXPECT_EQ (out.role.confidence, 0.0f);
    EXPECT_EQ (out.role.strength, 0.0f);
    EXPECT_EQ (out.role.fieldX, 0.0f);
    EXPECT_EQ (out.role.fieldY, 0.25f);
    EXPECT_TRUE (out.role.valid);
    EXPECT_EQ (out.spectrum[0], 1.0f);
    EXPECT_EQ (out.spectrum[1], 0.0f);
    EXPECT_EQ (out.spectrum[2], 0.0f);
    EXPECT_EQ (out.spectrum[3], 0.0f);
    for (size_t k = 4; k < out.spectrum.size(); ++k)
        EXPECT_EQ (out.spectrum[k], std::min (1.0f, 0.04f * (float) k)) << "band " << k;
    EXPECT_EQ (out.onsetAgeMs, 0.0f);
    EXPECT_EQ (out.peak, 1.0f);
    EXPECT_EQ (out.rms, 0.0f);
    EXPECT_EQ (out.maxCutDb, 24.0f);
}

// One input and the expected output, shared by the two suites below that each clean a single
// field.
struct ScalarCase
{
    const char* name;
    float in, out;

    friend void PrintTo (const ScalarCase& c, std::ostream* os) { *os << c.name; }
};

class OnsetAgeCleaningTest : public ::testing::TestWithParam<ScalarCase> {};

TEST_P (OnsetAgeCleaningTest, NonFiniteMeansNoOnsetAndNegativeMeansNow)
{
    PublishedAnalysis in;
    in.onsetAgeMs = GetParam().in;
    // The rest of the record is left at its defaults, so the onset age is judged alone.
    EXPECT_EQ (cleanedForPublishing (in).onsetAgeMs, GetParam().out);
}

// Minus infinity and -5 are treated differently although both are negative: a finite negative age
// becomes 0, while a non-finite one says nothing about time and becomes 65535.
INSTANTIATE_TEST_SUITE_P (
    Values, OnsetAgeCleaningTest,
    ::testing::Values (ScalarCase { "MinusFive", -5.0f, 0.0f },
                       ScalarCase { "PlusInfinity", infinity, 65535.0f },
                       ScalarCase { "MinusInfinity", -infinity, 65535.0f },
                       ScalarCase { "NaN", quietNaN, 65535.0f },
                       ScalarCase { "Zero", 0.0f, 0.0f },
                       ScalarCase { "Ordinary", 123.25f, 123.25f },
                       // The writer only fixes what is not a time; readers limit it to 65535.
                       ScalarCase { "BeyondNoOnsetIsKept", 70000.0f, 70000.0f }),
    CaseName {});

class MaxCutCleaningTest : public ::testing::TestWithParam<ScalarCase> {};

TEST_P (MaxCutCleaningTest, LimitedToTwentyFourDecibels)
{
    PublishedAnalysis in;
    in.maxCutDb = GetParam().in;
    EXPECT_EQ (cleanedForPublishing (in).maxCutDb, GetParam().out);
}

// Plus infinity becomes 0 and not 24. A value that is no number must end as no cut at all, not as
// the deepest one allowed.
INSTANTIATE_TEST_SUITE_P (
    Values, MaxCutCleaningTest,
    ::testing::Values (ScalarCase { "Thirty", 30.0f, 24.0f },
                       ScalarCase { "TwentyFour", 24.0f, 24.0f },
                       ScalarCase { "Ordinary", 3.5f, 3.5f },
                       ScalarCase { "Negative", -3.0f, 0.0f },
                       ScalarCase { "NaN", quietNaN, 0.0f },
                       ScalarCase { "PlusInfinity", infinity, 0.0f }),
    CaseName {});

TEST (CleanedForPublishing, TheNeutralRecordStaysNeutral)
{
    // A default record has to pass through unchanged, so that cleaning does not turn a member
    // without an analysis into one that seems to have a role or an onset. The onset age matters
    // most here: its 65535 must not be reduced to 0.
    const auto out = cleanedForPublishing (PublishedAnalysis {});
    EXPECT_FALSE (out.role.valid);
    EXPECT_EQ (out.role.fieldX, 0.5f);
    EXPECT_EQ (out.role.fieldY, 0.58f);
    EXPECT_EQ (out.role.confidence, 0.0f);
    EXPECT_EQ (out.onsetAgeMs, 65535.0f);
    EXPECT_EQ (out.peak, 0.0f);
    EXPECT_EQ (out.rms, 0.0f);
    EXPECT_EQ (out.maxCutDb, 0.0f);
    for (float s : out.spectrum)
        EXPECT_EQ (s, 0.0f);
}
