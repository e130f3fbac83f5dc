/*
 * Keeps a process-wide table of slots through which instances find each other and exchange
 * analyses, names and the Leader and Solo claims. A slot goes from Free through Busy to Active and
 * back; registration, release, ID changes and names are serialised by one mutex, while group
 * moves, claims, publishing and readGroupView() work on atomics without it. Ownership rests on the
 * pair of slot index and member ID, so a write with a handle whose ID no longer matches is turned
 * away. Analyses are copied under a sequence counter, and a reader discards a copy that a write
 * overlapped.
 */
#include "group/GroupRegistry.h"
#include "group/PeerExchange.h"
#include "group/RegistryStorage.h"
#include "group/SequenceLock.h"
#include "engine/Sanitise.h"

#include <algorithm>

namespace tavrel
{

namespace registry
{
    Storage& storage() noexcept
    {
        // Constant-initialised: ready before the first instance, shared by all of them.
        static Storage s;
        return s;
    }

    namespace
    {
        // storeAnalysisFields() and readAnalysis() must list these seven floats in the same order;
        // the valid flag travels separately.
        constexpr size_t roleFieldCount = 7;

        // The stores are relaxed, so callers wrap them in beginWrite() and endWrite(), which is
        // how a reader detects a half-written record.
        void storeAnalysisFields (MemberSlot& slot, const PublishedAnalysis& a) noexcept
        {
            const float role[roleFieldCount] { a.role.attackShare, a.role.bodyShare, a.role.tailShare,
                                               a.role.confidence, a.role.strength, a.role.fieldX, a.role.fieldY };
            for (size_t i = 0; i < roleFieldCount; ++i)
                slot.role[i].store (role[i], std::memory_order_relaxed);
            slot.peak.store (a.peak, std::memory_order_relaxed);
            slot.rms.store (a.rms, std::memory_order_relaxed);
            slot.onsetAgeMs.store (a.onsetAgeMs, std::memory_order_relaxed);
            slot.maxCutDb.store (a.maxCutDb, std::memory_order_relaxed);
            for (size_t k = 0; k < (size_t) numBands; ++k)
                slot.spectrum[k].store (a.spectrum[k], std::memory_order_relaxed);
            slot.roleValid.store (a.role.valid ? 1 : 0, std::memory_order_relaxed);
        }

        // ID 0 is refused because resetSlot() leaves 0 in a slot it has emptied, which such a
        // handle would otherwise match. The index is checked before it is used on the array.
        bool ownsActiveSlot (const MemberHandle& h) noexcept
        {
            if (h.slotIndex < 0 || h.slotIndex >= numRegistrySlots || h.memberId == 0)
                return false;
            const auto& slot = storage().slots[h.slotIndex];
            return slot.state.load (std::memory_order_acquire) == slotActive
                && slot.memberId.load (std::memory_order_acquire) == h.memberId;
        }

        // Leaves out the state test: releaseSlot() and publishAnalysis() need just the ID match,
        // which fails once resetSlot() has set the ID to 0.
        bool ownsSlotInAnyState (const MemberHandle& h) noexcept
        {
            if (h.slotIndex < 0 || h.slotIndex >= numRegistrySlots || h.memberId == 0)
                return false;
            return storage().slots[h.slotIndex].memberId.load (std::memory_order_acquire) == h.memberId;
        }

        // Called with the registry mutex held.
        bool idUsedByOtherActiveSlot (int32_t id, int ownSlot) noexcept
        {
            auto& s = storage();
            // The member's own slot is skipped so that it can ask for the ID it already has.
            for (int i = 0; i < numRegistrySlots; ++i)
                if (i != ownSlot && s.slots[i].state.load (std::memory_order_acquire) == slotActive
                    && s.slots[i].memberId.load (std::memory_order_relaxed) == id)
                    return true;
            return false;
        }

        // Called with the registry mutex held.
        int32_t allocateMemberId (int32_t preferred, int ownSlot) noexcept
        {
            if (preferred != 0 && ! idUsedByOtherActiveSlot (preferred, ownSlot))
                return preferred;

            auto& counter = storage().memberIdCounter;
            // Successive counter values differ, so each other slot can reject one at most; 0 is
            // passed over because it marks no member. The bound ends the search in any case.
            for (int attempt = 0; attempt < 256; ++attempt)
            {
                const int32_t candidate = counter.fetch_add (1);
                if (candidate != 0 && ! idUsedByOtherActiveSlot (candidate, ownSlot))
                    return candidate;
            }
            return counter.fetch_add (1);
        }

