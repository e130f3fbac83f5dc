// Four instances of the built Tavrel.vst3 in one group, as on the layers of a kick and its bass:
// a click, a body, a tail and a bass line, each on its own instance, fed block by block at
// 48 kHz in blocks of 512 as a host does. The instances only ever see their own layer; what
// they decide comes from the descriptors they exchange. Watched through the module's snapshot
// export and through the audio itself: the roles the analysis gives each layer, where the
// equalisers cut, how deep, what the Leader does, and that Complement at 0 gives the input back.
//
// The registry is process-wide and other tests here use Groups A, C and D; these use Group E.

#include "hosting/GroupSnapshotReader.h"
#include "hosting/HostedState.h"
#include "hosting/PluginLoader.h"
#include "helpers/HostedPlugin.h"
#include "render/BandMeter.h"
#include "render/DemoStack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <limits>
#include <memory>
#include <vector>

namespace
{
    // The plug-in's own state inside the host's state, for what a host cannot set through a
    // parameter (Leader) or learn from one (the member ID).
    using tavrel::hosting::HostedState;

    const juce::File moduleBinary (TAVREL_VST3_BINARY);
    const juce::File bundle = tavrel::hosting::bundleOfBinary (moduleBinary);

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int ourGroup = 5; // Group E
    constexpr int beatSamples = 24000; // a hit every 500 ms
    constexpr double twoPi = 6.283185307179586476925286766559;

    constexpr int blocksPerSecond = (int) (sampleRate / blockSize); // 93 whole blocks
    constexpr int layerCount = 4;
    constexpr int eqBandCount = 12;

    enum LayerIndex { clickLayer, bodyLayer, tailLayer, bassLayer };
    const char* const layerNames[layerCount] { "click", "body", "tail", "bass" };

    enum RoleIndex { attackRole, bodyRole, tailRole };
    const char* const roleNames[3] { "Attack", "Body", "Tail" };

    // Where the plug-in's twelve cut bands sit (each the mean of the two analysis bands it covers).
    constexpr const auto& eqCentresHz = tavrel::render::cutBandCentresHz;

    //==============================================================================
    // The synthetic kick and bass, shaped as the layers of a kick stack sound: a short click, a
    // steady body, a boom that falls well below its peak within tens of milliseconds, a held bass.
    //
    // In frequency, body, tail and bass all fill the two lowest cut bands (35 and 61 Hz), where
    // they compete as a kick and its bass do; the body's knock (563 Hz) and the click's top
    // (3 to 16 kHz) each belong to one layer only, so any cut there is a wrong decision.

    /** One layer of the demo stack that tavrel-render synthesises, played from its start. */
    class LayerSource
    {
    public:
        explicit LayerSource (LayerIndex l) : layer (l) {}

        void render (float* out, int numSamples)
        {
            const auto& audio = stream (layer);
            for (int i = 0; i < numSamples; ++i, ++n)
                out[i] = n < audio.getNumSamples() ? audio.getSample (0, n) : 0.0f;
        }

    private:
        static const juce::AudioBuffer<float>& stream (LayerIndex l)
        {
            // Longer than any render here; made once per layer.
            static const std::array<juce::AudioBuffer<float>, layerCount> streams {
                tavrel::render::synthesiseDemoStream (tavrel::render::demoClick, sampleRate, (int) (12 * sampleRate)),
                tavrel::render::synthesiseDemoStream (tavrel::render::demoBody, sampleRate, (int) (12 * sampleRate)),
                tavrel::render::synthesiseDemoStream (tavrel::render::demoTail, sampleRate, (int) (12 * sampleRate)),
                tavrel::render::synthesiseDemoStream (tavrel::render::demoBass, sampleRate, (int) (12 * sampleRate)),
            };
            return streams[(size_t) l];
        }

        LayerIndex layer;
        int n = 0;
    };

    //==============================================================================
    // Band energies of a signal in the twelve cut bands, for comparing a layer's output with its
    // input band by band. Long frames because the lowest bands are only about 25 Hz wide; a
    // Blackman-Harris window so that a strong low note does not leak into the bands next to it.

