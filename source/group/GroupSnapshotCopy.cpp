/*
 * Copies the registry's current state of one group into a C record supplied by the caller.
 * copyGroupSnapshot checks the request, loads the group's holders and the group names, then walks
 * the used slots once, counting listed members per group and handing those of the requested group
 * to fillMember. Slots are read one after another while their owners keep running, so the entries
 * need not describe a single instant.
 */
#include "group/GroupSnapshotCopy.h"
#include "group/RegistryStorage.h"

#include <cstring>

namespace tavrel
{

using namespace registry;

namespace
{
    // A tool may look while members are mid-publication; a few attempts make an empty entry rare
    // without ever waiting.
    constexpr int analysisReadAttempts = 4;

    void copyText (char (&destination)[TAVREL_SNAPSHOT_TEXT_BYTES], const SharedText& text) noexcept
    {
        static_assert (sizeof (destination) == sizeof (SharedText));
        std::memcpy (destination, text.data(), sizeof (destination));
        // The last byte becomes NUL whatever the source holds, so a C caller can treat the field
        // as a string.
        destination[TAVREL_SNAPSHOT_TEXT_BYTES - 1] = '\0';
    }

    // leaderId and soloId are the values already stored in the snapshot, so a member's flags agree
    // with them even if a holder changes during the walk.
    void fillMember (TavrelSnapshotMember& m, const MemberSlot& slot, int slotIndex, int32_t memberId,
                     int32_t group, int32_t leaderId, int32_t soloId) noexcept
    {
        m = TavrelSnapshotMember {};
        m.memberId = memberId;
        m.slotIndex = slotIndex;
        m.isLeader = leaderId != 0 && leaderId == memberId ? 1 : 0;
        m.isSoloed = soloId != 0 && soloId == memberId ? 1 : 0;
        copyText (m.alias, slot.alias.read (slot.aliasSequence));

        AnalysisCopy copy; // stays neutral when no attempt succeeds
        bool read = false;
        for (int attempt = 0; attempt < analysisReadAttempts && ! read; ++attempt)
            read = readAnalysis (slot, memberId, group, copy);

        const auto& a = copy.analysis;
        if (read)
        {
            // A consistent read with an invalid role still reports its sequence but leaves
            // hasAnalysis at 0. After four failed attempts the sequence and both flags stay 0.
            m.analysisSequence = copy.sequence;
            m.roleValid = a.role.valid ? 1 : 0;
            m.hasAnalysis = m.roleValid;
        }

        m.attackShare = a.role.attackShare;
        m.bodyShare = a.role.bodyShare;
        m.tailShare = a.role.tailShare;
        m.confidence = a.role.confidence;
        m.strength = a.role.strength;
        m.fieldX = a.role.fieldX;
        m.fieldY = a.role.fieldY;
        for (int k = 0; k < TAVREL_SNAPSHOT_BANDS; ++k)
            m.spectrum[k] = a.spectrum[(size_t) k];
        m.onsetAgeMs = a.onsetAgeMs;
        m.peak = a.peak;
        m.rms = a.rms;
        m.maxCutDb = a.maxCutDb;
    }
} // namespace

int32_t copyGroupSnapshot (int32_t group, TavrelGroupSnapshot* destination) noexcept
{
    static_assert (TAVREL_SNAPSHOT_MAX_MEMBERS == numRegistrySlots);
    static_assert (TAVREL_SNAPSHOT_BANDS == numBands);
    static_assert (TAVREL_SNAPSHOT_GROUPS == numGroups);

    // The null test comes before the two that read through the pointer. The range test keeps group
    // valid as an index into the holder tables.
    if (destination == nullptr || group < 1 || group > numGroups
        || destination->structVersion != TAVREL_GROUP_SNAPSHOT_VERSION
        || destination->structSize != sizeof (TavrelGroupSnapshot))
        return 0;

    auto& s = storage();
    // Built aside and copied at the end, so the caller's record is never half-filled.
    TavrelGroupSnapshot snapshot {};
    snapshot.structVersion = TAVREL_GROUP_SNAPSHOT_VERSION;
    snapshot.structSize = sizeof (TavrelGroupSnapshot);
    snapshot.group = group;
    snapshot.leaderId = s.leaderHolder[group].load (std::memory_order_acquire);
    snapshot.soloId = s.soloHolder[group].load (std::memory_order_acquire);
    snapshot.registryFull = s.registryFull.load (std::memory_order_acquire) != 0 ? 1 : 0;

    for (int g = 1; g <= numGroups; ++g)
        copyText (snapshot.groupNames[g - 1], s.groupNames[g].read (s.nameSequence[g]));

    forEachUsedSlot ([&snapshot, group] (int i, const MemberSlot& slot)
    {
        if (! isListed (slot))
            return;

        // Loaded once, so the count and the member entry go by the same group.
        const int32_t slotGroup = slot.group.load (std::memory_order_acquire);
        // Group 3 counts at index 2; groupIndex clamps first, so the index stays within 0..7.
        snapshot.groupMemberCounts[groupIndex (slotGroup) - 1] += 1;
        if (slotGroup == group)
            fillMember (snapshot.members[snapshot.memberCount++], slot, i, slot.memberId.load (std::memory_order_acquire),
                        slotGroup, snapshot.leaderId, snapshot.soloId);
    });

    std::memcpy (destination, &snapshot, sizeof (snapshot));
    return 1;
}

} // namespace tavrel
