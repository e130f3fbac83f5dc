/*
 * Works out how many dB a layer should give up in each equaliser band so that its peers can be
 * heard. alignOnsets compares onset ages and gives one weight per peer, indexed like the peer
 * array, which is the form computeCutTargets takes in `weights`. computeCutTargets turns the
 * complement, preserve and ceiling settings into a dB budget, scales it by how strongly each
 * peer's roles conflict with this layer, then spreads it over the bands where both spectra have
 * level. Neither function keeps state between calls.
 */
#include "engine/ComplementDecision.h"
#include "engine/Sanitise.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

namespace
{
    constexpr float onsetWindowMs = 140.0f;
    constexpr float alignmentToleranceMs = 30.0f;
    constexpr float alignedWeight = 1.0f;
    constexpr float otherWeight = 0.6f;
    constexpr float tiny = 1.0e-6f;
} // namespace

OnsetAlignment alignOnsets (float own, const PeerDescriptor* peers, int peerCount) noexcept
{
    OnsetAlignment result;
    float nearest = noOnsetAgeMs;

    // A null array counts as no peers. Weights past `count` keep their default of 1.
    const int count = peers != nullptr ? std::clamp (peerCount, 0, maxPeers) : 0;
    for (int i = 0; i < count; ++i)
    {
        const float p = peers[i].onsetAgeMs;
        const bool bothRecent = own < onsetWindowMs && p < onsetWindowMs;
        // With own at 50 ms, a peer at 75 ms weighs 1 and one at 85 ms weighs 0.6. A NaN age fails
        // the comparisons and also gets 0.6.
        result.weights[(size_t) i] = bothRecent && std::abs (own - p) <= alignmentToleranceMs ? alignedWeight : otherWeight;

        // Strictly closer: the earlier peer wins a tie.
        if (p < onsetWindowMs && std::abs (p - own) < std::abs (nearest - own))
            nearest = p;
    }

    result.aligned = own < onsetWindowMs && nearest < onsetWindowMs && std::abs (own - nearest) <= alignmentToleranceMs;
    result.offsetMs = result.aligned ? nearest - own : noOnsetAgeMs;
    return result;
}

EqArray computeCutTargets (const RoleEstimate& role, const std::array<float, 3>& activity,
                           const std::array<float, numBands>& spectrum, const PeerDescriptor* peers,
                           int peerCount, float complement, float preserve, float cutCeilingDb,
                           bool isLeader, const float* weights) noexcept
{
    EqArray target {};

    if (isLeader)
        return target;

    const float c = clamp01 (complement);
    const int count = peers != nullptr ? std::clamp (peerCount, 0, maxPeers) : 0;
    if (! role.valid || c <= tiny || count == 0)
        return target;

    // NaN is tested first because std::max would pass it through from its first argument.
    const float ceiling = std::isnan (cutCeilingDb) ? 0.0f : std::max (cutCeilingDb, 0.0f);
    // Preserve 0.25, ceiling 8 dB and complement 0.5 leave 0.75 * 8 * 0.5 = 3 dB.
    const float budget = (1.0f - clamp01 (preserve)) * ceiling * c;
    // Written as a negation so that a NaN budget returns no cut too.
    if (! (budget > tiny))
        return target;

    const float own[3] { clamp01 (role.attackShare), clamp01 (role.bodyShare), clamp01 (role.tailShare) };
    const float ownConfidence = clamp01 (role.confidence);
    const float q[3] { clamp01 (activity[0]), clamp01 (activity[1]), clamp01 (activity[2]) };

    EqArray own12 {};
    for (int k = 0; k < numEqBands; ++k)
        own12[(size_t) k] = clamp01 (eqBandLevel (spectrum, k));

    for (int i = 0; i < count; ++i)
    {
        const auto& peer = peers[i];
        if (! peer.role.valid)
            continue;

        const float p[3] { clamp01 (peer.role.attackShare), clamp01 (peer.role.bodyShare), clamp01 (peer.role.tailShare) };
        const float peerConfidence = clamp01 (peer.role.confidence);
        const bool leader = peer.isLeader;

        const float m = std::min (peerConfidence, ownConfidence);
        float V;
        if (leader)
        {
            // A Leader counts for at least 0.8, even at zero confidence.
            V = 0.8f + 0.2f * m;
        }
        else
        {
            if (peerConfidence <= tiny)
                continue;
            // The first factor fades out peers below 0.05 confidence: 0.02 gives 0.4.
            V = std::min (20.0f * peerConfidence, 1.0f) * (0.5f + 0.5f * m);
        }

        float O[3] {}, E[3] {};
        for (int r = 0; r < 3; ++r)
        {
            // Competing for the same role: in full against the Leader, otherwise by the peer's
            // part of the pair's combined share.
            if (p[r] > tiny && own[r] > tiny)
            {
                O[r] = p[r] * own[r];
                // For p 0.6 and own 0.2, 0.12 is scaled by 0.75 to 0.09.
                if (! leader)
                    O[r] = O[r] * (p[r] / (p[r] + own[r]));
            }

            // The peer's role clashes with what this layer is doing now, less so where this
            // layer owns that role itself.
            if (p[r] > tiny && q[r] > tiny)
                E[r] = p[r] * q[r] * (leader ? 1.0f : (1.0f - own[r] / (p[r] + own[r])));
        }

        // Six terms can add up to more than 1; the clamp stops several conflicts from multiplying
        // the budget.
        const float s = clamp01 (E[0] + E[1] + E[2] + O[0] + O[1] + O[2]);
        if (s <= tiny)
            continue;

        const float w = weights != nullptr ? std::max (weights[i], 0.0f) : 1.0f;
        // A NaN weight survives the std::max above, so it becomes 0 here and the peer is skipped.
        const float a = s * budget * V * (std::isnan (w) ? 0.0f : w);
        if (! (a > tiny))
            continue;

        for (int k = 0; k < numEqBands; ++k)
        {
            // Levels 0.5 and 0.8 with `a` at 3 dB request 1.2 dB; silence on either side requests
            // nothing.
            const float request = clamp01 (eqBandLevel (peer.spectrum, k)) * own12[(size_t) k] * a;
            target[(size_t) k] = std::max (target[(size_t) k], request);
        }
    }

    return target;
}

} // namespace tavrel
