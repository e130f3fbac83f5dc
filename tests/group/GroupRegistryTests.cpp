// The process-wide registry: slots and member IDs, Leader and Solo, group views, the census,
// shared texts and the cleaning of published values. Every test gives back the slots it takes,
// because all tests of this binary share the one registry of the process.

#include "group/GroupRegistry.h"
#include "group/GroupSnapshotCopy.h"
#include "group/RegistryStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace tavrel;

namespace
{
    // NaN compares unequal to everything, itself included, so an EXPECT_EQ against it could not
    // pass. The tests therefore use it only as input and expect a definite finite number back.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinite = std::numeric_limits<float>::infinity();

    /** A registration given back when it goes out of scope. */
    class Slot
    {
    public:
        // In a full registry this does not fail loudly: the handle comes back with slot index -1
        // and member ID 0. A test that needs a real registration has to check for that itself.
        Slot() : handle (GroupRegistry::acquireSlot()) {}
        // The release passes whatever the handle holds at that moment. A test that changes the
        // member ID must write the new ID into the handle, or the registry treats this call as
        // stale and the slot stays taken for the tests that follow.
        ~Slot() { GroupRegistry::releaseSlot (handle); }
        // A copy would hold the same registration and release it a second time. Tests that keep
        // slots in a vector or end one early hold them through unique_ptr instead.
        Slot (const Slot&) = delete;
        Slot& operator= (const Slot&) = delete;

        void moveTo (int group) { GroupRegistry::moveToGroup (handle, group); }
        void publish (const PublishedAnalysis& a) { GroupRegistry::publishAnalysis (handle, a); }
        GroupView view() const { return GroupRegistry::readGroupView (handle, groupOf (handle)); }

        // Reads the group straight from shared storage, so a test can see the number that was
        // stored and not one clamped again on reading. The slot index is used unchecked: the
        // handle must be a registered one, never the -1 of a refused instance.
        static int groupOf (const MemberHandle& h)
        {
            return registry::storage().slots[h.slotIndex].group.load();
        }

        MemberHandle handle;
    };

    // Every field is finite and in range as long as the marker lies within 0 to 1, so cleaning
    // leaves the record alone and tests can compare with exact equality. The fixed role values are
    // sums of powers of two, which a float holds without rounding. The marker fills the whole
    // spectrum and the peak, and half of it goes into rms, which tells one publication from
    // another.
    PublishedAnalysis validAnalysis (float marker)
    {
        PublishedAnalysis a;
        a.role.valid = true;
        a.role.attackShare = 0.25f;
        a.role.bodyShare = 0.5f;
        a.role.tailShare = 0.25f;
        a.role.confidence = 0.75f;
        a.role.strength = 0.5f;
        a.role.fieldX = 0.125f;
        a.role.fieldY = 0.875f;
        a.spectrum.fill (marker);
        a.onsetAgeMs = 1024.0f; // a power of two survives the reader's scaling exactly
        a.peak = marker;
        a.rms = marker / 2.0f;
        a.maxCutDb = 3.0f;
        return a;
    }

    // Returns a pointer into the view passed in, so that view must outlive its use. The slot check
    // is needed because an empty entry carries slot -1 and member ID 0: a search for ID 0 would
    // otherwise find it. Null means that the member is not among the listed entries, which in a
    // group of more than four can happen to a registered member too.
    const MemberView* entryFor (const GroupView& view, int32_t memberId)
    {
        for (const auto& m : view.members)
            if (m.slotIndex >= 0 && m.memberId == memberId)
                return &m;
        return nullptr;
    }

    // Stops at the first zero byte, so comparisons cover the text itself and not what may follow
    // it in the array.
    std::string textOf (const SharedText& t) { return std::string (t.data()); }
} // namespace

//==============================================================================
// Slots and member IDs