    void fft (std::vector<std::complex<double>>& a)
    {
        const size_t n = a.size();
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }
        for (size_t length = 2; length <= n; length <<= 1)
        {
            const double angle = -twoPi / (double) length;
            const std::complex<double> step (std::cos (angle), std::sin (angle));
            for (size_t i = 0; i < n; i += length)
            {
                std::complex<double> w (1.0, 0.0);
                for (size_t j = 0; j < length / 2; ++j)
                {
                    const auto u = a[i + j], v = a[i + j + length / 2] * w;
                    a[i + j] = u + v;
                    a[i + j + length / 2] = u - v;
                    w *= step;
                }
            }
        }
    }

    using BandArray = std::array<double, eqBandCount>;

    BandArray bandEnergies (const std::vector<float>& x, size_t from, size_t to)
    {
        constexpr size_t frame = 32768, hop = frame / 2;

        std::array<double, eqBandCount + 1> edges {};
        edges[0] = 20.0;
        for (int k = 1; k < eqBandCount; ++k)
            edges[(size_t) k] = std::sqrt (eqCentresHz[k - 1] * eqCentresHz[k]);
        edges[eqBandCount] = sampleRate / 2.0;

        std::vector<double> window (frame);
        for (size_t i = 0; i < frame; ++i)
        {
            const double p = twoPi * (double) i / (double) frame;
            window[i] = 0.35875 - 0.48829 * std::cos (p) + 0.14128 * std::cos (2 * p) - 0.01168 * std::cos (3 * p);
        }

        BandArray energy {};
        std::vector<std::complex<double>> buffer (frame);
        for (size_t start = from; start + frame <= to; start += hop)
        {
            for (size_t i = 0; i < frame; ++i)
                buffer[i] = { (double) x[start + i] * window[i], 0.0 };
            fft (buffer);
            int band = 0;
            for (size_t bin = 1; bin < frame / 2; ++bin)
            {
                const double hz = (double) bin * sampleRate / (double) frame;
                if (hz < edges[0])
                    continue;
                while (band < eqBandCount - 1 && hz >= edges[(size_t) band + 1])
                    ++band;
                energy[(size_t) band] += std::norm (buffer[bin]);
            }
        }
        return energy;
    }

    //==============================================================================
    /** One layer as the snapshot showed it after one block of the whole group. */
    struct MemberBlock
    {
        bool present = false, analysed = false, leader = false;
        std::array<float, 3> shares {};
        float maxCutDb = 0.0f;
        std::array<float, eqBandCount> levels {}; // eq band level: the larger of its two analysis bands
        bool untouched = false;                    // output equal to the input, both channels, bit for bit
    };

    struct Recording
    {
        std::vector<std::array<MemberBlock, layerCount>> blocks;
        std::array<std::vector<float>, layerCount> input, output; // left channel
    };

    struct Settings
    {
        float complement = 1.0f, preserve = 0.0f;
        bool gainMatch = false;
    };

    class GroupSeparation : public ::testing::Test
    {
    protected:
        void TearDown() override { unload(); }

        void unload()
        {
            reader.reset();
            for (auto& p : plugins)
                p.reset();
        }

        juce::AudioProcessorParameter* parameterNamed (int layer, const juce::String& name) const
        {
            return tavrel::hosting::parameterNamed (*plugins[(size_t) layer], name);
        }

        void setOnAll (const juce::String& name, float normalised)
        {
            for (int l = 0; l < layerCount; ++l)
            {
                auto* p = parameterNamed (l, name);
                ASSERT_NE (p, nullptr) << name;
                p->setValueNotifyingHost (normalised);
            }
        }

        /** Fresh instances, every parameter set as a user would, material from its start. */
        void startGroup (const Settings& s)
        {
            unload();
            for (int l = 0; l < layerCount; ++l)
            {
                juce::String error;
                plugins[(size_t) l] = tavrel::hosting::loadVst3 (bundle, sampleRate, blockSize, error);
                ASSERT_NE (plugins[(size_t) l], nullptr) << error;
                plugins[(size_t) l]->prepareToPlay (sampleRate, blockSize);
                sources[(size_t) l] = std::make_unique<LayerSource> ((LayerIndex) l);

                HostedState state;
                ASSERT_TRUE (state.read (*plugins[(size_t) l], error)) << error;
                memberIds[(size_t) l] = state.plugin->getIntAttribute ("memberId");
                ASSERT_GT (memberIds[(size_t) l], 0);
            }

            struct Value
            {
                const char* name;
                float normalised;
            };
            const Value values[] {
                { "Group", (float) (ourGroup - 1) / 7.0f },
                { "Complement", s.complement },
                { "Preserve", s.preserve },
                { "Gain Match", s.gainMatch ? 1.0f : 0.0f },
                { "Manual Role", 0.0f }, // Auto: the analysis decides
                { "Role Lock", 0.0f },
                { "Delta Listen", 0.0f },
                { "Bypass", 0.0f },
            };
            for (const auto& v : values)
                ASSERT_NO_FATAL_FAILURE (setOnAll (v.name, v.normalised));

            juce::String error;
            reader = tavrel::hosting::GroupSnapshotReader::open (moduleBinary, error);
            ASSERT_NE (reader, nullptr) << error.toStdString();
        }

        /** One silent block on every instance, without moving the material on. */
        void processSilence()
        {
            for (auto& p : plugins)
                tavrel::test::processSilence (*p, 1, 2, blockSize);
        }

        std::unique_ptr<TavrelGroupSnapshot> readGroup() const
        {
            auto snapshot = std::make_unique<TavrelGroupSnapshot>();
            EXPECT_TRUE (reader->read (ourGroup, *snapshot));
            return snapshot;
        }

        /** Processes every layer for `seconds`, block by block, reading the group after each block. */
        Recording render (double seconds)
        {
            Recording r;
            const int blocks = (int) std::ceil (seconds * sampleRate / blockSize);
            for (auto& v : r.input)
                v.reserve ((size_t) blocks * blockSize);
            for (auto& v : r.output)
                v.reserve ((size_t) blocks * blockSize);

            auto snapshot = std::make_unique<TavrelGroupSnapshot>();
            juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);
            juce::MidiBuffer midi;
            bool countReported = false;

            for (int b = 0; b < blocks; ++b)
            {
                std::array<MemberBlock, layerCount> row {};
                for (int l = 0; l < layerCount; ++l)
                {
                    sources[(size_t) l]->render (input.getWritePointer (0), blockSize);
                    input.copyFrom (1, 0, input, 0, 0, blockSize);
                    buffer.makeCopyOf (input, true);

                    plugins[(size_t) l]->processBlock (buffer, midi);

                    bool same = true;
                    for (int c = 0; c < 2; ++c)
                        same = same && std::memcmp (buffer.getReadPointer (c), input.getReadPointer (c), sizeof (float) * blockSize) == 0;
                    row[(size_t) l].untouched = same;
                    r.input[(size_t) l].insert (r.input[(size_t) l].end(), input.getReadPointer (0), input.getReadPointer (0) + blockSize);
                    r.output[(size_t) l].insert (r.output[(size_t) l].end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
                }

                if (! reader->read (ourGroup, *snapshot))
                {
                    ADD_FAILURE() << "the module refused to copy Group E at block " << b;
                }
                else
                {
                    if (snapshot->memberCount != layerCount && ! countReported)
                    {
                        ADD_FAILURE() << "Group E lists " << snapshot->memberCount << " members at block " << b;
                        countReported = true;
                    }
                    for (int i = 0; i < snapshot->memberCount; ++i)
                    {
                        const auto& m = snapshot->members[i];
                        for (int l = 0; l < layerCount; ++l)
                        {
                            if (m.memberId != memberIds[(size_t) l])
                                continue;
                            auto& e = row[(size_t) l];
                            e.present = true;
                            e.analysed = m.hasAnalysis == 1;
                            e.leader = m.isLeader == 1;
                            e.shares = { m.attackShare, m.bodyShare, m.tailShare };
                            e.maxCutDb = m.maxCutDb;
                            for (int k = 0; k < eqBandCount; ++k)
                                e.levels[(size_t) k] = std::max (m.spectrum[2 * k], m.spectrum[2 * k + 1]);
                        }
                    }
                }
                r.blocks.push_back (row);
            }
            return r;
        }

        std::array<std::unique_ptr<juce::AudioPluginInstance>, layerCount> plugins;
        std::array<std::unique_ptr<LayerSource>, layerCount> sources;
        std::array<int, layerCount> memberIds {};
        std::unique_ptr<tavrel::hosting::GroupSnapshotReader> reader;
    };

    //==============================================================================
    /** How a layer's role read over a stretch of blocks. */
    struct RoleCount
    {
        int blocks = 0, analysed = 0;
        std::array<int, 3> dominant {};      // blocks in which each role had the largest share
        std::array<double, 3> shareSum {};

        double analysedFraction() const { return blocks > 0 ? (double) analysed / blocks : 0.0; }
        double fraction (int role) const { return analysed > 0 ? (double) dominant[(size_t) role] / analysed : 0.0; }
        double meanShare (int role) const { return analysed > 0 ? shareSum[(size_t) role] / analysed : 0.0; }
    };

    std::array<RoleCount, layerCount> countRoles (const Recording& r, int fromBlock)
    {
        std::array<RoleCount, layerCount> counts {};
        for (size_t b = (size_t) fromBlock; b < r.blocks.size(); ++b)
        {
            for (int l = 0; l < layerCount; ++l)
            {
                const auto& m = r.blocks[b][(size_t) l];
                auto& c = counts[(size_t) l];
                ++c.blocks;
                if (! m.present || ! m.analysed)
                    continue;
                ++c.analysed;
                const auto largest = std::max_element (m.shares.begin(), m.shares.end()) - m.shares.begin();
                ++c.dominant[(size_t) largest];
                for (size_t role = 0; role < 3; ++role)
                    c.shareSum[role] += m.shares[role];
            }
        }
        return counts;
    }

    void printRoles (const std::array<RoleCount, layerCount>& counts)
    {
        std::printf ("[  roles   ]          blocks with   dominant role in them    mean shares\n");
        std::printf ("[  roles   ] layer    an analysis   Attack   Body   Tail    Attack Body Tail\n");
        for (int l = 0; l < layerCount; ++l)
        {
            const auto& c = counts[(size_t) l];
            std::printf ("[  roles   ] %-6s %9.0f %%  %6.0f %% %4.0f %% %4.0f %%    %5.2f %5.2f %4.2f\n", layerNames[l],
                         100.0 * c.analysedFraction(), 100.0 * c.fraction (attackRole), 100.0 * c.fraction (bodyRole),
                         100.0 * c.fraction (tailRole), c.meanShare (attackRole), c.meanShare (bodyRole), c.meanShare (tailRole));
        }
        std::fflush (stdout);
    }

    //==============================================================================
    /** What the group did to one layer, band by band, over a stretch of a recording. */
    struct BandEffect
    {
        BandArray lossDb {};    // input over output energy: positive is attenuation
        BandArray contentDb {}; // input energy relative to the layer's strongest band
        BandArray level {};     // mean of the layer's published spectrum (0..1 of its maximum)
    };

    std::array<BandEffect, layerCount> measureBands (const Recording& r, int fromBlock)
    {
        std::array<BandEffect, layerCount> effects {};
        const size_t from = (size_t) fromBlock * blockSize;
        for (int l = 0; l < layerCount; ++l)
        {
            auto& e = effects[(size_t) l];
            const auto in = bandEnergies (r.input[(size_t) l], from, r.input[(size_t) l].size());
            const auto out = bandEnergies (r.output[(size_t) l], from, r.output[(size_t) l].size());
            const double top = *std::max_element (in.begin(), in.end());
            for (size_t k = 0; k < (size_t) eqBandCount; ++k)
            {
                e.lossDb[k] = out[k] > 0.0 ? 10.0 * std::log10 (in[k] / out[k]) : 0.0;
                e.contentDb[k] = in[k] > 0.0 ? 10.0 * std::log10 (in[k] / top) : -400.0;
            }

            // The spectrum as the other members saw it: while this layer took part in the
            // decisions, that is while it had a valid analysis.
            int n = 0;
            for (size_t b = (size_t) fromBlock; b < r.blocks.size(); ++b)
            {
                const auto& m = r.blocks[b][(size_t) l];
                if (! m.present || ! m.analysed)
                    continue;
                ++n;
                for (size_t k = 0; k < (size_t) eqBandCount; ++k)
                    e.level[k] += m.levels[k];
            }
            for (auto& v : e.level)
                v /= std::max (n, 1);
        }
        return effects;
    }
} // namespace

