#pragma once

#include "group/GroupTypes.h"

#include <array>

namespace tavrel
{

/** Ages out members whose published analysis stopped changing, in this instance's own audio
    time. One entry per registry slot. Audio thread only (cleared by reset between blocks). */
struct PeerFreshness
{
    std::array<int32_t, numRegistrySlots> lastSequence {};
    std::array<float, numRegistrySlots> ageMs {};

    void clear() noexcept
    {
        lastSequence.fill (0);
        ageMs.fill (0.0f);
    }
};

/** A member's analysis is used by the others only while it changed within this long. */
constexpr float peerFreshnessLimitMs = 250.0f;

/** Up to three fresh, valid peers of the group (never the own entry), in slot order; none
    while the group has more members than are exchanged. Returns how many were taken. */
int selectPeers (const GroupView& view, PeerFreshness& freshness, float blockMs,
                 std::array<PeerDescriptor, maxPeers>& peers) noexcept;

struct GroupFlags
{
    bool isLeader = false;
    bool otherMemberSoloed = false;
};

GroupFlags groupFlags (const GroupView& view, int32_t ownMemberId) noexcept;

/** The record with every value limited to what readers accept. */
PublishedAnalysis cleanedForPublishing (const PublishedAnalysis& analysis) noexcept;

} // namespace tavrel