TEST (GroupRegistrySlots, FreshProcessCountsIdsFromOneAndNeverReusesThem)
{
    // Needs a process in which no instance ever existed: the death-test machinery runs this
    // body in a freshly started copy of the test binary.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The child process reports through its exit code alone, so all conditions are folded into one
    // bool. The trace is slot 0 with ID 1, slot 1 with ID 2, then slot 0 is released and handed
    // out again with ID 3. The slot index is reused while the ID is not, which is what lets the
    // registry recognise an old handle.
    EXPECT_EXIT (
        {
            const auto first = GroupRegistry::acquireSlot();
            const auto second = GroupRegistry::acquireSlot();
            GroupRegistry::releaseSlot (first);
            const auto newcomer = GroupRegistry::acquireSlot();
            const bool ok = first.slotIndex == 0 && first.memberId == 1 && second.slotIndex == 1
                         && second.memberId == 2 && newcomer.slotIndex == 0 && newcomer.memberId == 3;
            std::exit (ok ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

TEST (GroupRegistrySlots, NewSlotStartsNeutralInGroupAWithoutAnalysis)
{
    Slot a;
    ASSERT_GE (a.handle.slotIndex, 0);
    ASSERT_GT (a.handle.memberId, 0);

    const auto view = GroupRegistry::readGroupView (a.handle, 1);
    const auto* self = entryFor (view, a.handle.memberId);
    ASSERT_NE (self, nullptr);
    EXPECT_TRUE (self->isSelf);
    EXPECT_FALSE (self->hasAnalysis);
    EXPECT_FALSE (self->role.valid);
    // The neutral role and the onset age of 65535, which stands for no onset, have to be in place
    // at once: a slot may have had an earlier owner whose values must not show through.
    EXPECT_EQ (self->role.fieldX, 0.5f);
    EXPECT_EQ (self->role.fieldY, 0.58f);
    EXPECT_EQ (self->onsetAgeMs, 65535.0f);
    EXPECT_EQ (textOf (self->alias), "");
    // The sequence carries meaning: 0 is what a view reports for a member without a readable
    // analysis, and an odd value marks a write in progress. A new slot must therefore start at an
    // even number other than 0.
    EXPECT_NE (self->analysisSequence, 0);
    EXPECT_EQ (self->analysisSequence % 2, 0);
    EXPECT_FALSE (view.unavailable);
}

TEST (GroupRegistrySlots, The65thInstanceStaysUnregisteredAndEveryViewIsUnavailableUntilASlotIsFreed)
{
    std::vector<std::unique_ptr<Slot>> taken;
    std::unique_ptr<Slot> refused;
    // Fills the registry until one acquisition is refused, without assuming how many slots were
    // free at the start. Keeping the refused Slot apart from the others lets the test free a
    // registered one later while the refused one lives on.
    while (! refused)
    {
        auto s = std::make_unique<Slot>();
        if (s->handle.slotIndex < 0)
            refused = std::move (s);
        else
            taken.push_back (std::move (s));
        // Ends the loop if no acquisition is ever refused. Without this limit such a failure would
        // keep taking slots endlessly instead of failing the test.
        ASSERT_LE (taken.size(), (size_t) numRegistrySlots);
    }

    EXPECT_EQ (refused->handle.slotIndex, -1);
    EXPECT_EQ (refused->handle.memberId, 0);
    EXPECT_TRUE (GroupRegistry::readGroupView (taken.front()->handle, 1).unavailable)
        << "a full registry makes every member's view unavailable";
    EXPECT_TRUE (GroupRegistry::readGroupView (refused->handle, 1).unavailable);

    // The unregistered instance is not listed, but still sees the registered members.
    const auto fromOutside = GroupRegistry::readGroupView (refused->handle, 1);
    // All slots taken here are still in Group A, where they began, so an outside reader must count
    // them and see them as others, even though its view is flagged as unavailable.
    EXPECT_GE (fromOutside.memberCount, 1);
    EXPECT_TRUE (fromOutside.hasOthers);

    // Its operations change nothing.
    GroupRegistry::publishAnalysis (refused->handle, validAnalysis (0.5f));
    GroupRegistry::claimLeader (refused->handle, true);
    // The handle has ID 0, and 0 also means that there is no Leader. The claim must leave the
    // group without one, and neither call may use the index -1 to reach into storage.
    EXPECT_EQ (GroupRegistry::readGroupView (refused->handle, 1).leaderId, 0);

    // Destroys the last registered Slot and so frees one place. The first one stays registered,
    // which is why the next line can still read through its handle.
    taken.pop_back();
    EXPECT_FALSE (GroupRegistry::readGroupView (taken.front()->handle, 1).unavailable)
        << "giving any slot back clears the flag";
    EXPECT_TRUE (GroupRegistry::readGroupView (refused->handle, 1).unavailable)
        << "the refused instance never retries";
}

TEST (GroupRegistrySlots, ChangeMemberIdKeepsFreeIdsAndReplacesTakenOnes)
{
    Slot a, b;
    // Bound to the atomic in shared storage, so later loads show what the registry did to the slot
    // without going through a view.
    auto& seq = registry::storage().slots[a.handle.slotIndex].analysisSequence;

    // Its own current ID: kept, and the analysis counts as changed.
    const int32_t before = seq.load();
    EXPECT_EQ (GroupRegistry::changeMemberId (a.handle, a.handle.memberId), a.handle.memberId);
    // The step is 2 and not 1 because the sequence has to end even again. With a start value of 4,
    // for example, it must read 6: changed for every reader, yet not a write in progress.
    EXPECT_EQ (seq.load(), before + 2);

    // 0 asks for nothing in particular: the current ID stays.
    EXPECT_EQ (GroupRegistry::changeMemberId (a.handle, 0), a.handle.memberId);

    // An ID another Active slot uses: a fresh one from the counter.
    const int32_t fresh = GroupRegistry::changeMemberId (a.handle, b.handle.memberId);
    EXPECT_NE (fresh, b.handle.memberId);
    EXPECT_NE (fresh, 0);
    // Both IDs came from the same rising counter, so the next one it gives must be larger than
    // either. A smaller number would mean that an earlier ID was handed out again.
    EXPECT_GT (fresh, std::max (a.handle.memberId, b.handle.memberId));
    // From here on the old ID is stale. Without writing the new one back, the next change request
    // and the release at the end of the test would both be ignored.
    a.handle.memberId = fresh;

    // A free ID (as a reloaded project asks for): granted.
    const int32_t wanted = 2000000000;
    a.handle.memberId = GroupRegistry::changeMemberId (a.handle, wanted);
    EXPECT_EQ (a.handle.memberId, wanted);
    EXPECT_EQ (registry::storage().slots[a.handle.slotIndex].memberId.load(), wanted);

    // A stale handle (old ID) is ignored.
    MemberHandle stale { a.handle.slotIndex, fresh };
    // The answer to a stale handle is the ID that handle already carries, neither the requested
    // 123 nor the one now stored in the slot. The caller learns nothing new and the slot keeps its
    // ID.
    EXPECT_EQ (GroupRegistry::changeMemberId (stale, 123), fresh);
    EXPECT_EQ (registry::storage().slots[a.handle.slotIndex].memberId.load(), wanted);
}

TEST (GroupRegistrySlots, AStaleHandleCannotTouchTheSlotsNewOwner)
{
    auto first = std::make_unique<Slot>();
    const MemberHandle stale = first->handle;
    first.reset();

    Slot newcomer; // most likely the same slot, with a new ID
    // Each of these calls carries a slot index that probably fits and an ID that no longer does.
    // The checks below would show any of them getting through: an analysis, a missing entry in
    // Group A, or the alias. If the newcomer got another slot, the test still holds but proves
    // less.
    GroupRegistry::publishAnalysis (stale, validAnalysis (0.9f));
    GroupRegistry::moveToGroup (stale, 5);
    GroupRegistry::releaseSlot (stale);
    GroupRegistry::publishAlias (stale, "STALE");

    const auto view = GroupRegistry::readGroupView (newcomer.handle, 1);
    const auto* self = entryFor (view, newcomer.handle.memberId);
    ASSERT_NE (self, nullptr) << "still registered, still in Group A";
    EXPECT_FALSE (self->hasAnalysis);
    EXPECT_EQ (textOf (self->alias), "");
}

//==============================================================================
// Leader and Solo

TEST (GroupRegistryClaims, LeaderIsLostOnGroupChangeAndTakenOverByALaterClaim)
{
    Slot a, b;
    a.moveTo (1);
    b.moveTo (1);

    // The Leader is stored per group as a member ID, so both members must read the same answer.
    // The steps build on each other: a claims, b takes over, and a's attempt to clear must then
    // leave b in place.
    GroupRegistry::claimLeader (a.handle, true);
    EXPECT_EQ (GroupRegistry::readGroupView (b.handle, 1).leaderId, a.handle.memberId);

    GroupRegistry::claimLeader (b.handle, true);
    EXPECT_EQ (GroupRegistry::readGroupView (a.handle, 1).leaderId, b.handle.memberId) << "a later claim takes over";

    GroupRegistry::claimLeader (a.handle, false);
    EXPECT_EQ (GroupRegistry::readGroupView (a.handle, 1).leaderId, b.handle.memberId) << "only the holder can clear";

    b.moveTo (2);
    // Leadership does not fall back to a, although a claimed it earlier and is still in the group.
    // The claim b made replaced a's, and with b gone nobody holds it.
    EXPECT_EQ (GroupRegistry::readGroupView (a.handle, 1).leaderId, 0) << "the holder left Group A";
    EXPECT_EQ (GroupRegistry::readGroupView (b.handle, 2).leaderId, 0) << "and is not Leader of Group B either";

    b.moveTo (2); // no change of group: nothing to give up
    GroupRegistry::claimLeader (b.handle, true);
    // Moving to the group the member is already in must not run the steps of a real change, or a
    // host that repeats its group setting would cost the member its Leader claim.
    b.moveTo (2);
    EXPECT_EQ (GroupRegistry::readGroupView (b.handle, 2).leaderId, b.handle.memberId);
    b.moveTo (1);
}

TEST (GroupRegistryClaims, ClaimsFollowANewMemberIdAndEndWithTheSlot)
{
    // Held by pointer so that this slot can end in the middle of the test while the other one goes
    // on reading the group.
    auto a = std::make_unique<Slot>();
    Slot other;
    a->moveTo (3);
    GroupRegistry::claimLeader (a->handle, true);
    GroupRegistry::claimSolo (a->handle, true);

    // Claims are kept as member IDs. If the change did not carry them along, the group would go on
    // naming an ID that no member has any more.
    const int32_t newId = GroupRegistry::changeMemberId (a->handle, 1999999999);
    ASSERT_EQ (newId, 1999999999);
    // Needed before the reset below: the release checks the ID, and with the old one it would be
    // ignored and both claims would stay.
    a->handle.memberId = newId;
    auto view = GroupRegistry::readGroupView (other.handle, 3);
    EXPECT_EQ (view.leaderId, newId);
    EXPECT_EQ (view.soloId, newId);

    a.reset();
    view = GroupRegistry::readGroupView (other.handle, 3);
    EXPECT_EQ (view.leaderId, 0);
    EXPECT_EQ (view.soloId, 0);
}

TEST (GroupRegistryClaims, SoloIsPerGroupAndReplacedByALaterClaim)
{
    Slot a, b, c;
    a.moveTo (4);
    b.moveTo (4);
    c.moveTo (5);

    // Both claims stand at the same time because they are in different groups. Had Solo been one
    // value for the whole registry, c's claim would have removed a's.
    GroupRegistry::claimSolo (a.handle, true);
    GroupRegistry::claimSolo (c.handle, true);
    EXPECT_EQ (GroupRegistry::readGroupView (b.handle, 4).soloId, a.handle.memberId);
    EXPECT_EQ (GroupRegistry::readGroupView (c.handle, 5).soloId, c.handle.memberId);

    GroupRegistry::claimSolo (b.handle, true);
    EXPECT_EQ (GroupRegistry::readGroupView (a.handle, 4).soloId, b.handle.memberId);
    // Clearing leaves the group without a Solo. The claim of a that b replaced is not remembered
    // and does not return.
    GroupRegistry::claimSolo (b.handle, false);
    EXPECT_EQ (GroupRegistry::readGroupView (a.handle, 4).soloId, 0);
}

//==============================================================================
// Group views

TEST (GroupRegistryViews, FiveMembersShowFourEntriesAndCountAllValidOnes)
{
    std::vector<std::unique_ptr<Slot>> members;
    for (int i = 0; i < 5; ++i)
    {
        members.push_back (std::make_unique<Slot>());
        members.back()->moveTo (6);
        members.back()->publish (validAnalysis (0.1f * (float) (i + 1)));
    }
    std::vector<int> slots;
    for (auto& m : members)
        slots.push_back (m->handle.slotIndex);
    // The view lists members by slot, while the vector holds them in the order they were created.
    // Sorting makes the expected order independent of which slots happened to be free.
    std::sort (slots.begin(), slots.end());

    // Every member reads the group, including the one in the highest slot. That one does not find
    // itself among the four entries, yet must get the same counts and the same list as the rest.
    for (auto& m : members)
    {
        const auto view = GroupRegistry::readGroupView (m->handle, 6);
        EXPECT_EQ (view.memberCount, 5);
        EXPECT_EQ (view.validCount, 5) << "the fifth member's valid role counts too";
        EXPECT_TRUE (view.hasOthers);
        for (size_t e = 0; e < view.members.size(); ++e)
        {
            EXPECT_EQ (view.members[e].slotIndex, slots[e]) << "the four lowest slots, in order";
            EXPECT_TRUE (view.members[e].hasAnalysis);
        }
    }
}

TEST (GroupRegistryViews, AMemberAloneHasNoOthersAndOtherGroupsAreNotListed)
{
    Slot a, b;
    a.moveTo (7);
    b.moveTo (8);

    const auto view = GroupRegistry::readGroupView (a.handle, 7);
    EXPECT_EQ (view.group, 7);
    EXPECT_EQ (view.selfId, a.handle.memberId);
    // The count includes the reader itself, so a member alone reads 1, and hasOthers is what tells
    // it that nobody else is there.
    EXPECT_EQ (view.memberCount, 1);
    EXPECT_FALSE (view.hasOthers);
    EXPECT_EQ (view.members[1].slotIndex, -1);
    EXPECT_EQ (view.members[1].memberId, 0);

    // Group numbers outside 1..8 are clamped on moving and reading.
    b.moveTo (42);
    EXPECT_EQ (Slot::groupOf (b.handle), 8);
    // The group asked for is clamped as well, and the view reports the number that was really
    // read: 99 comes back as 8.
    EXPECT_EQ (GroupRegistry::readGroupView (b.handle, 99).group, 8);
    b.moveTo (0);
    EXPECT_EQ (Slot::groupOf (b.handle), 1);
}

TEST (GroupRegistryViews, PublishedValuesAreReadBackCleaned)
{
    Slot writer, reader;
    writer.moveTo (2);
    reader.moveTo (2);

    // The first five numbers of a row are published, the next five are expected back. Fields not
    // named here keep the values of validAnalysis.
    struct Case
    {
        const char* name;
        float confidence, onsetAgeMs, maxCutDb, spectrumValue, peak;
        float expectedConfidence, expectedOnset, expectedCut, expectedSpectrum, expectedPeak;
    };
    // Finite values go to the nearest limit: a cut of 30 becomes 24 and a peak of 2 becomes 1.
    // Non-finite ones do not: an infinite cut or spectrum value becomes 0 and not the upper limit,
    // and an onset age that is NaN or infinite becomes 65535, because 0 would claim an onset right
    // now.
    const Case cases[] = {
        { "NaN, negative, too deep, too high", notANumber, -5.0f, 30.0f, 1.5f, 2.0f, 0.0f, 0.0f, 24.0f, 1.0f, 1.0f },
        { "infinite onset means none", 0.5f, infinite, -3.0f, -0.25f, notANumber, 0.5f, 65535.0f, 0.0f, 0.0f, 0.0f },
        { "NaN onset means none, infinite cut", 1.0f, notANumber, infinite, infinite, -infinite, 1.0f, 65535.0f, 0.0f, 0.0f, 0.0f },
        { "onset beyond the cap", 0.25f, 1.0e9f, 12.0f, 0.5f, 0.5f, 0.25f, 65535.0f, 12.0f, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Rebuilt for each row, so a bad value from one case cannot reach the next through the
        // record.
        auto a = validAnalysis (0.5f);
        a.role.confidence = c.confidence;
        a.onsetAgeMs = c.onsetAgeMs;
        a.maxCutDb = c.maxCutDb;
        a.spectrum[7] = c.spectrumValue;
        a.peak = c.peak;
        writer.publish (a);

        const auto view = GroupRegistry::readGroupView (reader.handle, 2);
        const auto* e = entryFor (view, writer.handle.memberId);
        ASSERT_NE (e, nullptr);
        ASSERT_TRUE (e->hasAnalysis);
        EXPECT_EQ (e->role.confidence, c.expectedConfidence);
        EXPECT_EQ (e->onsetAgeMs, c.expectedOnset);
        EXPECT_EQ (e->maxCutDb, c.expectedCut);
        EXPECT_EQ (e->spectrum[7], c.expectedSpectrum);
        EXPECT_EQ (e->peak, c.expectedPeak);
    }
}

TEST (GroupRegistryViews, StoredGarbageIsCleanedAgainOnReading)
{
    // A writer that bypassed the cleaning (or memory that went bad) still cannot push
    // non-finite or out-of-range values into a reader.
    Slot writer, reader;
    writer.publish (validAnalysis (0.5f));
    auto& slot = registry::storage().slots[writer.handle.slotIndex];
    // Writes the way a publisher does: the first increment makes the sequence odd, the second
    // makes it even again with a new value. If the second were left out, the reader would report
    // no analysis and its cleaning would not be reached.
    slot.analysisSequence.fetch_add (1);
    // Index 3 of the stored role is the confidence, as the check below on the view shows.
    slot.role[3].store (notANumber);
    slot.spectrum[0].store (-infinite);
    slot.onsetAgeMs.store (-1.0f);
    slot.maxCutDb.store (1.0e6f);
    slot.rms.store (7.0f);
    slot.analysisSequence.fetch_add (1);

    const auto view = GroupRegistry::readGroupView (reader.handle, 1);
    const auto* e = entryFor (view, writer.handle.memberId);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->role.confidence, 0.0f);
    EXPECT_EQ (e->spectrum[0], 0.0f);
    EXPECT_EQ (e->onsetAgeMs, 0.0f);
    EXPECT_EQ (e->maxCutDb, 24.0f);
    EXPECT_EQ (e->rms, 1.0f);
}

TEST (GroupRegistryViews, AReaderMeetingAnOddSequenceGetsTheMemberWithoutAnalysisOnlyThen)
{
    Slot writer, reader;
    writer.moveTo (3);
    reader.moveTo (3);
    writer.publish (validAnalysis (0.5f));
    GroupRegistry::publishAlias (writer.handle, "CLICK");

    auto& sequence = registry::storage().slots[writer.handle.slotIndex].analysisSequence;
    sequence.fetch_add (1); // the writer is between its two increments

    auto view = GroupRegistry::readGroupView (reader.handle, 3);
    const auto* during = entryFor (view, writer.handle.memberId);
    ASSERT_NE (during, nullptr) << "identity is still listed";
    EXPECT_FALSE (during->hasAnalysis);
    // An unreadable analysis is reported with sequence 0 and default values instead of
    // half-written ones. The alias and the identity do not depend on this sequence and stay
    // readable.
    EXPECT_EQ (during->analysisSequence, 0);
    EXPECT_FALSE (during->role.valid);
    EXPECT_EQ (during->spectrum[0], 0.0f);
    EXPECT_EQ (textOf (during->alias), "CLICK");
    EXPECT_EQ (view.validCount, 0);

    sequence.fetch_add (1);
    view = GroupRegistry::readGroupView (reader.handle, 3);
    // Looked up again because the view was assigned anew: the earlier pointer leads into the same
    // object, whose contents have now changed.
    const auto* after = entryFor (view, writer.handle.memberId);
    ASSERT_NE (after, nullptr);
    EXPECT_TRUE (after->hasAnalysis) << "the next read succeeds again";
    EXPECT_EQ (after->analysisSequence, sequence.load());
    EXPECT_EQ (after->spectrum[0], 0.5f);
}

TEST (GroupRegistryViews, EveryPublicationChangesTheSequence)
{
    Slot writer, reader;
    // The view is a temporary that lives until the end of the full expression. Returning the
    // sequence by value is therefore fine, while returning the entry pointer would leave it
    // dangling. It also relies on the writer being listed, since the pointer is not checked.
    const auto read = [&] { return entryFor (GroupRegistry::readGroupView (reader.handle, 1), writer.handle.memberId)->analysisSequence; };

    writer.publish (validAnalysis (0.5f));
    const int32_t first = read();
    writer.publish (validAnalysis (0.5f)); // same values
    const int32_t second = read();
    EXPECT_NE (first, second);
    // One increment before and one after the values make 2 for each publication. Readers judge
    // freshness by this number, so a member with a steady signal still counts as alive.
    EXPECT_EQ (second - first, 2);
}

//==============================================================================
// Names, aliases and the census

TEST (GroupRegistryNames, GroupNamesAreCutAndSharedAndCounted)
{
    Slot a, b, c;
    a.moveTo (2);
    b.moveTo (2);
    c.moveTo (8);

    GroupRegistry::setSharedGroupName (2, std::string (30, 'N').c_str());
    // 21 letters and a character of three UTF-8 bytes make 24 bytes, one more than the 23 that
    // fit. A plain cut would leave two bytes of that character behind, so the whole character has
    // to go and 21 letters remain.
    GroupRegistry::setSharedGroupName (9, (std::string (21, 'H') + "\xE2\x82\xAC").c_str()); // 9 means Group H
    GroupRegistry::setSharedGroupName (0, "ALPHA");                                          // 0 means Group A

    const auto census = GroupRegistry::readGroupCensus();
    EXPECT_EQ (textOf (census.names[2]), std::string (23, 'N'));
    EXPECT_EQ (textOf (census.names[8]), std::string (21, 'H'));
    EXPECT_EQ (textOf (census.names[1]), "ALPHA");
    EXPECT_EQ (textOf (census.names[0]), "") << "entry 0 is never filled";
    // A lower bound, because the census covers the whole process and not just the slots of this
    // test.
    EXPECT_GE (census.memberCounts[2], 2);
    EXPECT_GE (census.memberCounts[8], 1);
    EXPECT_EQ (census.memberCounts[0], 0);

    // Names are set by group number and without a handle, so giving back the slots does not stand
    // in for this. The calls empty them for the tests that follow.
    for (int g : { 1, 2, 8 })
        GroupRegistry::setSharedGroupName (g, "");
}

TEST (GroupRegistryNames, AliasIsCutAndListedInEveryView)
{
    Slot a, b;
    // 22 letters and a character of two bytes are again 24 bytes. Cutting at 23 would split the
    // character, so it is dropped and 22 letters stay.
    GroupRegistry::publishAlias (a.handle, (std::string (22, 'K') + "\xC3\xA9").c_str());
    const auto view = GroupRegistry::readGroupView (b.handle, 1);
    const auto* e = entryFor (view, a.handle.memberId);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (textOf (e->alias), std::string (22, 'K'));
}

//==============================================================================
// The snapshot that hosting tools read

TEST (GroupSnapshot, RefusesAWrongRecordOrGroupAndWritesNothing)
{
    auto snapshot = std::make_unique<TavrelGroupSnapshot>();
    // Fills the record with a byte that a real snapshot would hardly leave everywhere, then sets
    // the two header fields, which the caller has to provide before each call.
    const auto fillPattern = [&]
    {
        std::memset (snapshot.get(), 0x5A, sizeof (TavrelGroupSnapshot));
        snapshot->structVersion = TAVREL_GROUP_SNAPSHOT_VERSION;
        snapshot->structSize = sizeof (TavrelGroupSnapshot);
    };
    const auto untouched = [&]
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (snapshot.get());
        // Starts at 8 to leave out the two 32-bit header fields, which the test itself changes
        // from case to case.
        for (size_t i = 8; i < sizeof (TavrelGroupSnapshot); ++i)
            if (bytes[i] != 0x5A)
                return false;
        return true;
    };

    struct Case
    {
        const char* name;
        uint32_t version, size;
        int32_t group;
    };
    // Each row departs from a valid request in one point, so a refusal can be traced to that
    // point. Sizes are wrong in both directions: a larger record is refused as well, not filled in
    // part.
    const Case refused[] = {
        { "older version", TAVREL_GROUP_SNAPSHOT_VERSION - 1, sizeof (TavrelGroupSnapshot), 1 },
        { "newer version", TAVREL_GROUP_SNAPSHOT_VERSION + 1, sizeof (TavrelGroupSnapshot), 1 },
        { "smaller record", TAVREL_GROUP_SNAPSHOT_VERSION, sizeof (TavrelGroupSnapshot) - 4, 1 },
        { "larger record", TAVREL_GROUP_SNAPSHOT_VERSION, sizeof (TavrelGroupSnapshot) + 4, 1 },
        { "group 0", TAVREL_GROUP_SNAPSHOT_VERSION, sizeof (TavrelGroupSnapshot), 0 },
        { "group 9", TAVREL_GROUP_SNAPSHOT_VERSION, sizeof (TavrelGroupSnapshot), 9 },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        fillPattern();
        // Must come after fillPattern, which sets the valid header values and would overwrite
        // these.
        snapshot->structVersion = c.version;
        snapshot->structSize = c.size;
        EXPECT_EQ (copyGroupSnapshot (c.group, snapshot.get()), 0);
        EXPECT_TRUE (untouched());
    }
    EXPECT_EQ (copyGroupSnapshot (1, nullptr), 0);
}

TEST (GroupSnapshot, ListsEveryMemberOfTheGroupBeyondFourWithItsAnalysis)
{
    std::vector<std::unique_ptr<Slot>> members;
    for (int i = 0; i < 6; ++i)
    {
        members.push_back (std::make_unique<Slot>());
        members.back()->moveTo (5);
        members.back()->publish (validAnalysis (0.125f * (float) (i + 1)));
    }
    GroupRegistry::publishAlias (members[5]->handle, "SIXTH");
    GroupRegistry::claimLeader (members[1]->handle, true);
    GroupRegistry::claimSolo (members[2]->handle, true);
    GroupRegistry::setSharedGroupName (5, "DRUMS");

    auto snapshot = std::make_unique<TavrelGroupSnapshot>();
    snapshot->structVersion = TAVREL_GROUP_SNAPSHOT_VERSION;
    snapshot->structSize = sizeof (TavrelGroupSnapshot);
    ASSERT_EQ (copyGroupSnapshot (5, snapshot.get()), 1);

    EXPECT_EQ (snapshot->group, 5);
    EXPECT_EQ (snapshot->memberCount, 6) << "not limited to the four exchanged members";
    // The arrays of the snapshot count groups from 0, so Group 5 is at index 4. In the census the
    // same group is at index 5, with entry 0 left empty.
    EXPECT_EQ (snapshot->groupMemberCounts[4], 6);
    EXPECT_EQ (std::string (snapshot->groupNames[4]), "DRUMS");
    EXPECT_EQ (snapshot->leaderId, members[1]->handle.memberId);
    EXPECT_EQ (snapshot->soloId, members[2]->handle.memberId);

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        const auto& m = members[(size_t) i];
        const TavrelSnapshotMember* found = nullptr;
        // Finds the member by ID, because entries are ordered by slot and that need not be the
        // order in which the members were created.
        for (int e = 0; e < snapshot->memberCount; ++e)
            if (snapshot->members[e].memberId == m->handle.memberId)
                found = &snapshot->members[e];
        ASSERT_NE (found, nullptr);
        EXPECT_EQ (found->slotIndex, m->handle.slotIndex);
        EXPECT_EQ (found->hasAnalysis, 1);
        EXPECT_EQ (found->spectrum[23], 0.125f * (float) (i + 1));
        EXPECT_EQ (found->confidence, 0.75f);
        EXPECT_EQ (found->maxCutDb, 3.0f);
        EXPECT_EQ (found->isLeader, i == 1 ? 1 : 0);
        EXPECT_EQ (found->isSoloed, i == 2 ? 1 : 0);
        EXPECT_NE (found->analysisSequence, 0);
    }
    // Expects the member created last to be in the highest slot of the group, which holds while
    // slots are handed out from low to high. The loop below checks the order itself.
    EXPECT_EQ (std::string (snapshot->members[5].alias), "SIXTH");
    for (int e = 1; e < snapshot->memberCount; ++e)
        EXPECT_LT (snapshot->members[e - 1].slotIndex, snapshot->members[e].slotIndex);

    GroupRegistry::setSharedGroupName (5, "");
}
