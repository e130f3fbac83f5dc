// The complement decision: which bands a layer cuts, and by how much, for given own and peer
// descriptors; and how its onsets line up with its peers'. Pure functions, checked against the
// arithmetic worked out by hand.

#include "engine/ComplementDecision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tavrel;

namespace
{
    // NaN makes ordinary comparisons false, so a clamp built from them may let it through. The
    // cases that pass it in check for that.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinite = std::numeric_limits<float>::infinity();
    constexpr std::array<float, 3> noActivity { 0.0f, 0.0f, 0.0f };
    // One weight per peer slot, 0.6 being what alignOnsets gives a peer whose onset does not line
    // up. Passing nullptr instead stands for a weight of 1, so the same setup then cuts 1/0.6
    // times as much. The list holds three values: a larger maxPeers would leave the remaining
    // slots at 0, a smaller one would not compile.
    const std::array<float, maxPeers> notAligned { 0.6f, 0.6f, 0.6f };

    // Only bodyShare is set, so the other shares keep their defaults and the worked examples can
    // follow the Body term alone. Confidence is the parameter because the tests vary it: 0 makes a
    // peer that counts only as Leader.
    RoleEstimate bodyRole (float confidence = 1.0f)
    {
        RoleEstimate r;
        r.bodyShare = 1.0f;
        r.confidence = confidence;
        r.strength = 0.8f;
        r.valid = true;
        return r;
    }

    /** A spectrum with its loudest band (1.0) in equaliser band `loudestEqBand`, falling away
        from it, so different bands get different cuts. */
    std::array<float, numBands> spectrumPeakingAt (int loudestEqBand)
    {
        std::array<float, numBands> s {};
        // The integer division b / 2 comes before the subtraction, so both analysis bands of an
        // equaliser band get the same value. With loudestEqBand 4, bands 8 and 9 get 1.0 and bands
        // 12 and 13 (equaliser band 6) get 1/3. No value reaches 0, so a test that needs a silent
        // band has to zero it itself.
        for (int b = 0; b < numBands; ++b)
            s[(size_t) b] = 1.0f / (1.0f + (float) std::abs (b / 2 - loudestEqBand));
        return s;
    }

    // The onset age stays at its default here. Tests that depend on onset timing set it afterwards
    // or pass their own weights.
    PeerDescriptor peerWith (const RoleEstimate& role, const std::array<float, numBands>& spectrum, bool leader = false)
    {
        PeerDescriptor p;
        p.role = role;
        p.spectrum = spectrum;
        p.isLeader = leader;
        return p;
    }

    float loudest (const EqArray& cuts)
    {
        // Starting from 0 makes a result of 0 mean that no cut is positive. Negative or NaN
        // entries leave m unchanged, which is why the malformed-descriptor test checks each entry
        // itself.
        float m = 0.0f;
        for (float c : cuts)
            m = std::max (m, c);
        return m;
    }
} // namespace

//==============================================================================
// Worked examples

TEST (ComplementDecision, TwoBodyMembersCutTheirLoudestBandByNineTimesPointSixTimesS)
{
    // Both Body with confidence 1, identical spectra, no onsets: V = 1, O_B = 0.5,
    // E_B = 0.5 qB, s = 0.5 + 0.5 qB, and the loudest band is cut 9 x 0.6 x s dB.
    const auto spectrum = spectrumPeakingAt (4);
    const auto peer = peerWith (bodyRole(), spectrum);

    // The four activities take s from 0.5 to 1 and so the loudest band from 2.7 to 5.4 dB. At qB =
    // 0.5, s is 0.75, band 4 is cut 4.05 dB and band 6 a ninth of that, 0.45 dB.
    for (const float qB : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (qB);
        const std::array<float, 3> activity { 0.0f, qB, 0.0f };
        const auto cuts = computeCutTargets (bodyRole(), activity, spectrum, &peer, 1, 1.0f, 0.0f, maximumCutDb, false,
                                             notAligned.data());
        const float s = 0.5f + 0.5f * qB;
        EXPECT_NEAR (cuts[4], 9.0f * 0.6f * s, 4.0e-6f);
        EXPECT_EQ (loudest (cuts), cuts[4]);
        // Elsewhere the cut scales with both spectra: band 6 has 1/3 in each.
        EXPECT_NEAR (cuts[6], 9.0f * 0.6f * s / 9.0f, 4.0e-6f);
    }
}

