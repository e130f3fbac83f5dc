// Many members at once, the way a busy host runs them: eight instances process audio on their
// own threads while a message thread creates and destroys instances, renames groups and
// members, claims and releases Leader and Solo and moves instances between groups, and a tool
// thread copies group snapshots. Built with ThreadSanitizer, which fails the run on any data race.
//
// Every published record carries an identity pattern: "base" fields that change with every
// publication and "owner" fields that name the publishing instance. A record mixed from two
// publications, or from two owners of one slot, breaks the pattern; the readers count every
// broken record they see, and every peer handed to an engine is checked before it is used.

#include "engine/LayerEngine.h"
#include "group/GroupMember.h"
#include "group/GroupSnapshotCopy.h"
#include "helpers/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    constexpr int numAudioThreads = 8;
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;
    constexpr auto runTime = std::chrono::milliseconds (3000);

    //==============================================================================
    // The pattern. Owner codes are k/64 (k = 1..63), base values k/2048 (k = 1..2047): every
    // one of them is exact in single precision and inside every range the registry clamps to.
    constexpr int persistentOwnerCodes = numAudioThreads;      // codes 1..8
    constexpr int firstTransientOwnerCode = numAudioThreads + 1; // 9..63

    float ownerValue (int code) { return (float) code / 64.0f; }
    float baseValue (uint32_t counter) { return (float) (counter % 2047u + 1u) / 2048.0f; }

    PublishedAnalysis patternRecord (int ownerCode, uint32_t counter)
    {
        const float base = baseValue (counter);
        const float owner = ownerValue (ownerCode);

        PublishedAnalysis a;
        a.role.attackShare = base;
        a.role.bodyShare = owner;
        a.role.tailShare = base;
        a.role.confidence = owner;
        a.role.strength = base;
        a.role.fieldX = owner;
        a.role.fieldY = base;
        a.role.valid = true;
        for (size_t k = 0; k < a.spectrum.size(); ++k)
            a.spectrum[k] = (k % 2 == 0) ? base : owner;
        a.onsetAgeMs = base * 1024.0f;
        a.peak = base;
        a.rms = owner;
        a.maxCutDb = base * 24.0f;
        return a;
    }

    bool isOwnerValue (float v)
    {
        const float k = v * 64.0f;
        return k >= 1.0f && k <= 63.0f && k == std::floor (k);
    }

    bool isBaseValue (float v)
    {
        const float k = v * 2048.0f;
        return k >= 1.0f && k <= 2047.0f && k == std::floor (k);
    }

    /** The common part of a peer descriptor and a member view. */
    bool roleAndSpectrumMatch (const RoleEstimate& r, const std::array<float, numBands>& spectrum, float onsetAgeMs)
    {
        const float base = r.attackShare;
        const float owner = r.bodyShare;
        if (! r.valid || ! isBaseValue (base) || ! isOwnerValue (owner))
            return false;
        if (r.tailShare != base || r.strength != base || r.fieldY != base)
            return false;
        if (r.confidence != owner || r.fieldX != owner)
            return false;
        for (size_t k = 0; k < spectrum.size(); ++k)
            if (spectrum[k] != ((k % 2 == 0) ? base : owner))
                return false;
        // The reader scales the age through 0..1 and back, so allow a rounding step.
        return std::abs (onsetAgeMs - base * 1024.0f) <= 1.0e-3f;
    }

    bool peerIsWhole (const PeerDescriptor& p)
    {
        return roleAndSpectrumMatch (p.role, p.spectrum, p.onsetAgeMs);
    }

    bool memberViewIsWhole (const MemberView& m)
    {
        if (! m.hasAnalysis)
            return m.analysisSequence == 0 || ! m.role.valid; // neutral or not yet published
        return roleAndSpectrumMatch (m.role, m.spectrum, m.onsetAgeMs) && m.peak == m.role.attackShare
            && m.rms == m.role.bodyShare && m.maxCutDb == m.role.attackShare * 24.0f;
    }

    /** Texts are written as one character repeated (ASCII, or a 2-byte character), so a copy
        mixed from two writes shows either two characters or bytes after the terminator. */
    bool textIsWhole (const char* bytes, size_t size)
    {
        size_t length = 0;
        while (length < size && bytes[length] != '\0')
            ++length;
        if (length == size)
            return false; // no terminator at all
        for (size_t i = length; i < size; ++i)
            if (bytes[i] != '\0')
                return false;
        if (length == 0)
            return true;
        const bool twoByte = (static_cast<unsigned char> (bytes[0]) & 0xE0u) == 0xC0u;
        const size_t unit = twoByte ? 2 : 1;
        if (length % unit != 0)
            return false;
        for (size_t i = unit; i < length; ++i)
            if (bytes[i] != bytes[i % unit])
                return false;
        return true;
    }

    std::string uniformText (std::mt19937& random)
    {
        const int count = std::uniform_int_distribution<int> (0, 30) (random);
        if (std::uniform_int_distribution<int> (0, 3) (random) == 0)
        {
            std::string s;
            for (int i = 0; i < count; ++i)
                s += "\xC3\xA9";
            return s;
        }
        return std::string ((size_t) count, (char) ('A' + std::uniform_int_distribution<int> (0, 25) (random)));
    }

    //==============================================================================
    /** One instance processed on its own audio thread, as the audio callback does it. */
    struct AudioInstance
    {
        explicit AudioInstance (int code) : ownerCode (code)
        {
            engine.prepare (sampleRate, blockSize, 2);
            input.setSize (2, blockSize);
            work.setSize (2, blockSize);
            juce::Random noise (code);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    input.setSample (c, i, 0.25f * (2.0f * noise.nextFloat() - 1.0f));
        }

        void processOneBlock()
        {
            const int requested = requestedGroup.load (std::memory_order_relaxed);
            member.syncGroup (requested, [this] { return requestedGroup.load (std::memory_order_relaxed); });

            const auto exchange = member.exchangeForBlock ((float) (blockSize / sampleRate * 1000.0));
            for (int i = 0; i < exchange.taken; ++i)
                if (! peerIsWhole (exchange.peers[(size_t) i]))
                    brokenPeers.fetch_add (1, std::memory_order_relaxed);
            peersUsed.fetch_add ((uint64_t) exchange.taken, std::memory_order_relaxed);

            for (const auto& m : member.readView().members)
                if (m.slotIndex >= 0 && (! memberViewIsWhole (m) || ! textIsWhole (m.alias.data(), m.alias.size())))
                    brokenViews.fetch_add (1, std::memory_order_relaxed);

            EngineParameters parameters;
            parameters.complement = 1.0f;
            parameters.preserve = 0.0f;
            parameters.group = requested;
            engine.setParameters (parameters);
            engine.setPeers (exchange.peers.data(), exchange.taken);
            engine.setGroupState (exchange.flags.isLeader, exchange.flags.otherMemberSoloed);
            for (int c = 0; c < 2; ++c)
                work.copyFrom (c, 0, input, c, 0, blockSize);
            engine.process (work);

            member.publish (patternRecord (ownerCode, ++counter));
            if (counter % 200 == 0)
                member.resetExchange(); // as a host's reset does between blocks
        }

        GroupMember member;
        LayerEngine engine;
        juce::AudioBuffer<float> input, work;
        const int ownerCode;
        uint32_t counter = 0;
        std::atomic<int> requestedGroup { 1 };
        std::atomic<uint64_t> brokenPeers { 0 }, brokenViews { 0 }, peersUsed { 0 };
        std::atomic<int> blocks { 0 };
        RealtimeViolations violations;
    };

    /** A short-lived instance made and destroyed on the message thread. */
    struct TransientInstance
    {
        explicit TransientInstance (int code) : ownerCode (code) {}
        GroupMember member;
        int ownerCode;
        uint32_t counter = 0;
    };
} // namespace

