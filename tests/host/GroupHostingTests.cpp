// Two instances of the built Tavrel.vst3 in one host process, watched through the module's own
// snapshot export the way a test host or renderer does: they must find each other in the shared
// registry, publish their analysis every block, vanish when destroyed, and the export must never
// write into a record it does not understand.
//
// The registry is process-wide and other tests here create instances too (they stay in Group A or
// move to Group D), so these tests use Group C and only look at the members found there.

#include "hosting/GroupSnapshotReader.h"
#include "hosting/LoadedModules.h"
#include "hosting/PluginLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

namespace
{
    const juce::File moduleBinary (TAVREL_VST3_BINARY);
    const juce::File bundle = tavrel::hosting::bundleOfBinary (moduleBinary);

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int ourGroup = 3; // Group C
    constexpr int beatSamples = 12000; // 250 ms

    // About twenty seconds of audio: far beyond what the analysis needs, short enough to fail fast.
    constexpr int blockLimit = 2000;

    std::unique_ptr<TavrelGroupSnapshot> emptyRecord()
    {
        // About 12 kB: kept off the stack.
        return std::make_unique<TavrelGroupSnapshot>();
    }

    const TavrelSnapshotMember* findMember (const TavrelGroupSnapshot& s, int32_t memberId)
    {
        for (int i = 0; i < s.memberCount; ++i)
            if (s.members[i].memberId == memberId)
                return &s.members[i];
        return nullptr;
    }

    int loudestBand (const TavrelSnapshotMember& m)
    {
        return (int) (std::max_element (std::begin (m.spectrum), std::end (m.spectrum)) - std::begin (m.spectrum));
    }

    class HostedGroupOfTwo : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            for (auto* plugin : { &kick, &noise })
            {
                juce::String error;
                *plugin = tavrel::hosting::loadVst3 (bundle, sampleRate, blockSize, error);
                ASSERT_NE (*plugin, nullptr) << error;
                (*plugin)->prepareToPlay (sampleRate, blockSize);

                auto* group = tavrel::hosting::parameterNamed (**plugin, "Group");
                ASSERT_NE (group, nullptr);
                group->setValueNotifyingHost ((float) (ourGroup - 1) / 7.0f);
            }

            // Only now: the reader refuses a module the host has not loaded yet.
            juce::String error;
            reader = tavrel::hosting::GroupSnapshotReader::open (moduleBinary, error);
            ASSERT_NE (reader, nullptr) << error.toStdString();
        }

        // A decaying 60 Hz body every beat: a kick-like layer with clear onsets.
        void processKickBlock()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                const double t = (double) ((kickPosition + i) % beatSamples) / sampleRate;
                const auto x = (float) (0.8 * std::sin (juce::MathConstants<double>::twoPi * 60.0 * t) * std::exp (-t / 0.07));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            kickPosition += blockSize;
            juce::MidiBuffer midi;
            kick->processBlock (buffer, midi);
        }

        // 100 ms of white noise half a beat after each kick: a bright layer with a flat spectrum.
        void processNoiseBlock()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                const int inBeat = (noisePosition + i + beatSamples / 2) % beatSamples;
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, inBeat < beatSamples * 2 / 5 ? 0.5f * (random.nextFloat() * 2.0f - 1.0f) : 0.0f);
            }
            noisePosition += blockSize;
            juce::MidiBuffer midi;
            noise->processBlock (buffer, midi);
        }

        /** Processes both until the snapshot shows both members in our group with a valid analysis;
            the snapshot that showed it stays in `snapshot`. */
        void processUntilBothAnalysed()
        {
            for (blocksUntilAnalysed = 1; blocksUntilAnalysed <= blockLimit; ++blocksUntilAnalysed)
            {
                processKickBlock();
                processNoiseBlock();
                ASSERT_TRUE (reader->read (ourGroup, *snapshot));
                if (snapshot->memberCount == 2 && snapshot->members[0].hasAnalysis == 1 && snapshot->members[1].hasAnalysis == 1)
                    return;
            }
            FAIL() << "no valid analysis of both members after " << blockLimit << " blocks; members in Group C: "
                   << snapshot->memberCount;
        }

        std::unique_ptr<tavrel::hosting::GroupSnapshotReader> reader;
        std::unique_ptr<juce::AudioPluginInstance> kick, noise;
        std::unique_ptr<TavrelGroupSnapshot> snapshot = emptyRecord();
        int blocksUntilAnalysed = 0;

    private:
        juce::Random random { 20240611 };
        int kickPosition = 0, noisePosition = 0;
    };
} // namespace