TEST (ComplementDecision, ALeaderPeerIsGivenWayToInFull)
{
    // With the peer as Leader: V = 1, O_B = 1, E_B = qB, s = clamp01 (1 + qB) = 1: 5.4 dB.
    const auto spectrum = spectrumPeakingAt (2);
    const auto leader = peerWith (bodyRole(), spectrum, true);
    const std::array<float, 3> activity { 0.0f, 0.7f, 0.0f };

    // Being Leader raises the overlap but does not lift the onset weight: the 0.6 still applies,
    // and 9 x 0.6 x 1 gives the 5.4 dB.
    const auto cuts = computeCutTargets (bodyRole(), activity, spectrum, &leader, 1, 1.0f, 0.0f, maximumCutDb, false,
                                         notAligned.data());
    EXPECT_NEAR (cuts[2], 5.4f, 4.0e-6f);

    // The Leader itself cuts nothing, whatever its peers.
    const auto own = computeCutTargets (bodyRole(), activity, spectrum, &leader, 1, 1.0f, 0.0f, maximumCutDb, true,
                                        notAligned.data());
    EXPECT_EQ (loudest (own), 0.0f);
}

TEST (ComplementDecision, APeerWithoutConfidenceCountsOnlyAsLeader)
{
    const auto spectrum = spectrumPeakingAt (7);
    const auto unsure = peerWith (bodyRole (0.0f), spectrum);
    const auto unsureLeader = peerWith (bodyRole (0.0f), spectrum, true);

    // With confidence 0 the overlap term vanishes, so the result must be exactly 0 and not just
    // small.
    const auto ignored = computeCutTargets (bodyRole(), noActivity, spectrum, &unsure, 1, 1.0f, 0.0f, maximumCutDb,
                                            false, nullptr);
    EXPECT_EQ (loudest (ignored), 0.0f);

    // Leader: V = 0.8 + 0.2 x min (0, 1) = 0.8; O_B = 1 (in full); s = 1; w = 1 (no weights).
    const auto leaderCuts = computeCutTargets (bodyRole(), noActivity, spectrum, &unsureLeader, 1, 1.0f, 0.0f,
                                               maximumCutDb, false, nullptr);
    EXPECT_NEAR (leaderCuts[7], 9.0f * 0.8f, 4.0e-6f);
}