//==============================================================================
TEST_F (GroupSeparation, EachLayerReadsAsTheRoleItWasShapedFor)
{
    ASSERT_NO_FATAL_FAILURE (startGroup ({}));
    const auto recording = render (9.0);

    // After a second the evidence (half-life 250 ms) no longer remembers the start.
    const auto counts = countRoles (recording, blocksPerSecond);
    printRoles (counts);

    struct Expected
    {
        LayerIndex layer;
        RoleIndex role;
        double analysedAtLeast;
    };
    // The click falls silent a few milliseconds into each hit, and the tracker drops its
    // estimate once its smoothed level is gone: it is only analysed for part of each beat (and
    // only then takes part in the group's decisions). The others sound all the time.
    const Expected expected[] { { clickLayer, attackRole, 0.3 },
                                { bodyLayer, bodyRole, 0.95 },
                                { tailLayer, tailRole, 0.95 },
                                { bassLayer, bodyRole, 0.95 } };
    for (const auto& e : expected)
    {
        SCOPED_TRACE (layerNames[e.layer]);
        const auto& c = counts[(size_t) e.layer];
        EXPECT_GT (c.analysedFraction(), e.analysedAtLeast);
        // Mostly: in at least three of four blocks with an analysis.
        EXPECT_GE (c.fraction (e.role), 0.75) << "mostly " << roleNames[e.role];
    }
}