TEST_F (HostedGroupOfTwo, ListsBothMembersWithTheirAnalysisInTheirGroupOnly)
{
    ASSERT_NO_FATAL_FAILURE (processUntilBothAnalysed());
    std::cout << "[          ] both members analysed after " << blocksUntilAnalysed << " blocks\n";

    const auto& s = *snapshot;
    EXPECT_EQ (s.structVersion, TAVREL_GROUP_SNAPSHOT_VERSION);
    EXPECT_EQ (s.structSize, sizeof (TavrelGroupSnapshot));
    EXPECT_EQ (s.group, ourGroup);
    EXPECT_EQ (s.groupMemberCounts[ourGroup - 1], 2);

    std::set<int32_t> ids;
    for (int i = 0; i < s.memberCount; ++i)
    {
        const auto& m = s.members[i];
        SCOPED_TRACE ("member " + std::to_string (m.memberId));
        EXPECT_NE (m.memberId, 0);
        ids.insert (m.memberId);
        EXPECT_GE (m.slotIndex, 0);
        EXPECT_LT (m.slotIndex, TAVREL_SNAPSHOT_MAX_MEMBERS);
        if (i > 0)
        {
            EXPECT_GT (m.slotIndex, s.members[i - 1].slotIndex) << "members come in ascending slot order";
        }

        EXPECT_EQ (m.hasAnalysis, 1);
        EXPECT_EQ (m.roleValid, 1);
        EXPECT_NE (m.analysisSequence, 0);
        EXPECT_EQ (m.analysisSequence % 2, 0) << "an odd sequence is a copy taken mid-publication";

        const float shares[] { m.attackShare, m.bodyShare, m.tailShare };
        for (const float share : shares)
        {
            EXPECT_GE (share, 0.0f);
            EXPECT_LE (share, 1.0f);
        }
        EXPECT_NEAR (m.attackShare + m.bodyShare + m.tailShare, 1.0f, 1.0e-3f);
        for (const float v : m.spectrum)
        {
            EXPECT_GE (v, 0.0f);
            EXPECT_LE (v, 1.0f);
        }
        EXPECT_GT (*std::max_element (std::begin (m.spectrum), std::end (m.spectrum)), 0.0f) << "both layers sound";
        EXPECT_GE (m.onsetAgeMs, 0.0f);
        EXPECT_LE (m.onsetAgeMs, 65535.0f);
        EXPECT_GT (m.peak, 0.0f);
        EXPECT_GE (m.peak, m.rms);
        EXPECT_GE (m.rms, 0.0f);

        const auto aliasLength = strnlen (m.alias, sizeof (m.alias));
        EXPECT_GT (aliasLength, 0u);
        EXPECT_LT (aliasLength, sizeof (m.alias)) << "the alias must be NUL-terminated";
    }
    EXPECT_EQ (ids.size(), 2u) << "member IDs must be distinct";

    // No other group knows them, and every group's census agrees with its own listing.
    for (int group = 1; group <= TAVREL_SNAPSHOT_GROUPS; ++group)
    {
        SCOPED_TRACE ("group " + std::to_string (group));
        auto other = emptyRecord();
        ASSERT_TRUE (reader->read (group, *other));
        EXPECT_EQ (other->group, group);
        EXPECT_EQ (other->groupMemberCounts[group - 1], other->memberCount);
        EXPECT_EQ (other->groupMemberCounts[ourGroup - 1], 2);
        if (group == ourGroup)
            continue;
        for (const auto id : ids)
            EXPECT_EQ (findMember (*other, id), nullptr) << "member " << id;
    }
}

TEST_F (HostedGroupOfTwo, EachBlockPublishesAFreshAnalysisOfThatMemberOnly)
{
    ASSERT_NO_FATAL_FAILURE (processUntilBothAnalysed());

    // Which entry is which instance is only visible through the effect of its own block.
    auto before = emptyRecord(), after = emptyRecord();
    ASSERT_TRUE (reader->read (ourGroup, *before));
    processKickBlock();
    ASSERT_TRUE (reader->read (ourGroup, *after));
    ASSERT_EQ (after->memberCount, 2);

    int32_t kickId = 0, noiseId = 0;
    for (int i = 0; i < 2; ++i)
    {
        const auto& b = before->members[i];
        const auto* a = findMember (*after, b.memberId);
        ASSERT_NE (a, nullptr);
        if (a->analysisSequence != b.analysisSequence)
            kickId = b.memberId;
        else
            noiseId = b.memberId;
    }
    ASSERT_NE (kickId, 0) << "the kick's block published nothing";
    ASSERT_NE (noiseId, 0) << "one block of the kick changed both members";

    struct Step
    {
        const char* name;
        std::function<void()> process;
        int32_t changes, stays;
    };
    const std::function<void()> kickBlock = [this] { processKickBlock(); };
    const std::function<void()> noiseBlock = [this] { processNoiseBlock(); };
    const Step steps[] { { "kick block", kickBlock, kickId, noiseId },
                         { "noise block", noiseBlock, noiseId, kickId },
                         { "second noise block", noiseBlock, noiseId, kickId } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        ASSERT_TRUE (reader->read (ourGroup, *before));
        step.process();
        ASSERT_TRUE (reader->read (ourGroup, *after));

        const auto* changedBefore = findMember (*before, step.changes);
        const auto* changedAfter = findMember (*after, step.changes);
        const auto* stayedBefore = findMember (*before, step.stays);
        const auto* stayedAfter = findMember (*after, step.stays);
        ASSERT_TRUE (changedBefore && changedAfter && stayedBefore && stayedAfter);
        EXPECT_NE (changedAfter->analysisSequence, changedBefore->analysisSequence);
        EXPECT_EQ (changedAfter->analysisSequence % 2, 0);
        EXPECT_EQ (stayedAfter->analysisSequence, stayedBefore->analysisSequence);
        EXPECT_EQ (0, std::memcmp (stayedAfter, stayedBefore, sizeof (TavrelSnapshotMember)))
            << "a member that did not process must read exactly as before";
    }

    // Each entry carries its own instance's analysis: a 60 Hz body weighs on a lower band than
    // white noise, and only the kick has an onset every 250 ms.
    const auto* k = findMember (*after, kickId);
    const auto* n = findMember (*after, noiseId);
    EXPECT_LT (loudestBand (*k), loudestBand (*n));
    EXPECT_LT (k->onsetAgeMs, 1000.0f);
}

