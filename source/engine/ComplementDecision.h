#pragma once

#include "engine/CutEqualiser.h"
#include "engine/EngineTypes.h"

#include <array>

namespace tavrel
{

/** Largest cut the decision asks for, in dB, at Complement 100 % and Preserve 0 %. */
constexpr float maximumCutDb = 9.0f;

/** How this layer's last onset lines up with its peers' onsets. */
struct OnsetAlignment
{
    std::array<float, maxPeers> weights { 1.0f, 1.0f, 1.0f }; // per peer: 1 aligned, 0.6 otherwise
    bool aligned = false;
    float offsetMs = noOnsetAgeMs; // nearest peer onset minus own; positive: the peer hit first
};

/** Peers whose onset fell within 30 ms of this layer's (both within the last 140 ms) weigh fully. */
OnsetAlignment alignOnsets (float ownOnsetAgeMs, const PeerDescriptor* peers, int peerCount) noexcept;

/** The level of equaliser band k in a 24-band spectrum: the larger of its two analysis bands. */
inline float eqBandLevel (const std::array<float, numBands>& spectrum, int k) noexcept
{
    const float a = spectrum[(size_t) (2 * k)], b = spectrum[(size_t) (2 * k + 1)];
    return a > b ? a : b;
}

/** Per equaliser band, how many dB this layer should cut to make room for its peers: where a
    peer and this layer are both strong and the peer competes for the same role, or its roles
    clash with what this layer is doing now. Peers combine by the largest request per band; the
    Leader is never cut. Every input is clamped and every division guarded, so malformed peer
    data can only give targets in 0..budget. `weights` may be null (all 1). */
EqArray computeCutTargets (const RoleEstimate& role, const std::array<float, 3>& activity,
                           const std::array<float, numBands>& spectrum, const PeerDescriptor* peers,
                           int peerCount, float complement, float preserve, float cutCeilingDb,
                           bool isLeader, const float* weights) noexcept;

} // namespace tavrel