        // Called with the registry mutex held, while the slot is Busy.
        void resetSlot (MemberSlot& slot) noexcept
        {
            slot.group.store (1, std::memory_order_release);
            // With the ID gone first, a handle of the previous owner fails the ownership check
            // before the record is made neutral.
            slot.memberId.store (0, std::memory_order_release);

            // The neutral values are written inside an odd window (a net change of 2), so a
            // reader that started before the reset cannot keep a half-neutral copy.
            beginWrite (slot.analysisSequence);
            storeAnalysisFields (slot, PublishedAnalysis {});
            endWrite (slot.analysisSequence);

            slot.alias.write (slot.aliasSequence, "");
            slot.roleValid.store (0, std::memory_order_relaxed);
        }

        // Compare-and-exchange gives up the claim only if this member still holds it: with 7 in
        // the holder, a call for member 5 changes nothing.
        void clearClaim (std::atomic<int32_t>& holder, int32_t memberId) noexcept
        {
            int32_t expected = memberId;
            holder.compare_exchange_strong (expected, 0, std::memory_order_acq_rel);
        }

        void moveClaim (std::atomic<int32_t>& holder, int32_t from, int32_t to) noexcept
        {
            int32_t expected = from;
            holder.compare_exchange_strong (expected, to, std::memory_order_acq_rel);
        }

        /** Stored value -> what a reader accepts: the same clamps as on writing, once more. */
        PublishedAnalysis cleanedOnReading (const PublishedAnalysis& raw) noexcept
        {
            PublishedAnalysis a = cleanedForPublishing (raw);
            // Worked from the raw age as a fraction of noOnsetAgeMs, so the result lies between 0
            // and that limit: twice the limit comes back as the limit.
            a.onsetAgeMs = noOnsetAgeMs * clamp01 (raw.onsetAgeMs / noOnsetAgeMs);
            return a;
        }
    } // namespace