TEST (RegistryStress, EightAudioThreadsAMessageThreadAndAToolSeeOnlyWholeRecords)
{
    std::vector<std::unique_ptr<AudioInstance>> instances;
    for (int i = 0; i < numAudioThreads; ++i)
        instances.push_back (std::make_unique<AudioInstance> (i + 1));
    static_assert (persistentOwnerCodes < firstTransientOwnerCode);

    std::atomic<bool> running { true };

    std::vector<std::thread> audioThreads;
    for (auto& instancePtr : instances)
    {
        auto* instance = instancePtr.get();
        audioThreads.emplace_back ([instance, &running]
        {
            while (running.load (std::memory_order_relaxed))
            {
                RealtimeGuard guard;
                instance->processOneBlock();
                instance->violations += guard.violations();
                instance->blocks.fetch_add (1, std::memory_order_relaxed);
            }
        });
    }

    // A hosting tool watching the registry, lock-free, while everything changes under it.
    std::atomic<uint64_t> brokenSnapshots { 0 }, snapshotsTaken { 0 };
    std::thread tool ([&]
    {
        auto snapshot = std::make_unique<TavrelGroupSnapshot>();
        int group = 1;
        while (running.load (std::memory_order_relaxed))
        {
            snapshot->structVersion = TAVREL_GROUP_SNAPSHOT_VERSION;
            snapshot->structSize = sizeof (TavrelGroupSnapshot);
            if (copyGroupSnapshot (group, snapshot.get()) != 1)
            {
                brokenSnapshots.fetch_add (1);
                continue;
            }
            for (const auto& name : snapshot->groupNames)
                if (! textIsWhole (name, sizeof (name)))
                    brokenSnapshots.fetch_add (1);
            for (int e = 0; e < snapshot->memberCount; ++e)
            {
                const auto& m = snapshot->members[e];
                if (! textIsWhole (m.alias, sizeof (m.alias)))
                    brokenSnapshots.fetch_add (1);
                if (m.hasAnalysis
                    && ! (isBaseValue (m.attackShare) && isOwnerValue (m.bodyShare) && m.tailShare == m.attackShare
                          && m.fieldX == m.bodyShare && m.spectrum[22] == m.attackShare && m.spectrum[23] == m.bodyShare
                          && m.peak == m.attackShare && m.rms == m.bodyShare))
                    brokenSnapshots.fetch_add (1);
            }
            snapshotsTaken.fetch_add (1);
            group = group % numGroups + 1;
        }
    });

    // The message thread: structural changes, claims and the editor's reads.
    std::mt19937 random (20261216);
    const auto pick = [&random] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };
    std::vector<std::unique_ptr<TransientInstance>> transients;
    int nextTransientCode = firstTransientOwnerCode;
    uint64_t messageActions = 0, brokenCensus = 0, brokenMessageViews = 0, registryFullSeen = 0;

    const auto deadline = std::chrono::steady_clock::now() + runTime;
    auto lastFill = std::chrono::steady_clock::now() - std::chrono::seconds (1);
    while (std::chrono::steady_clock::now() < deadline)
    {
        auto& someone = *instances[(size_t) pick (0, numAudioThreads - 1)];
        switch (pick (0, 11))
        {
            case 0: // a new instance appears, publishes and maybe claims
            {
                if (transients.size() < 40)
                {
                    auto t = std::make_unique<TransientInstance> (nextTransientCode);
                    nextTransientCode = nextTransientCode >= 63 ? firstTransientOwnerCode : nextTransientCode + 1;
                    const int g = pick (1, numGroups);
                    t->member.syncGroup (g, [g] { return g; });
                    t->member.publishAlias (uniformText (random).c_str());
                    t->member.publish (patternRecord (t->ownerCode, ++t->counter));
                    if (pick (0, 3) == 0)
                        t->member.claimLeader (true);
                    transients.push_back (std::move (t));
                }
                break;
            }
            case 1: // an instance is destroyed
                if (! transients.empty())
                    transients.erase (transients.begin() + pick (0, (int) transients.size() - 1));
                break;
            case 2: // a transient member keeps publishing from the message thread (its own writer)
                if (! transients.empty())
                {
                    auto& t = *transients[(size_t) pick (0, (int) transients.size() - 1)];
                    t.member.publish (patternRecord (t.ownerCode, ++t.counter));
                }
                break;
            case 3:
                GroupRegistry::setSharedGroupName (pick (1, numGroups), uniformText (random).c_str());
                break;
            case 4:
                someone.member.publishAlias (uniformText (random).c_str());
                break;
            case 5: // a project reload asks for an ID: someone else's, a free one, or none
            {
                const auto& other = *instances[(size_t) pick (0, numAudioThreads - 1)];
                const int choice = pick (0, 2);
                const int32_t request = choice == 0 ? other.member.handle().memberId
                                      : choice == 1 ? pick (1000000, 2000000000) : 0;
                someone.member.changeMemberId (request);
                break;
            }
            case 6:
                someone.member.claimLeader (pick (0, 1) == 1);
                break;
            case 7:
                someone.member.claimSolo (pick (0, 1) == 1);
                break;
            case 8: // the host moves the groupId parameter; the editor syncs too
            {
                const int g = pick (1, 3);
                someone.requestedGroup.store (g, std::memory_order_relaxed);
                if (pick (0, 1) == 1)
                    someone.member.syncGroup (g, [&someone] { return someone.requestedGroup.load (std::memory_order_relaxed); });
                break;
            }
            case 9: // the editor's group box
            {
                const auto census = GroupRegistry::readGroupCensus();
                for (int g = 1; g <= numGroups; ++g)
                    if (! textIsWhole (census.names[(size_t) g].data(), census.names[(size_t) g].size()))
                        ++brokenCensus;
                break;
            }
            case 10: // the editor's members view
            {
                const auto view = someone.member.readView();
                registryFullSeen += view.unavailable ? 1 : 0;
                for (const auto& m : view.members)
                    if (m.slotIndex >= 0 && (! memberViewIsWhole (m) || ! textIsWhole (m.alias.data(), m.alias.size())))
                        ++brokenMessageViews;
                break;
            }
            case 11: // now and then the registry runs full for a moment: for 2 ms in every 25 ms or
                     // more, however fast this thread runs (counted in actions, a message thread
                     // with a core of its own kept the registry full most of the time)
                if (pick (0, 20) == 0 && std::chrono::steady_clock::now() - lastFill >= std::chrono::milliseconds (25))
                {
                    lastFill = std::chrono::steady_clock::now();
                    std::vector<std::unique_ptr<GroupMember>> filler;
                    while (filler.empty() || filler.back()->isRegistered())
                        filler.push_back (std::make_unique<GroupMember>());
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
                break;
        }
        ++messageActions;
        if (messageActions % 64 == 0)
            std::this_thread::yield();
    }

    running.store (false);
    for (auto& t : audioThreads)
        t.join();
    tool.join();
    transients.clear();

    uint64_t totalBlocks = 0, totalPeers = 0;
    for (const auto& instance : instances)
    {
        SCOPED_TRACE ("instance " + std::to_string (instance->ownerCode));
        EXPECT_EQ (instance->brokenPeers.load(), 0u) << "a torn or foreign record reached an engine";
        EXPECT_EQ (instance->brokenViews.load(), 0u);
        EXPECT_FALSE (instance->violations.any()) << instance->violations.describe();
        EXPECT_GT (instance->blocks.load(), 10);
        EXPECT_GT (instance->peersUsed.load(), 0u) << "this instance never took a peer";
        totalBlocks += (uint64_t) instance->blocks.load();
        totalPeers += instance->peersUsed.load();
    }
    EXPECT_EQ (brokenSnapshots.load(), 0u);
    EXPECT_EQ (brokenCensus, 0u);
    EXPECT_EQ (brokenMessageViews, 0u);

    // The run must actually have exercised the exchange, not just idled. How many peers a block
    // sees depends on the scheduler: a group holding more members than are processed hands out
    // none, and how crowded the groups are depends on how fast the message thread runs against
    // the audio threads. Two cores see about 0.2 peers a block, four 0.34, fifteen 0.55, so the
    // bound sits well below all; an exchange that stopped working sees none.
    EXPECT_GT (totalPeers, totalBlocks / 20) << "peers were rarely exchanged";
    EXPECT_GT (snapshotsTaken.load(), 10u);
    EXPECT_GT (messageActions, 1000u);
    std::printf ("blocks %llu, peers used %llu, message actions %llu, snapshots %llu, full-registry views %llu\n",
                 (unsigned long long) totalBlocks, (unsigned long long) totalPeers, (unsigned long long) messageActions,
                 (unsigned long long) snapshotsTaken.load(), (unsigned long long) registryFullSeen);
}