TEST_F (GroupSeparation, CutsOnlyWhereTwoLayersAreStrongAndNeverBeyondTheBudget)
{
    // Gain Match is off here: it lifts a whole layer back to its input loudness, which would show
    // as a gain in every band the equaliser left alone and hide where it cut.
    ASSERT_NO_FATAL_FAILURE (startGroup ({ 1.0f, 0.0f, false }));
    const auto recording = render (9.0);

    // Two seconds in, the roles have settled and the cuts have reached their depth.
    const auto effects = measureBands (recording, 2 * blocksPerSecond);

    // A layer is strong in a band at 0.3 of its own maximum. A band is contested for a layer when
    // it is strong there and so is at least one other member; it is the layer's alone when it is
    // strong there and every other member stays below 0.1. The audio is only judged where the
    // layer really sounds: within 30 dB of its strongest band (further down, a band holds only
    // the spread of notes and hits next door, and its ratio tells about those).
    constexpr float strong = 0.3f, absent = 0.1f;
    constexpr double soundsDb = -30.0;

    // "Noticeably" is 0.5 dB. The cut bands are about an octave wide: a cut reaches the band next
    // door at roughly 30 % of its depth and two bands away at under 10 %. In this material every
    // band in which a layer really sounds is either contested itself or far enough from the deep
    // cuts for that spill to stay under 0.5 dB, so the rule needs no allowance for neighbours.
    // Where a layer is alone, only the faint spill of the others' spectra (below 0.1 of their
    // maximum) can ask for a cut at all: those bands must stay within 0.25 dB.
    //
    // A decision that cut regardless of the other members would cut the click's top and the
    // body's knock and fail the alone check; one that put its cuts into the wrong bands fails the
    // noticeable check; one that hardly cut at all fails the count of layers clearly cut.
    constexpr double noticeableDb = 0.5, aloneLimitDb = 0.25, clearCutDb = 1.0;

    const auto strongElsewhere = [&] (int layer, size_t k, float threshold)
    {
        for (int o = 0; o < layerCount; ++o)
            if (o != layer && effects[(size_t) o].level[k] >= threshold)
                return true;
        return false;
    };

    std::printf ("[  bands   ] loss in dB per cut band over seconds 2..9 (C: contested, A: alone, .: not sounding)\n");
    std::printf ("[  bands   ] %-6s", "Hz");
    for (const double hz : eqCentresHz)
        std::printf (hz < 1000.0 ? "%7.0f" : "%6.1fk", hz < 1000.0 ? hz : hz / 1000.0);
    std::printf ("\n");

    int contestedBands = 0, aloneBands = 0, layersClearlyCut = 0;
    for (int l = 0; l < layerCount; ++l)
    {
        const auto& e = effects[(size_t) l];
        std::string levels, losses;
        bool clearlyCut = false;
        for (size_t k = 0; k < (size_t) eqBandCount; ++k)
        {
            const bool ownStrong = e.level[k] >= strong;
            const bool contested = ownStrong && strongElsewhere (l, k, strong);
            const bool alone = ownStrong && ! strongElsewhere (l, k, absent);
            const bool sounds = e.contentDb[k] >= soundsDb;

            char cell[32];
            std::snprintf (cell, sizeof (cell), "%7.2f", e.level[k]);
            levels += cell;
            if (sounds)
                std::snprintf (cell, sizeof (cell), "%6.2f%c", e.lossDb[k], contested ? 'C' : (alone ? 'A' : ' '));
            else
                std::snprintf (cell, sizeof (cell), "%7s", ".");
            losses += cell;

            if (! sounds)
                continue;

            SCOPED_TRACE (std::string (layerNames[l]) + " at " + std::to_string ((int) eqCentresHz[k]) + " Hz");
            if (! contested)
            {
                EXPECT_LE (e.lossDb[k], noticeableDb) << "a noticeable cut where no two layers are strong";
            }
            if (alone)
            {
                ++aloneBands;
                EXPECT_LT (std::abs (e.lossDb[k]), aloneLimitDb) << "a band only this layer fills was touched";
            }
            if (contested)
            {
                ++contestedBands;
                clearlyCut = clearlyCut || e.lossDb[k] > clearCutDb;
            }
        }
        layersClearlyCut += clearlyCut ? 1 : 0;
        std::printf ("[  bands   ] %-6s%s   spectrum\n[  bands   ] %-6s%s   loss\n", layerNames[l], levels.c_str(), "", losses.c_str());
    }
    std::fflush (stdout);

    // The material must give both kinds of band, or the checks above prove nothing.
    EXPECT_GE (contestedBands, 4);
    EXPECT_GE (aloneBands, 4);
    // Where body, tail and bass all fill the lowest bands, at least two of them make room by more
    // than 1 dB.
    EXPECT_GE (layersClearlyCut, 2) << "the group hardly cut where its layers compete";

    // The deepest cut any member shows at any block stays within 9 dB x Complement x (1 - Preserve).
    // The cuts scale with that budget and nothing else (the roles and spectra come from the dry
    // input), so the deepest cut of each setting is the full setting's deepest in proportion.
    struct Budget
    {
        float complement, preserve;
    };
    const Budget budgets[] { { 1.0f, 0.0f }, { 1.0f, 0.5f }, { 0.5f, 0.0f }, { 0.5f, 0.5f } };
    float fullDeepest = 0.0f;
    for (const auto& b : budgets)
    {
        const float budgetDb = 9.0f * b.complement * (1.0f - b.preserve);
        SCOPED_TRACE ("Complement " + std::to_string (b.complement) + ", Preserve " + std::to_string (b.preserve));

        Recording again;
        const bool first = &b == &budgets[0];
        if (! first)
        {
            ASSERT_NO_FATAL_FAILURE (startGroup ({ b.complement, b.preserve, false }));
            again = render (9.0);
        }
        const auto& r = first ? recording : again;

        float deepest = 0.0f;
        for (size_t block = 0; block < r.blocks.size(); ++block)
        {
            for (int l = 0; l < layerCount; ++l)
            {
                ASSERT_TRUE (r.blocks[block][(size_t) l].present) << layerNames[l] << " left the group at block " << block;
                const float cut = r.blocks[block][(size_t) l].maxCutDb;
                EXPECT_LE (cut, budgetDb + 1.0e-4f) << layerNames[l] << " at block " << block;
                deepest = std::max (deepest, cut);
            }
        }
        if (first)
            fullDeepest = deepest;
        std::printf ("[  budget  ] Complement %3.0f %%, Preserve %3.0f %%: budget %.2f dB, deepest cut %.2f dB\n",
                     100.0f * b.complement, 100.0f * b.preserve, budgetDb, deepest);
        EXPECT_NEAR (deepest, fullDeepest * budgetDb / 9.0f, 0.05f * fullDeepest * budgetDb / 9.0f);
    }
    EXPECT_GT (fullDeepest, 3.0f) << "the budget was never approached, so the bound proves little";
}