    // Copies one slot's record without locking. It does not wait or retry: a write in progress, or
    // one that happened during the copy, makes it return false with out untouched.
    bool readAnalysis (const MemberSlot& slot, int32_t expectedMemberId, int32_t expectedGroup,
                       AnalysisCopy& out) noexcept
    {
        const int32_t begin = beginRead (slot.analysisSequence);
        if (! isStable (begin))
            return false;

        PublishedAnalysis raw;
        float role[roleFieldCount];
        for (size_t i = 0; i < roleFieldCount; ++i)
            role[i] = slot.role[i].load (std::memory_order_relaxed);
        raw.role.attackShare = role[0];
        raw.role.bodyShare = role[1];
        raw.role.tailShare = role[2];
        raw.role.confidence = role[3];
        raw.role.strength = role[4];
        raw.role.fieldX = role[5];
        raw.role.fieldY = role[6];
        raw.role.valid = slot.roleValid.load (std::memory_order_relaxed) != 0;
        raw.peak = slot.peak.load (std::memory_order_relaxed);
        raw.rms = slot.rms.load (std::memory_order_relaxed);
        raw.onsetAgeMs = slot.onsetAgeMs.load (std::memory_order_relaxed);
        raw.maxCutDb = slot.maxCutDb.load (std::memory_order_relaxed);
        for (size_t k = 0; k < (size_t) numBands; ++k)
            raw.spectrum[k] = slot.spectrum[k].load (std::memory_order_relaxed);

        if (! endRead (slot.analysisSequence, begin))
            return false;

        // The slot may have been given back and taken again while it was read.
        if (slot.state.load (std::memory_order_relaxed) != slotActive
            || slot.memberId.load (std::memory_order_relaxed) != expectedMemberId
            || slot.group.load (std::memory_order_relaxed) != expectedGroup)
            return false;

        out.analysis = cleanedOnReading (raw);
        out.sequence = begin;
        return true;
    }
} // namespace registry

using namespace registry;

//==============================================================================
MemberHandle GroupRegistry::acquireSlot()
{
    auto& s = storage();
    std::lock_guard<std::mutex> lock (s.registryMutex);

    for (int i = 0; i < numRegistrySlots; ++i)
    {
        auto& slot = s.slots[i];
        int32_t expected = slotFree;
        // Taking the slot as Busy keeps readers that require Active away while it is filled in.
        if (! slot.state.compare_exchange_strong (expected, slotBusy, std::memory_order_acq_rel))
            continue;

        const int32_t id = allocateMemberId (0, i);
        resetSlot (slot);
        // The order matters: resetSlot() has zeroed the ID, so the real one goes in afterwards,
        // and Active is stored last with release ordering so that whoever reads it as Active also
        // sees the group and ID.
        slot.group.store (1, std::memory_order_release);
        slot.memberId.store (id, std::memory_order_release);
        // Adding 2 keeps an even number even, so the record still reads as stable, yet a copy
        // begun for the previous owner no longer matches.
        slot.analysisSequence.fetch_add (2, std::memory_order_acq_rel);
        slot.state.store (slotActive, std::memory_order_release);
        // One bit per slot, slot 3 being the value 8; the 64-bit mask limits the table to 64
        // slots.
        s.usedMask.fetch_or (uint64_t { 1 } << i, std::memory_order_acq_rel);
        return { i, id };
    }

    // This flag makes readGroupView() report unavailable to all members, not just the one turned
    // away, until a slot is released.
    s.registryFull.store (1, std::memory_order_release);
    return {};
}

void GroupRegistry::releaseSlot (const MemberHandle& handle)
{
    auto& s = storage();
    std::lock_guard<std::mutex> lock (s.registryMutex);

    // A second release with the same handle stops here, since the first one zeroed the ID.
    if (! ownsSlotInAnyState (handle))
        return;

    const int i = handle.slotIndex;
    auto& slot = s.slots[i];
    // The group is read and its claims are dropped before resetSlot(), which puts the group back
    // to 1 and would leave claims in the old group behind.
    const int g = groupIndex (slot.group.load (std::memory_order_acquire));
    clearClaim (s.leaderHolder[g], handle.memberId);
    clearClaim (s.soloHolder[g], handle.memberId);

    // Busy during the reset, so the slot neither counts as Active nor is open to acquireSlot()
    // until it is neutral.
    slot.state.store (slotBusy, std::memory_order_release);
    resetSlot (slot);
    slot.state.store (slotFree, std::memory_order_release);

    s.usedMask.fetch_and (~(uint64_t { 1 } << i), std::memory_order_acq_rel);
    s.registryFull.store (0, std::memory_order_release);
}

void GroupRegistry::moveToGroup (const MemberHandle& handle, int group) noexcept
{
    if (! ownsActiveSlot (handle))
        return;

    auto& s = storage();
    const int32_t target = groupIndex (group);
    // The exchange stores the new group and returns the old one in one step, so a move from 2 to 5
    // clears claims in 2 alone.
    const int32_t old = s.slots[handle.slotIndex].group.exchange (target, std::memory_order_acq_rel);
    if (old != target)
    {
        // Leader and Solo belong to a group: a member that leaves it gives both up.
        const int from = groupIndex (old);
        clearClaim (s.leaderHolder[from], handle.memberId);
        clearClaim (s.soloHolder[from], handle.memberId);
    }
}

int32_t GroupRegistry::changeMemberId (const MemberHandle& handle, int32_t requestedId)
{
    auto& s = storage();
    std::lock_guard<std::mutex> lock (s.registryMutex);

    if (! ownsActiveSlot (handle))
        return handle.memberId;

    auto& slot = s.slots[handle.slotIndex];
    const int32_t current = handle.memberId;
    // A request for 0 falls back to the current ID, which the member may keep. An ID held by
    // another active slot is replaced by one from the counter, so callers must use the returned
    // value.
    const int32_t newId = allocateMemberId (requestedId != 0 ? requestedId : current, handle.slotIndex);

    if (newId != current)
    {
        // The claims follow the member to its new ID.
        const int g = groupIndex (slot.group.load (std::memory_order_acquire));
        moveClaim (s.leaderHolder[g], current, newId);
        moveClaim (s.soloHolder[g], current, newId);
    }

    slot.memberId.store (newId, std::memory_order_release);
    // Advanced even if the ID stayed the same; a reader in the middle of a copy then rejects it,
    // and the parity is unchanged.
    slot.analysisSequence.fetch_add (2, std::memory_order_acq_rel);
    return newId;
}

namespace
{
    void claim (std::atomic<int32_t>* holders, const MemberHandle& handle, bool on) noexcept
    {
        if (! ownsActiveSlot (handle))
            return;

        const int g = groupIndex (storage().slots[handle.slotIndex].group.load (std::memory_order_acquire));
        // Switching on replaces whoever held the claim, so the last claimant wins; switching off
        // affects this member's own claim alone.
        if (on)
            holders[g].store (handle.memberId, std::memory_order_release);
        else
            clearClaim (holders[g], handle.memberId);
    }
}

void GroupRegistry::claimLeader (const MemberHandle& handle, bool on) noexcept
{
    claim (storage().leaderHolder, handle, on);
}

void GroupRegistry::claimSolo (const MemberHandle& handle, bool on) noexcept
{
    claim (storage().soloHolder, handle, on);
}

void GroupRegistry::publishAnalysis (const MemberHandle& handle, const PublishedAnalysis& analysis) noexcept
{
    if (! ownsSlotInAnyState (handle))
        return;

    const auto cleaned = cleanedForPublishing (analysis);
    auto& slot = storage().slots[handle.slotIndex];
    beginWrite (slot.analysisSequence);
    storeAnalysisFields (slot, cleaned);
    endWrite (slot.analysisSequence);
}

void GroupRegistry::publishAlias (const MemberHandle& handle, const char* utf8Text)
{
    auto& s = storage();
    // resetSlot() also writes the alias under this mutex, so its sequence has one writer at a
    // time.
    std::lock_guard<std::mutex> lock (s.registryMutex);

    if (! ownsActiveSlot (handle))
        return;

    auto& slot = s.slots[handle.slotIndex];
    slot.alias.write (slot.aliasSequence, utf8Text);
}

void GroupRegistry::setSharedGroupName (int group, const char* utf8Text)
{
    auto& s = storage();
    std::lock_guard<std::mutex> lock (s.registryMutex);

    const int g = groupIndex (group);
    s.groupNames[g].write (s.nameSequence[g], utf8Text);
}

GroupView GroupRegistry::readGroupView (const MemberHandle& handle, int group) noexcept
{
    auto& s = storage();

    GroupView view;
    view.group = groupIndex (group);
    view.selfId = handle.memberId;
    // Taken without a lock, so the view is not one instant: the leader may be gone by the time the
    // slots are walked.
    view.leaderId = s.leaderHolder[view.group].load (std::memory_order_acquire);
    view.soloId = s.soloHolder[view.group].load (std::memory_order_acquire);
    view.unavailable = handle.slotIndex < 0 || s.registryFull.load (std::memory_order_acquire) != 0;

    forEachUsedSlot ([&view] (int i, const MemberSlot& slot)
    {
        if (! isListed (slot))
            return;
        const int32_t slotGroup = slot.group.load (std::memory_order_acquire);
        if (slotGroup != view.group)
            return;

        const int32_t memberId = slot.memberId.load (std::memory_order_acquire);
        // Counted before the size limit, so memberCount can exceed the number of filled entries.
        view.memberCount += 1;
        if (memberId != view.selfId)
            view.hasOthers = true;

        if (view.memberCount > processedGroupSize)
        {
            // Not exchanged, but still counted as a valid analysis for the status line.
            if (slot.roleValid.load (std::memory_order_relaxed) != 0)
                view.validCount += 1;
            return;
        }

        auto& entry = view.members[(size_t) view.memberCount - 1];
        entry.group = slotGroup;
        entry.memberId = memberId;
        entry.slotIndex = i;
        entry.isSelf = memberId == view.selfId;
        entry.isLeader = view.leaderId != 0 && view.leaderId == memberId;
        entry.alias = slot.alias.read (slot.aliasSequence);

        AnalysisCopy copy;
        // If the copy fails, the member is still listed, with the entry's default analysis.
        if (readAnalysis (slot, memberId, slotGroup, copy))
        {
            entry.analysisSequence = copy.sequence;
            entry.role = copy.analysis.role;
            entry.spectrum = copy.analysis.spectrum;
            entry.onsetAgeMs = copy.analysis.onsetAgeMs;
            entry.peak = copy.analysis.peak;
            entry.rms = copy.analysis.rms;
            entry.maxCutDb = copy.analysis.maxCutDb;
            entry.hasAnalysis = copy.analysis.role.valid;
        }

        if (entry.hasAnalysis)
            view.validCount += 1;
    });

    return view;
}

GroupCensus GroupRegistry::readGroupCensus()
{
    auto& s = storage();
    // Can block on the mutex, unlike readGroupView(), so it does not belong on an audio thread.
    std::lock_guard<std::mutex> lock (s.registryMutex);

    GroupCensus census;
    for (int g = 1; g <= numGroups; ++g)
        census.names[(size_t) g] = s.groupNames[g].read (s.nameSequence[g]);

    // Every Active slot counts here, whatever its layout and however many share a group.
    forEachUsedSlot ([&census] (int, const MemberSlot& slot)
    {
        if (slot.state.load (std::memory_order_acquire) == slotActive)
            census.memberCounts[(size_t) groupIndex (slot.group.load (std::memory_order_acquire))] += 1;
    });
    return census;
}

} // namespace tavrel
