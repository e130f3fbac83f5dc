/*
 * Decides whether two copies of the readouts are equal by walking their fields through a family of
 * overloads. Structures break down into their members until arithmetic values are left, which are
 * compared as bytes, while texts use their own equality. Going field by field keeps padding bytes
 * out of the result. A field added to one of these structures must be added here too, or a change
 * in it alone goes unnoticed.
 */
#include "editor/EditorReadouts.h"

#include <cstring>
#include <type_traits>

namespace tavrel
{

namespace
{
    // Values compared as their bits: a NaN readout equals itself, so a still window stays still.
    template <typename T>
    bool same (const T& a, const T& b)
    {
        // Stops a structure without an overload of its own from being compared as raw memory,
        // padding included. Comparing bits also means that 0.0 and -0.0 count as different.
        static_assert (std::is_arithmetic_v<T>);
        return std::memcmp (&a, &b, sizeof (T)) == 0;
    }

    bool same (const RoleEstimate& a, const RoleEstimate& b)
    {
        return same (a.attackShare, b.attackShare) && same (a.bodyShare, b.bodyShare) && same (a.tailShare, b.tailShare)
            && same (a.confidence, b.confidence) && same (a.strength, b.strength) && same (a.fieldX, b.fieldX)
            && same (a.fieldY, b.fieldY) && same (a.valid, b.valid);
    }

    bool same (const EngineMeters& a, const EngineMeters& b)
    {
        return same (a.peakLeft, b.peakLeft) && same (a.peakRight, b.peakRight) && same (a.rmsLeft, b.rmsLeft)
            && same (a.rmsRight, b.rmsRight) && same (a.nonFiniteInput, b.nonFiniteInput) && same (a.prepared, b.prepared);
    }

    bool same (const MemberView& a, const MemberView& b)
    {
        // The spectrum is compared as one block of memory, with sizeof covering the whole array,
        // so its NaN values also equal themselves.
        return same (a.group, b.group) && same (a.memberId, b.memberId) && same (a.analysisSequence, b.analysisSequence)
            && same (a.slotIndex, b.slotIndex) && same (a.role, b.role)
            && std::memcmp (a.spectrum.data(), b.spectrum.data(), sizeof (a.spectrum)) == 0 && same (a.onsetAgeMs, b.onsetAgeMs)
            && same (a.peak, b.peak) && same (a.rms, b.rms) && same (a.maxCutDb, b.maxCutDb) && same (a.hasAnalysis, b.hasAnalysis)
            && same (a.isSelf, b.isSelf) && same (a.isLeader, b.isLeader) && a.alias == b.alias;
    }

    bool same (const GroupView& a, const GroupView& b)
    {
        // The group's single values come first, so a difference there skips the longer walk
        // through the members and their spectra.
        if (! (same (a.group, b.group) && same (a.selfId, b.selfId) && same (a.leaderId, b.leaderId) && same (a.soloId, b.soloId)
               && same (a.memberCount, b.memberCount) && same (a.validCount, b.validCount) && same (a.hasOthers, b.hasOthers)
               && same (a.unavailable, b.unavailable)))
            return false;
        // Goes through all slots, not just the first memberCount, so a difference in a slot beyond
        // the count also makes the views unequal.
        for (size_t m = 0; m < a.members.size(); ++m)
            if (! same (a.members[m], b.members[m]))
                return false;
        return true;
    }
} // namespace

bool sameReadouts (const EditorReadouts& a, const EditorReadouts& b)
{
    return same (a.meters, b.meters) && same (a.localRole, b.localRole) && same (a.groupView, b.groupView) && same (a.maxCutDb, b.maxCutDb)
        && same (a.analysisConfidence, b.analysisConfidence) && same (a.onsetOffsetMs, b.onsetOffsetMs)
        && same (a.onsetAligned, b.onsetAligned) && same (a.ownMemberId, b.ownMemberId) && same (a.currentGroup, b.currentGroup)
        && same (a.bypassed, b.bypassed) && a.alias == b.alias && same (a.roleTarget.x, b.roleTarget.x)
        && same (a.roleTarget.y, b.roleTarget.y) && a.statusText == b.statusText && a.statusLongText == b.statusLongText;
}

} // namespace tavrel