TEST_F (GroupSeparation, TheLeaderPassesItsInputBitForBitWhileTheOthersCut)
{
    // Gain Match on: the Leader must not be level-matched either.
    ASSERT_NO_FATAL_FAILURE (startGroup ({ 1.0f, 0.0f, true }));

    // Leader is no host parameter; a user sets it in the window, and it is kept in the state as
    // groupLeader. A host that has no window at hand can only hand the instance such a state. One
    // silent block first, so that the state already carries Group E and the other settings.
    processSilence();
    HostedState state;
    juce::String error;
    ASSERT_TRUE (state.read (*plugins[bodyLayer], error)) << error;
    ASSERT_EQ (state.plugin->getIntAttribute ("memberId"), memberIds[bodyLayer]);
    state.plugin->setAttribute ("groupLeader", 1);
    state.write (*plugins[bodyLayer]);
    processSilence();

    // The state carried every setting with it.
    struct Text
    {
        const char* name;
        const char* text;
    };
    for (const auto& t : { Text { "Group", "Group E" }, Text { "Complement", "100 %" }, Text { "Preserve", "0 %" }, Text { "Gain Match", "On" } })
    {
        auto* p = parameterNamed (bodyLayer, t.name);
        ASSERT_NE (p, nullptr) << t.name;
        EXPECT_EQ (p->getCurrentValueAsText(), t.text) << t.name;
    }

    const auto group = readGroup();
    ASSERT_EQ (group->memberCount, layerCount);
    ASSERT_EQ (group->leaderId, memberIds[bodyLayer]) << "the restored state did not make the body Leader of Group E";

    const auto recording = render (6.0);

    std::array<int, layerCount> changedBlocks {};
    std::array<float, layerCount> deepest {};
    for (size_t b = 0; b < recording.blocks.size(); ++b)
    {
        for (int l = 0; l < layerCount; ++l)
        {
            const auto& m = recording.blocks[b][(size_t) l];
            ASSERT_TRUE (m.present);
            EXPECT_EQ (m.leader, l == bodyLayer) << layerNames[l] << " at block " << b;
            changedBlocks[(size_t) l] += m.untouched ? 0 : 1;
            deepest[(size_t) l] = std::max (deepest[(size_t) l], m.maxCutDb);
        }
        ASSERT_TRUE (recording.blocks[b][bodyLayer].untouched) << "the Leader's output differs from its input at block " << b;
    }

    for (int l = 0; l < layerCount; ++l)
        std::printf ("[  leader  ] %-6s%s blocks changed %4d of %zu, deepest cut %.2f dB\n", layerNames[l],
                     l == bodyLayer ? " (Leader)" : "         ", changedBlocks[(size_t) l], recording.blocks.size(),
                     deepest[(size_t) l]);
    std::fflush (stdout);

    EXPECT_EQ (deepest[bodyLayer], 0.0f);
    // The layers that share the low end with the Leader give way to it.
    for (const int l : { tailLayer, bassLayer })
    {
        EXPECT_GT (deepest[(size_t) l], 1.0f) << layerNames[l];
        EXPECT_GT (changedBlocks[(size_t) l], (int) recording.blocks.size() / 2) << layerNames[l];
    }
}