TEST_F (HostedGroupOfTwo, MembersLeaveTheRegistryWhenDestroyed)
{
    ASSERT_NO_FATAL_FAILURE (processUntilBothAnalysed());
    const int32_t ids[] { snapshot->members[0].memberId, snapshot->members[1].memberId };

    kick.reset();
    noise.reset();

    // The reader's own reference keeps the function callable with no instance left.
    for (int group = 1; group <= TAVREL_SNAPSHOT_GROUPS; ++group)
    {
        SCOPED_TRACE ("group " + std::to_string (group));
        auto s = emptyRecord();
        ASSERT_TRUE (reader->read (group, *s));
        EXPECT_EQ (s->groupMemberCounts[ourGroup - 1], 0);
        if (group == ourGroup)
        {
            EXPECT_EQ (s->memberCount, 0);
        }
        for (const auto id : ids)
            EXPECT_EQ (findMember (*s, id), nullptr) << "member " << id;
    }
}

TEST_F (HostedGroupOfTwo, RefusesForeignRecordsAndGroupsAndWritesNothingThen)
{
    ASSERT_NO_FATAL_FAILURE (processUntilBothAnalysed());
    const auto copy = reader->function();

    struct Case
    {
        const char* name;
        uint32_t version, size;
        int32_t group;
        int32_t expected;
    };
    const uint32_t version = TAVREL_GROUP_SNAPSHOT_VERSION, size = sizeof (TavrelGroupSnapshot);
    const Case cases[] {
        { "unknown older version", 0, size, ourGroup, 0 },
        { "unknown newer version", version + 1, size, ourGroup, 0 },
        { "shorter record", version, size - 4, ourGroup, 0 },
        { "longer record", version, size + 4, ourGroup, 0 },
        { "no size", version, 0, ourGroup, 0 },
        { "group 0", version, size, 0, 0 },
        { "group 9", version, size, 9, 0 },
        { "negative group", version, size, -1, 0 },
        // The control: the same pattern-filled record with a matching header is overwritten.
        { "matching record", version, size, ourGroup, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto record = emptyRecord();
        std::memset (record.get(), 0xA5, sizeof (TavrelGroupSnapshot));
        record->structVersion = c.version;
        record->structSize = c.size;
        auto untouched = emptyRecord();
        std::memcpy (untouched.get(), record.get(), sizeof (TavrelGroupSnapshot));

        EXPECT_EQ (copy (c.group, record.get()), c.expected);
        if (c.expected == 0)
        {
            EXPECT_EQ (0, std::memcmp (record.get(), untouched.get(), sizeof (TavrelGroupSnapshot)));
        }
        else
        {
            EXPECT_EQ (record->memberCount, 2);
            EXPECT_EQ (record->members[0].hasAnalysis, 1);
            // Entries past the listed members are cleared, not left as the caller's bytes.
            EXPECT_EQ (record->members[2].memberId, 0);
        }
    }

    EXPECT_EQ (copy (ourGroup, nullptr), 0);

    // The reader reports the refusal of a group too.
    auto record = emptyRecord();
    EXPECT_FALSE (reader->read (9, *record));
}

TEST (GroupSnapshotReader, FindsTheBuiltBinaryInItsBundleAndOpensOnlyALoadedModule)
{
    EXPECT_EQ (tavrel::hosting::moduleBinaryOfBundle (bundle), moduleBinary);

    // A copy of the module is the same code in a file this process never loaded: opening it must
    // fail rather than load a second module with an empty registry of its own.
    const juce::TemporaryFile copy (moduleBinary.getFileExtension());
    ASSERT_TRUE (moduleBinary.copyFileTo (copy.getFile()));

    const juce::File notThere = copy.getFile().getSiblingFile ("tavrel-no-such-module" + moduleBinary.getFileExtension());
    for (const auto& binary : { copy.getFile(), notThere })
    {
        SCOPED_TRACE (binary.getFullPathName());
        juce::String error;
        EXPECT_EQ (tavrel::hosting::GroupSnapshotReader::open (binary, error), nullptr);
        EXPECT_TRUE (error.contains ("not loaded")) << error;
    }
    EXPECT_FALSE (tavrel::hosting::isLoadedModule (copy.getFile())) << "the reader loaded the module it was asked about";
}
