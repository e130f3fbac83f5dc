/*
 * Filters a group view down to the peers an instance may use, derives its Leader and Solo flags,
 * and limits analysis values for publishing. selectPeers keeps its state in the caller's
 * PeerFreshness and adds blockMs on each call, so ages are right only with one call per block. The
 * other two functions keep no state.
 */
#include "group/PeerExchange.h"
#include "engine/Sanitise.h"

#include <cmath>

namespace tavrel
{

namespace
{
    constexpr float peerAgeCapMs = 1.0e6f;
}

int selectPeers (const GroupView& view, PeerFreshness& freshness, float blockMs,
                 std::array<PeerDescriptor, maxPeers>& peers) noexcept
{
    peers.fill (PeerDescriptor {});
    int taken = 0;

    if (view.memberCount > processedGroupSize)
        return 0;

    for (const auto& entry : view.members)
    {
        if (entry.slotIndex < 0 || entry.slotIndex >= numRegistrySlots)
            continue;

        const auto slot = (size_t) entry.slotIndex;
        // With 10 ms blocks, the 25th call in a row without a new sequence reaches 250 ms and
        // still passes; the 26th gives 260 and drops the peer.
        if (freshness.lastSequence[slot] != entry.analysisSequence)
        {
            freshness.lastSequence[slot] = entry.analysisSequence;
            freshness.ageMs[slot] = 0.0f;
        }
        else
        {
            freshness.ageMs[slot] = std::min (freshness.ageMs[slot] + blockMs, peerAgeCapMs);
        }

        if (! entry.isSelf && entry.hasAnalysis && entry.role.valid
            && freshness.ageMs[slot] <= peerFreshnessLimitMs && taken < maxPeers)
        {
            auto& peer = peers[(size_t) taken++];
            peer.role = entry.role;
            peer.spectrum = entry.spectrum;
            peer.onsetAgeMs = entry.onsetAgeMs;
            peer.isLeader = entry.isLeader;
        }
    }

    return taken;
}

GroupFlags groupFlags (const GroupView& view, int32_t ownMemberId) noexcept
{
    GroupFlags flags;
    flags.isLeader = view.leaderId != 0 && view.leaderId == ownMemberId;
    // Solo is ignored once the group exceeds four members; Leader has no such limit.
    flags.otherMemberSoloed = view.memberCount <= processedGroupSize && view.soloId != 0
                              && view.soloId != ownMemberId;
    return flags;
}

PublishedAnalysis cleanedForPublishing (const PublishedAnalysis& in) noexcept
{
    PublishedAnalysis out;
    out.role = clamped (in.role);

    for (size_t k = 0; k < out.spectrum.size(); ++k)
        out.spectrum[k] = clamp01 (in.spectrum[k]);

    // NaN compares false with 0, so without this test it would pass through the branch below.
    if (! std::isfinite (in.onsetAgeMs))
        out.onsetAgeMs = noOnsetAgeMs;
    else
        out.onsetAgeMs = in.onsetAgeMs < 0.0f ? 0.0f : in.onsetAgeMs;

    out.peak = clamp01 (in.peak);
    out.rms = clamp01 (in.rms);
    out.maxCutDb = clampFinite (in.maxCutDb, 0.0f, 0.0f, 24.0f);
    return out;
}

} // namespace tavrel