TEST_F (GroupSeparation, ComplementAtZeroReturnsEveryOutputToItsInputBitForBit)
{
    // Gain Match on: its gain has to come back to exactly 1 as well, not just near it.
    ASSERT_NO_FATAL_FAILURE (startGroup ({ 1.0f, 0.0f, true }));
    const auto cutting = render (4.0);

    // Over the last two seconds the group was at work: outputs differed and cuts were deep.
    int layersAtWork = 0;
    for (int l = 0; l < layerCount; ++l)
    {
        int changed = 0;
        float deepest = 0.0f;
        for (size_t b = cutting.blocks.size() - 2 * blocksPerSecond; b < cutting.blocks.size(); ++b)
        {
            changed += cutting.blocks[b][(size_t) l].untouched ? 0 : 1;
            deepest = std::max (deepest, cutting.blocks[b][(size_t) l].maxCutDb);
        }
        layersAtWork += changed > blocksPerSecond && deepest > 1.0f ? 1 : 0;
    }
    ASSERT_GE (layersAtWork, 2) << "nothing to release: the group was not cutting";

    ASSERT_NO_FATAL_FAILURE (setOnAll ("Complement", 0.0f));
    const auto released = render (4.0);

    // Cuts release with a 120 ms time constant and the gain returns with 50 ms: after two
    // seconds there is nothing left of either, and every block must be the input, bit for bit.
    const size_t settled = (size_t) 2 * blocksPerSecond;
    for (int l = 0; l < layerCount; ++l)
    {
        size_t exactFrom = 0;
        for (size_t b = 0; b < released.blocks.size(); ++b)
            if (! released.blocks[b][(size_t) l].untouched)
                exactFrom = b + 1;
        std::printf ("[ release  ] %-6s output equals input from %5.0f ms after Complement went to 0\n", layerNames[l],
                     (double) exactFrom * blockSize / sampleRate * 1000.0);

        for (size_t b = settled; b < released.blocks.size(); ++b)
        {
            const auto& m = released.blocks[b][(size_t) l];
            ASSERT_TRUE (m.untouched) << layerNames[l] << " still differs from its input "
                                      << (double) b * blockSize / sampleRate << " s after Complement went to 0";
            // The readout keeps falling towards 0 long after; under 0.02 dB every band is switched out.
            ASSERT_LT (m.maxCutDb, 0.02f) << layerNames[l] << " at block " << b;
        }
    }
    std::fflush (stdout);

    // Transparent means every sample, also those below the smallest normal float, as a filter
    // upstream leaves them while it rings out into silence.
    juce::AudioBuffer<float> buffer (2, blockSize), input (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, std::numeric_limits<float>::denorm_min() * (float) ((i + 1) * (c == 0 ? 1 : -3)));
    ASSERT_EQ (std::fpclassify (input.getSample (1, blockSize - 1)), FP_SUBNORMAL);
    juce::MidiBuffer midi;
    for (int l = 0; l < layerCount; ++l)
    {
        buffer.makeCopyOf (input, true);
        plugins[(size_t) l]->processBlock (buffer, midi);
        int differing = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                differing += std::memcmp (buffer.getReadPointer (c) + i, input.getReadPointer (c) + i, sizeof (float)) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0) << layerNames[l] << ": subnormal samples did not pass unchanged, e.g. "
                                 << input.getSample (0, 100) << " came out as " << buffer.getSample (0, 100);
    }
}