TEST (ComplementDecision, NothingIsCutWhenTheControlsOrTheDescriptorsSaySo)
{
    const auto spectrum = spectrumPeakingAt (5);
    const auto peer = peerWith (bodyRole(), spectrum);
    // Full activity gives s = 1, so the unmodified setup would cut band 5 by the full 9 dB. Each
    // row below spoils one condition, and a zero result can then only come from that condition.
    const std::array<float, 3> busy { 1.0f, 1.0f, 1.0f };

    RoleEstimate invalidOwn = bodyRole();
    invalidOwn.valid = false;
    RoleEstimate invalidPeerRole = bodyRole();
    invalidPeerRole.valid = false;
    const auto invalidPeer = peerWith (invalidPeerRole, spectrum);
    const auto silentPeer = peerWith (bodyRole(), std::array<float, numBands> {});

    struct Case
    {
        const char* name;
        RoleEstimate own;
        // Points at the local descriptors above, which must outlive the table. The "no peers" row
        // pairs nullptr with a count of 0.
        const PeerDescriptor* peers;
        int count;
        float complement, preserve, ceiling;
        bool leader;
    };
    const Case cases[] = {
        { "Preserve 100 %", bodyRole(), &peer, 1, 1.0f, 1.0f, maximumCutDb, false },
        { "Complement 0", bodyRole(), &peer, 1, 0.0f, 0.0f, maximumCutDb, false },
        { "Complement NaN", bodyRole(), &peer, 1, notANumber, 0.0f, maximumCutDb, false },
        { "own role not valid", invalidOwn, &peer, 1, 1.0f, 0.0f, maximumCutDb, false },
        { "no peers", bodyRole(), nullptr, 0, 1.0f, 0.0f, maximumCutDb, false },
        { "peer role not valid", bodyRole(), &invalidPeer, 1, 1.0f, 0.0f, maximumCutDb, false },
        { "peer spectrum silent", bodyRole(), &silentPeer, 1, 1.0f, 0.0f, maximumCutDb, false },
        { "negative ceiling", bodyRole(), &peer, 1, 1.0f, 0.0f, -9.0f, false },
        { "this instance is Leader", bodyRole(), &peer, 1, 1.0f, 0.0f, maximumCutDb, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto cuts = computeCutTargets (c.own, busy, spectrum, c.peers, c.count, c.complement, c.preserve,
                                             c.ceiling, c.leader, nullptr);
        EXPECT_EQ (loudest (cuts), 0.0f);
    }
}

TEST (ComplementDecision, ABandEmptyInEitherSpectrumIsNotCut)
{
    auto own = spectrumPeakingAt (3);
    auto peerSpectrum = spectrumPeakingAt (3);
    // Both analysis bands of the pair are zeroed, since a single one left over would still give
    // the equaliser band some level.
    peerSpectrum[10] = peerSpectrum[11] = 0.0f; // equaliser band 5 silent in the peer
    own[16] = own[17] = 0.0f;                   // equaliser band 8 silent here
    const auto peer = peerWith (bodyRole(), peerSpectrum);

    const auto cuts = computeCutTargets (bodyRole(), noActivity, own, &peer, 1, 1.0f, 0.0f, maximumCutDb, false, nullptr);
    EXPECT_EQ (cuts[5], 0.0f);
    EXPECT_EQ (cuts[8], 0.0f);
    // The neighbours show that the silence stays local. Band 4 has 1/2 in each spectrum, so with s
    // = 0.5 it is still cut 9 x 0.5 x 1/4 = 1.125 dB.
    EXPECT_GT (cuts[4], 0.0f);
    EXPECT_GT (cuts[6], 0.0f);
}

TEST (ComplementDecision, PeersCombineByTheLargestRequestNotTheSum)
{
    const auto spectrum = spectrumPeakingAt (6);
    const auto peer = peerWith (bodyRole(), spectrum);
    const PeerDescriptor two[] { peer, peer };

    const auto one = computeCutTargets (bodyRole(), noActivity, spectrum, &peer, 1, 1.0f, 0.0f, maximumCutDb, false, nullptr);
    // One such peer asks for 4.5 dB in band 6. Adding the two requests would give 9 dB, while
    // taking the larger leaves 4.5, so the arrays can be compared exactly.
    const auto both = computeCutTargets (bodyRole(), noActivity, spectrum, two, 2, 1.0f, 0.0f, maximumCutDb, false, nullptr);
    EXPECT_EQ (one, both);

    // A weaker second peer cannot lower what the first asked for; a stronger one raises it.
    PeerDescriptor weaker = peer;
    weaker.role.confidence = 0.01f;
    PeerDescriptor leader = peer;
    leader.isLeader = true;
    // The weakest peer comes first and the strongest last, so keeping just the first request would
    // fail the checks below.
    const PeerDescriptor mixed[] { weaker, peer, leader };
    const auto all = computeCutTargets (bodyRole(), noActivity, spectrum, mixed, 3, 1.0f, 0.0f, maximumCutDb, false, nullptr);
    for (int k = 0; k < numEqBands; ++k)
        EXPECT_GE (all[(size_t) k], one[(size_t) k]);
    EXPECT_NEAR (all[6], 9.0f, 4.0e-6f) << "the Leader's request (s = 1, V = 1) wins";
}

TEST (ComplementDecision, MalformedDescriptorsGiveFiniteTargetsWithinTheBudget)
{
    // Values no honest peer sends; whatever arrives, targets stay in 0..budget.
    const float junk[] = { notANumber, infinite, -infinite, -1.0f, 2.0f, 1.0e30f, 0.5f };
    const auto ownSpectrum = spectrumPeakingAt (5);

    // Every ordered pair of junk values is tried, so each field meets each value next to a
    // different one, such as NaN beside infinity.
    for (const float a : junk)
        for (const float b : junk)
        {
            PeerDescriptor p;
            // Both roles end in true, because a role that is not valid yields no cut at all and
            // the arithmetic would go untested.
            p.role = { a, b, a, b, a, b, a, true };
            p.spectrum.fill (b);
            p.spectrum[3] = a;
            // True for infinity, 2 and 1e30 and false for NaN, so both the Leader and the ordinary
            // path see malformed values.
            p.isLeader = b > 1.0f;
            RoleEstimate own { b, a, b, a, b, a, b, true };
            const std::array<float, 3> activity { a, b, a };

            for (const float preserve : { 0.0f, 0.4f })
            {
                // The limit is compared without a tolerance: 9 dB at Preserve 0 and about 5.4 dB
                // at 0.4. Rounding inside the decision must not push a target above it.
                const float budget = (1.0f - preserve) * maximumCutDb;
                const auto cuts = computeCutTargets (own, activity, ownSpectrum, &p, 1, 1.0f, preserve, maximumCutDb,
                                                     false, notAligned.data());
                for (float c : cuts)
                {
                    ASSERT_TRUE (std::isfinite (c)) << a << " " << b;
                    ASSERT_GE (c, 0.0f);
                    ASSERT_LE (c, budget);
                }
            }
        }
}

TEST (ComplementDecision, BudgetFollowsComplementAndPreserve)
{
    // A Leader peer with matching spectra asks for the whole budget in the loudest band.
    const auto spectrum = spectrumPeakingAt (0);
    const auto leader = peerWith (bodyRole(), spectrum, true);
    struct Case
    {
        float complement, preserve, expected;
    };
    // The expected cut is 9 x complement x (1 - preserve): 9 x 0.35 = 3.15 and 9 x 0.25 x 0.5 =
    // 1.125. The Leader peer already brings s to 1, so no activity is needed.
    for (const auto& c : { Case { 1.0f, 0.0f, 9.0f }, Case { 1.0f, 0.65f, 3.15f }, Case { 0.5f, 0.0f, 4.5f },
                           Case { 0.25f, 0.5f, 1.125f } })
    {
        const auto cuts = computeCutTargets (bodyRole(), noActivity, spectrum, &leader, 1, c.complement, c.preserve,
                                             maximumCutDb, false, nullptr);
        EXPECT_NEAR (cuts[0], c.expected, 1.0e-5f) << c.complement << " " << c.preserve;
    }
}

//==============================================================================
// Onset alignment

TEST (OnsetAlignment, PeersWithinThirtyMillisecondsWeighFully)
{
    struct Case
    {
        const char* name;
        float own;
        std::vector<float> peers;
        std::vector<float> weights;
        bool aligned;
        float offset;
    };
    // The offset is the peer's onset age minus our own, so it is positive when the peer's onset is
    // older: 25 - 10 = 15, 20 - 40 = -20. Weights are judged peer by peer, but the offset comes
    // from the nearest one: in "nearest of three" the ages 60 and 30 both weigh 1 and 60 sets the
    // offset of 10. An onset that is too old counts as not aligned even when the ages are only 10
    // or 25 ms apart. Without alignment the offset is noOnsetAgeMs.
    const Case cases[] = {
        { "peer 15 ms after", 10.0f, { 25.0f }, { 1.0f }, true, 15.0f },
        { "peer 40 ms after", 10.0f, { 50.0f }, { 0.6f }, false, noOnsetAgeMs },
        { "peer hit later (younger onset)", 40.0f, { 20.0f }, { 1.0f }, true, -20.0f },
        { "exactly 30 ms apart", 10.0f, { 40.0f }, { 1.0f }, true, 30.0f },
        { "own onset too old", 150.0f, { 140.0f }, { 0.6f }, false, noOnsetAgeMs },
        { "peer onset too old", 120.0f, { 145.0f }, { 0.6f }, false, noOnsetAgeMs },
        { "no peer onset", 10.0f, { noOnsetAgeMs }, { 0.6f }, false, noOnsetAgeMs },
        { "nearest of three", 50.0f, { 100.0f, 60.0f, 30.0f }, { 0.6f, 1.0f, 1.0f }, true, 10.0f },
        { "tie goes to the earlier peer", 50.0f, { 70.0f, 30.0f }, { 1.0f, 1.0f }, true, 20.0f },
        { "nearest is too far: not aligned", 10.0f, { 100.0f, 130.0f }, { 0.6f, 0.6f }, false, noOnsetAgeMs },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<PeerDescriptor> peers (c.peers.size());
        for (size_t i = 0; i < peers.size(); ++i)
            peers[i].onsetAgeMs = c.peers[i];

        const auto a = alignOnsets (c.own, peers.data(), (int) peers.size());
        // Only the weights of the peers passed in are checked; entries beyond them are left open.
        for (size_t i = 0; i < c.weights.size(); ++i)
            EXPECT_EQ (a.weights[i], c.weights[i]) << "peer " << i;
        EXPECT_EQ (a.aligned, c.aligned);
        EXPECT_EQ (a.offsetMs, c.offset);
    }
}

TEST (OnsetAlignment, AlignedPeersCutMoreThanOthers)
{
    const auto spectrum = spectrumPeakingAt (9);
    auto peer = peerWith (bodyRole(), spectrum);
    peer.onsetAgeMs = 25.0f;
    const auto aligned = alignOnsets (10.0f, &peer, 1);
    peer.onsetAgeMs = 50.0f;
    const auto apart = alignOnsets (10.0f, &peer, 1);

    // Both calls get the same peer, whose onset age is now 50, so the weights are the only
    // difference. Ages 15 ms apart gave weight 1 and ages 40 ms apart gave 0.6, hence cuts of 4.5
    // and 2.7 dB in band 9.
    const auto withAligned = computeCutTargets (bodyRole(), noActivity, spectrum, &peer, 1, 1.0f, 0.0f, maximumCutDb,
                                                false, aligned.weights.data());
    const auto withApart = computeCutTargets (bodyRole(), noActivity, spectrum, &peer, 1, 1.0f, 0.0f, maximumCutDb,
                                              false, apart.weights.data());
    EXPECT_NEAR (withApart[9], withAligned[9] * 0.6f, 1.0e-5f);
}
