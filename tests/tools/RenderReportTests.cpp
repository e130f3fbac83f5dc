// The report, the pictures and the demo stack of tavrel-render, on small renders made up here:
// no plug-in is loaded. Each render is built so the right answer is known in advance: frame
// sequences whose shares, cuts and onset ages are chosen, and audio whose output is its input
// with a known gain in one band.

#include "render/DemoStack.h"
#include "render/Pictures.h"
#include "render/Report.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace tavrel::render;

// Used for the test tones, which are computed in double precision and rounded to float only when
// they are added to the buffers.
constexpr double twoPi = 6.283185307179586476925286766559;
// The age a frame carries when no onset has been heard. It is larger than any real age in these
// tests, so code that looks for a falling age must not mistake the step down from it for a new
// onset.
constexpr float noOnset = 65535.0f;

/** A fresh, empty folder for one test, removed again afterwards. */
struct ScratchFolder
{
    // A name of its own for every test, also when ctest runs several test processes at once.
    juce::File parent = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavrel-render-tests");
    // Members are initialised in the order they are declared, so parent must stay above folder.
    // The random part of the name keeps tests running at the same time out of each other's files.
    juce::File folder = parent.getChildFile ("run-" + juce::Uuid().toString());

    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder()
    {
        folder.deleteRecursively();
        parent.deleteFile(); // only goes once empty
    }

    // Names of everything in the folder, in a fixed order that takes case into account. The
    // visible entries are collected first and the hidden ones after them, so each appears once and
    // a hidden temporary file left behind would show up too.
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            result.add (f.getFileName());
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            if (f.isHidden())
                result.add (f.getFileName());
        result.sort (false);
        return result;
    }
};

//==============================================================================
// Frame sequences.

struct Shares
{
    // The parts of a layer's sound given to the three roles. The values used in these tests add up
    // to 1.
    float attack, body, tail;
};

LayerFrame frameAt (int block, double blockSeconds)
{
    LayerFrame f;
    // A frame is stamped with the end of its block, not its start: with 512 samples at 48 kHz,
    // block 0 carries 10.67 ms. The times expected for cuts and onsets rest on this.
    f.timeSeconds = (block + 1) * blockSeconds;
    return f;
}

/** A layer whose frames come from `make`, with silent audio as long as the frames. */
LayerResult layerOf (const juce::String& name, int blocks, int blockSize, double blockSeconds,
                     const std::function<void (int, LayerFrame&)>& make)
{
    // The audio is one silent channel of blocks * blockSize samples, and the output is a copy of
    // it, so tests about frames have buffers of a matching length. Tests about band effects put
    // their own audio in afterwards.
    LayerResult layer;
    layer.settings.name = name;
    layer.settings.file = juce::File ("/tmp/" + name + ".wav");
    layer.input.setSize (1, blocks * blockSize);
    layer.input.clear();
    layer.output.makeCopyOf (layer.input);
    for (int b = 0; b < blocks; ++b)
    {
        // The time is set before make runs, so make fills in just what its test is about, and the
        // other fields keep the defaults of LayerFrame.
        auto f = frameAt (b, blockSeconds);
        make (b, f);
        layer.frames.push_back (f);
    }
    return layer;
}

// Marks the frame as analysed, so a caller that wants stale shares must clear hasAnalysis after
// this call, not before. The strength is the same fixed 0.25 everywhere, which is the mean the
// JSON test expects.
void setShares (LayerFrame& f, Shares s, float confidence = 0.5f)
{
    f.hasAnalysis = true;
    f.attackShare = s.attack;
    f.bodyShare = s.body;
    f.tailShare = s.tail;
    f.confidence = confidence;
    f.strength = 0.25f;
}

//==============================================================================
TEST (RenderReport, SharesAndDominantRoleFollowTheFrames)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double blockSeconds = blockSize / sampleRate;
    // The warm-up of 0.5 s covers the blocks ending at or before it: 46 blocks of 10.67 ms.
    constexpr int warmUpBlocks = 46;
    // With 100 counted blocks, the expected shares can be read straight from the block pattern: 25
    // blocks of Attack are a share of 0.25.
    constexpr int counted = 100;
    constexpr int blocks = warmUpBlocks + counted;

    // Each has one clear winner and no ties, so the role of a block is never in doubt.
    const Shares attack { 0.7f, 0.2f, 0.1f }, body { 0.1f, 0.8f, 0.1f }, tail { 0.05f, 0.15f, 0.8f };

    struct Case
    {
        const char* what;
        std::function<void (int, LayerFrame&)> frames; // block index from 0, counting starts at warmUpBlocks
        int dominant;
        // The share of analysed blocks each role wins, in the order Attack, Body, Tail. It differs
        // from meanShares, which averages the shares themselves: with one Attack block in four,
        // Attack wins 0.25 of the blocks but has a mean of 0.25 * 0.7 + 0.75 * 0.1 = 0.25.
        std::array<double, 3> roleShares;
        std::array<double, 3> meanShares;
        double analysedFraction;
        double meanConfidence;
    };

    const Case cases[] {
        { "always Body", [&] (int, LayerFrame& f) { setShares (f, body, 0.6f); }, bodyRole, { 0.0, 1.0, 0.0 }, { 0.1, 0.8, 0.1 }, 1.0, 0.6 },
        { "Attack only during the warm-up, then Tail",
          [&] (int b, LayerFrame& f) { setShares (f, b < warmUpBlocks ? attack : tail); }, tailRole, { 0.0, 0.0, 1.0 },
          { 0.05, 0.15, 0.8 }, 1.0, 0.5 },
        { "three blocks of Body, one of Attack",
          [&] (int b, LayerFrame& f) { setShares (f, (b - warmUpBlocks) % 4 == 3 ? attack : body); }, bodyRole,
          { 0.25, 0.75, 0.0 }, { 0.25 * 0.7 + 0.75 * 0.1, 0.25 * 0.2 + 0.75 * 0.8, 0.25 * 0.1 + 0.75 * 0.1 }, 1.0, 0.5 },
        { "a quarter Attack, the rest Tail, more Tail than Attack overall",
          [&] (int b, LayerFrame& f) { setShares (f, (b - warmUpBlocks) < 25 ? attack : tail); }, tailRole,
          { 0.25, 0.0, 0.75 }, { 0.25 * 0.7 + 0.75 * 0.05, 0.25 * 0.2 + 0.75 * 0.15, 0.25 * 0.1 + 0.75 * 0.8 }, 1.0, 0.5 },
        // Blocks without an analysis carry shares that must be ignored (the registry keeps the last
        // ones it had).
        { "analysed every other block; stale Tail shares in between",
          [&] (int b, LayerFrame& f)
          {
              // setShares turns hasAnalysis on, so the next line has to come after it to switch it
              // off for every other block. Of the 100 counted blocks 50 are analysed, giving a
              // fraction of 0.5, while the role shares are taken over those 50 alone and Attack
              // reaches 1.0.
              setShares (f, (b - warmUpBlocks) % 2 == 0 ? attack : tail, 0.8f);
              f.hasAnalysis = (b - warmUpBlocks) % 2 == 0;
          },
          attackRole, { 1.0, 0.0, 0.0 }, { 0.7, 0.2, 0.1 }, 0.5, 0.8 },
        { "never analysed", [&] (int, LayerFrame& f) { f.tailShare = 1.0f; }, noRole, { 0.0, 0.0, 0.0 }, { 0.0, 0.0, 0.0 }, 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RenderResult r;
        r.sampleRate = sampleRate;
        r.blockSize = blockSize;
        r.layers.push_back (layerOf ("layer", blocks, blockSize, blockSeconds, c.frames));

        const auto report = analyse (r);
        ASSERT_EQ (report.layers.size(), 1u);
        // The render lasts 146 blocks, about 1.56 s. Half of that is more than half a second, so
        // the warm-up has its full length here.
        EXPECT_NEAR (report.warmUpSeconds, 0.5, 1.0e-12);
        const auto& l = report.layers[0];

        // Counts the blocks after the warm-up whether they were analysed or not, so it is 100 even
        // for the layer that never was.
        EXPECT_EQ (l.blocksCounted, counted);
        EXPECT_EQ (l.dominantRole, c.dominant) << roleName (l.dominantRole);
        EXPECT_NEAR (l.analysedFraction, c.analysedFraction, 1.0e-9);
        EXPECT_NEAR (l.meanConfidence, c.meanConfidence, 1.0e-6);
        for (size_t role = 0; role < 3; ++role)
        {
            EXPECT_NEAR (l.roleShares[role], c.roleShares[role], 1.0e-9) << roleName ((int) role);
            EXPECT_NEAR (l.meanShares[role], c.meanShares[role], 1.0e-6) << roleName ((int) role);
        }

        // Per block: the largest share of each analysed block, warm-up included; none elsewhere.
        ASSERT_EQ (l.dominantPerBlock.size(), (size_t) blocks);
        // The role per block is worked out again from the frames, so the check does not lean on
        // the report's own sums. It starts at block 0: the warm-up is left out of the totals but
        // not out of the role over time.
        for (int b = 0; b < blocks; ++b)
        {
            const auto& f = r.layers[0].frames[(size_t) b];
            int expected = noRole;
            if (f.hasAnalysis)
                expected = f.attackShare > f.bodyShare && f.attackShare > f.tailShare ? attackRole
                         : f.bodyShare > f.tailShare                                  ? bodyRole
                                                                                      : tailRole;
            ASSERT_EQ (l.dominantPerBlock[(size_t) b], expected) << "block " << b;
        }
    }
}

TEST (RenderReport, WarmUpNeverTakesMoreThanHalfOfAShortRender)
{
    // 0.4 s of blocks: the warm-up shrinks to 0.2 s, so the roles are still counted.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    constexpr double blockSeconds = 0.01;
    RenderResult r;
    r.sampleRate = sampleRate;
    r.blockSize = blockSize;
    // Body fills the first 20 blocks and Tail the last 20. With a warm-up of half the render, 0.2
    // s, exactly the Tail blocks are counted. A fixed warm-up of 0.5 s would outlast the 0.4 s
    // render and leave nothing to count.
    r.layers.push_back (layerOf ("short", 40, blockSize, blockSeconds, [] (int b, LayerFrame& f)
    {
        setShares (f, b < 20 ? Shares { 0.1f, 0.8f, 0.1f } : Shares { 0.1f, 0.1f, 0.8f });
    }));
    const auto report = analyse (r);
    EXPECT_NEAR (report.durationSeconds, 0.4, 1.0e-9);
    EXPECT_NEAR (report.warmUpSeconds, 0.2, 1.0e-9);
    EXPECT_EQ (report.layers[0].blocksCounted, 20);
    EXPECT_EQ (report.layers[0].dominantRole, tailRole);
}

TEST (RenderReport, LargestCutIsTheDeepestReadoutAndWhenItFirstCame)
{
    constexpr double blockSeconds = 512 / 48000.0;
    struct Case
    {
        const char* what;
        std::function<float (int)> cutAt;
        double largest;
        // The block where the greatest depth is first reached, or nothing for a layer that was
        // never cut. A depth of 0 therefore has no time, rather than the time of the first block.
        std::optional<int> atBlock;
    };
    // Each function gives the cut readout of a block as a positive number of decibels. The
    // infinity in the last case would beat any real depth if it were compared, so it has to be
    // left out before the search for the largest.
    const Case cases[] {
        { "never cut", [] (int) { return 0.0f; }, 0.0, std::nullopt },
        { "rises to 7.5 dB at block 80, then releases", [] (int b) { return b <= 80 ? 7.5f * (float) b / 80.0f : 7.5f * std::exp (-(float) (b - 80) / 20.0f); }, 7.5, 80 },
        { "the same depth again later keeps the first time", [] (int b) { return b == 30 || b == 120 ? 4.0f : 1.0f; }, 4.0, 30 },
        { "deepest during the warm-up still counts", [] (int b) { return b == 5 ? 6.0f : 2.0f; }, 6.0, 5 },
        { "a non-finite readout is ignored", [] (int b) { return b == 10 ? std::numeric_limits<float>::infinity() : (b == 50 ? 3.0f : 0.5f); }, 3.0, 50 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RenderResult r;
        r.layers.push_back (layerOf ("cut", 150, 512, blockSeconds, [&] (int b, LayerFrame& f) { f.maxCutDb = c.cutAt (b); }));
        const auto report = analyse (r);
        const auto& l = report.layers[0];
        EXPECT_NEAR (l.largestCutDb, c.largest, 1.0e-5);
        ASSERT_EQ (l.largestCutTime.has_value(), c.atBlock.has_value());
        if (c.atBlock.has_value())
        {
            // The time is the end of the block: the cut that peaks at block 80 is reported at 81 *
            // 512 / 48000 = 0.864 s.
            EXPECT_NEAR (*l.largestCutTime, (*c.atBlock + 1) * blockSeconds, 1.0e-9);
        }
    }
}

TEST (RenderReport, OnsetsAreFoundWhereThePublishedAgeDrops)
{
    constexpr double blockSeconds = 512 / 48000.0;
    constexpr int blocks = 200; // 2.13 s
    // A third of a millisecond, 16 samples at 48 kHz. Ages are rounded down to whole hops, so a
    // time worked out from an age can be late by up to one hop.
    constexpr double hopMs = 16.0 / 48.0;

    /** The age a detector that heard onsets at `times` publishes at the end of block b; ages
        count in whole hops, as the plug-in's do. */
    const auto ageFrom = [] (std::vector<double> times)
    {
        // The times are captured by value, because the returned function outlives the call. They
        // must be in ascending order, since the last onset not after the block's end sets the age.
        // An onset at 0.35 s shows up in block 32, which ends at 0.352 s, with an age of about 2
        // ms.
        return [times] (int b) -> float
        {
            const double end = (b + 1) * blockSeconds;
            float age = noOnset;
            for (const double t : times)
                if (t <= end)
                    age = (float) (std::floor ((end - t) * 1000.0 / hopMs) * hopMs);
            return age;
        };
    };

    struct Case
    {
        const char* what;
        std::function<float (int)> ageAt;
        std::vector<double> expected;
    };
    // Shared by the plain case and the one with gaps. The gap case also hides a beat at first: the
    // one at 0.5 s falls in block 46, where 46 % 10 = 6 blanks the readout. It has to be recovered
    // from block 47, which ends at 0.512 s with an age of about 12 ms.
    const auto beats = ageFrom ({ 0.0, 0.5, 1.0, 1.5, 2.0 });
    const Case cases[] {
        { "no onset ever", [] (int) { return noOnset; }, {} },
        { "a hit every 500 ms", beats, { 0.0, 0.5, 1.0, 1.5, 2.0 } },
        { "onsets 50 ms apart are two onsets", ageFrom ({ 0.3, 0.35 }), { 0.3, 0.35 } },
        { "an onset inside the very first block", ageFrom ({ 0.004, 0.9 }), { 0.004, 0.9 } },
        // Blocks without a readout publish "no onset"; the same onset seen again after the gap
        // is no new one.
        { "gaps without a readout between the beats",
          [beats] (int b) { return b % 10 >= 4 && b % 10 <= 6 ? noOnset : beats (b); }, { 0.0, 0.5, 1.0, 1.5, 2.0 } },
        { "the age saturates after the last onset", [] (int b) { return (float) std::min (65535.0, 60000.0 + 1000.0 * (b + 1) * blockSeconds); }, { 0.0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RenderResult r;
        r.layers.push_back (layerOf ("onsets", blocks, 512, blockSeconds, [&] (int b, LayerFrame& f) { f.onsetAgeMs = c.ageAt (b); }));
        const auto report = analyse (r);
        const auto& onsets = report.layers[0].onsets;
        // The number of onsets is settled first, as the loop below indexes both lists together.
        // The 1 ms allowed there is three hops, enough for ages rounded down to whole hops but far
        // less than a block, so the block's end alone would not pass as the onset.
        ASSERT_EQ (onsets.size(), c.expected.size());
        for (size_t i = 0; i < onsets.size(); ++i)
            EXPECT_NEAR (onsets[i], c.expected[i], 0.001) << "onset " << i;
    }
}

//==============================================================================
// Band effect.

struct Tone
{
    // An index into the cut bands. The tone is placed at that band's centre.
    int band;
    // Ignored when tones is given a gain over time, which then decides for each band and moment.
    double gain; // linear, applied to the output only
};

/** Input: a sine at the centre of each listed band; output: the same with each sine scaled.
    Both fade in and out over 100 ms: an abrupt start or end is a click heard in every band, and
    the silent bands would then not be silent. */
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> tones (const std::vector<Tone>& list, double sampleRate,
                                                                     double seconds, int channels,
                                                                     std::function<double (int band, double t)> gainOverTime = {})
{
    const int length = (int) std::lround (seconds * sampleRate);
    juce::AudioBuffer<float> in (channels, length), out (channels, length);
    in.clear();
    out.clear();
    for (const auto& tone : list)
    {
        const double hz = cutBandCentresHz[(size_t) tone.band];
        for (int i = 0; i < length; ++i)
        {
            const double t = (double) i / sampleRate;
            // Rises from 0 to 1 over the first 0.1 s and falls again over the last. The next line
            // bends it into a half cosine: at 0.05 s the edge is 0.5 and so is the fade. The fade
            // multiplies the input before the gain does, so the ratio of output to input stays the
            // same while the tones fade.
            const double edge = std::min (1.0, std::min (t, seconds - t) / 0.1);
            const double fade = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * std::max (0.0, edge));
            // Each band starts at its own phase, so the tones do not all rise together from the
            // first sample.
            const double x = 0.1 * fade * std::sin (twoPi * hz * t + 0.37 * tone.band);
            const double g = gainOverTime ? gainOverTime (tone.band, t) : tone.gain;
            for (int c = 0; c < channels; ++c)
            {
                // Added, not assigned, because the tones of all listed bands share one buffer.
                // This is why both buffers are cleared first.
                in.getWritePointer (c)[i] += (float) x;
                out.getWritePointer (c)[i] += (float) (g * x);
            }
        }
    }
    return { std::move (in), std::move (out) };
}

TEST (RenderReport, BandEffectReadsTheGainOfEachBandFromTheAudio)
{
    // An amplitude factor of about 0.501. Decibels of amplitude are divided by 20, those of energy
    // by 10.
    const double minus6 = std::pow (10.0, -6.0 / 20.0);
    struct Case
    {
        double sampleRate;
        int channels;
        std::vector<int> sounding; // bands with a tone; the others are silent
        int cut;                   // the band whose tone comes out 6 dB down
    };
    // The silent bands lie between and above sounding ones, so a tone that leaks into its
    // neighbours would be caught as a value where none may be.
    const std::vector<int> allButTwo { 0, 1, 2, 3, 4, 5, 7, 8, 9, 10 }; // 6 and 11 silent
    const Case cases[] {
        { 48000.0, 1, allButTwo, 0 },  // the lowest band, 26 Hz wide, next to the 61 Hz tone
        { 48000.0, 1, allButTwo, 1 },
        { 48000.0, 2, allButTwo, 5 },  // next to a silent band
        { 48000.0, 1, allButTwo, 10 },
        { 44100.0, 1, allButTwo, 3 },
        { 96000.0, 2, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 11 },
        { 22050.0, 1, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("rate " + std::to_string ((int) c.sampleRate) + ", band " + std::to_string (c.cut) + " cut, "
                      + std::to_string (c.channels) + " channel(s)");
        std::vector<Tone> list;
        // The cut band is the one tone whose output is scaled. The others come out as they went in
        // and must read about 0 dB, even next to the cut one.
        for (const int k : c.sounding)
            list.push_back ({ k, k == c.cut ? minus6 : 1.0 });
        const auto [in, out] = tones (list, c.sampleRate, 2.0, c.channels);

        const auto effect = measureBandEffect (in, out, c.sampleRate, 0.1);
        // Two seconds in windows of 0.1 s.
        EXPECT_EQ (effect.overTime.size(), 20u);

        // Used for the average and for each window alike, with the same limits: the cut band
        // within 0.5 dB of -6, the others within 0.3 dB of 0, and the silent ones without a value.
        const auto check = [&] (const BandValues& values, const std::string& where)
        {
            for (int k = 0; k < numCutBands; ++k)
            {
                SCOPED_TRACE (where + ", band " + std::to_string (k));
                const bool sounds = std::find (c.sounding.begin(), c.sounding.end(), k) != c.sounding.end();
                if (! sounds)
                {
                    // The text after the check is built only when the check fails, and then the
                    // optional does hold a value, so it can be printed.
                    EXPECT_FALSE (values[(size_t) k].has_value()) << "a silent band was measured as " << *values[(size_t) k];
                    continue;
                }
                ASSERT_TRUE (values[(size_t) k].has_value());
                if (k == c.cut)
                    EXPECT_NEAR (*values[(size_t) k], -6.0, 0.5);
                else
                    EXPECT_NEAR (*values[(size_t) k], 0.0, 0.3);
            }
        };
        // The windows at both ends lie in the fades and are checked as strictly as the rest. They
        // can be, because the input and the output fade alike and a gain is the ratio between
        // them.
        check (effect.average, "average");
        for (size_t w = 0; w < effect.overTime.size(); ++w)
            check (effect.overTime[w], "window " + std::to_string (w));
    }
}

TEST (RenderReport, BandEffectOverTimeFollowsAChangeAndTheAverageWeighsByEnergy)
{
    constexpr double sampleRate = 48000.0;
    const double minus6 = std::pow (10.0, -6.0 / 20.0);
    // Band 4 loses 6 dB from 2 s on; everything else passes.
    const auto [in, out] = tones ({ { 1, 1.0 }, { 4, 1.0 }, { 7, 1.0 } }, sampleRate, 4.0, 1,
                                  [&] (int band, double t) { return band == 4 && t >= 2.0 ? minus6 : 1.0; });
    // The gain changes at 2 s, in the middle of the 4 s, so the average covers equal stretches
    // before and after the change.
    const auto effect = measureBandEffect (in, out, sampleRate, 0.1);
    ASSERT_EQ (effect.overTime.size(), 40u);

    for (size_t w = 0; w < 40; ++w)
    {
        SCOPED_TRACE ("window " + std::to_string (w));
        // The centre of a window is start + 0.05. Windows 0 to 17 must still read 0 dB and windows
        // 22 to 39 the full -6 dB. Windows 18 to 21 see both sides of the change, so for band 4
        // they only need to have a value.
        const double start = 0.1 * (double) w;
        ASSERT_TRUE (effect.overTime[w][4].has_value());
        // The analysis frame reaches about 0.17 s either side of the window's centre.
        if (start + 0.05 < 1.8)
        {
            EXPECT_NEAR (*effect.overTime[w][4], 0.0, 0.3);
        }
        else if (start + 0.05 > 2.2)
        {
            EXPECT_NEAR (*effect.overTime[w][4], -6.0, 0.5);
        }
        // The bands on either side of the changing one pass untouched, so the step in band 4 must
        // not show up in them, not even in the windows around 2 s.
        EXPECT_NEAR (*effect.overTime[w][1], 0.0, 0.3);
        EXPECT_NEAR (*effect.overTime[w][7], 0.0, 0.3);
    }

    // Half the energy at full level and half 6 dB down: 10 log10 ((1 + 1/4) / 2) = -2.04 dB, not
    // the mean of the two dB values (-3).
    ASSERT_TRUE (effect.average[4].has_value());
    EXPECT_NEAR (*effect.average[4], 10.0 * std::log10 ((1.0 + minus6 * minus6) / 2.0), 0.3);
}

TEST (RenderReport, BandEffectIsEmptyWhereTheInputIsSilent)
{
    constexpr double sampleRate = 48000.0;
    struct Case
    {
        const char* what;
        std::function<float (int channel, int i)> input, output;
        // The channel counts may differ: a mono input can come back as stereo. With both output
        // channels equal to the input the effect must read 0 dB, so the second channel must not
        // count as twice the energy.
        int inChannels, outChannels;
        std::optional<double> expectedEverywhere;
    };
    const Case cases[] {
        { "digital silence in and out", [] (int, int) { return 0.0f; }, [] (int, int) { return 0.0f; }, 1, 1, std::nullopt },
        // What comes out where nothing went in (a filter ringing on) is no effect of the input.
        { "silent input, noise out", [] (int, int) { return 0.0f; },
          [] (int, int i) { return 0.01f * (float) std::sin (i * 0.7); }, 1, 2, std::nullopt },
        { "a mono input that came back as the same stereo", [] (int, int i) { return 0.2f * (float) std::sin (i * 0.9) + 0.2f * (float) std::sin (i * 0.011); },
          [] (int, int i) { return 0.2f * (float) std::sin (i * 0.9) + 0.2f * (float) std::sin (i * 0.011); }, 1, 2, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One second of audio, hence the ten windows expected below.
        const int length = (int) sampleRate;
        juce::AudioBuffer<float> in (c.inChannels, length), out (c.outChannels, length);
        for (int i = 0; i < length; ++i)
        {
            for (int ch = 0; ch < c.inChannels; ++ch)
                in.setSample (ch, i, c.input (ch, i));
            for (int ch = 0; ch < c.outChannels; ++ch)
                out.setSample (ch, i, c.output (ch, i));
        }
        const auto effect = measureBandEffect (in, out, sampleRate, 0.1);
        ASSERT_EQ (effect.overTime.size(), 10u);
        for (int k = 0; k < numCutBands; ++k)
        {
            // Bands without a value are passed over here. How many must have one is checked after
            // the loop, so that a meter returning nothing at all cannot pass.
            const auto& v = effect.average[(size_t) k];
            if (v.has_value())
            {
                EXPECT_NEAR (*v, 0.0, 0.01) << "band " << k; // only where the input sounds
            }
            for (const auto& w : effect.overTime)
            {
                if (w[(size_t) k].has_value())
                {
                    EXPECT_NEAR (*w[(size_t) k], 0.0, 0.01) << "band " << k;
                }
            }
        }
        // Decides which of the two outcomes is expected. The sounding input holds two sines, at
        // 0.9 and 0.011 radians per sample, which is about 6875 Hz and 84 Hz at 48 kHz, so at
        // least two bands must be measured. With a silent input the count must be 0, even when the
        // output is not silent.
        const bool inputSounds = in.getMagnitude (0, length) > 0.0f;
        int measured = 0;
        for (const auto& v : effect.average)
            measured += v.has_value() ? 1 : 0;
        if (inputSounds)
            EXPECT_GE (measured, 2) << "the two tones' bands were not measured";
        else
            EXPECT_EQ (measured, 0);
    }
}

//==============================================================================
// A small render with everything in it, for the table, the JSON and the pictures.

RenderResult exampleRender (int layerCount = 2, double cutDb = -6.0)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double blockSeconds = blockSize / sampleRate;
    // 188 blocks of 512 samples are 96,256 samples, or 2.005 s. The little over 2 s is what lets
    // the onset at 2.0 s fall inside the last block.
    constexpr int blocks = 188; // 2.0 s
    const double gain = std::pow (10.0, cutDb / 20.0);

    RenderResult r;
    r.sampleRate = sampleRate;
    r.blockSize = blockSize;
    // Groups are numbered here and written as letters in the report, where 3 appears as C.
    r.group = 3;
    for (int l = 0; l < layerCount; ++l)
    {
        const bool first = l == 0;
        auto layer = layerOf (first ? "body" : "tail " + juce::String (l), blocks, blockSize, blockSeconds, [&] (int b, LayerFrame& f)
        {
            setShares (f, first ? Shares { 0.1f, 0.8f, 0.1f } : Shares { 0.1f, 0.2f, 0.7f }, 0.7f);
            // Comes after setShares, which turns the flag on. The later layers have no analysis in
            // every third block, starting with block 0, so that gaps show up in the role over
            // time.
            f.hasAnalysis = first || b % 3 != 0;
            // The later layers' readout climbs steadily to 3 dB at block 100 and stays there, so
            // the time of the largest cut is the end of that block and not of the last one.
            f.maxCutDb = first ? 0.0f : 3.0f * std::min (1.0f, (float) b / 100.0f);
            // The age starts again from 0 every 500 ms, which gives five onsets: at 0, 0.5, 1.0,
            // 1.5 and 2.0 s. Block 46, for example, ends at 501.33 ms and carries an age of 1.33
            // ms.
            f.onsetAgeMs = (float) std::fmod ((b + 1) * blockSeconds * 1000.0, 500.0);
            // A peak that falls away evenly on both sides: at band 4 for the first layer and at
            // band 2 + l for the others, so that the layers' spectra differ.
            for (size_t k = 0; k < (size_t) numAnalysisBands; ++k)
                f.spectrum[k] = (float) std::exp (-std::abs ((double) k - (first ? 4.0 : 2.0 + l)) / 2.0);
        });
        layer.memberId = 100 + l;
        layer.isLeader = first;
        // The first layer passes untouched; the others lose cutDb in band 5 (563 Hz).
        auto [in, out] = tones ({ { 0, 1.0 }, { 1, 1.0 }, { 5, first ? 1.0 : gain }, { 9, 1.0 } }, sampleRate,
                                blocks * blockSeconds, 2);
        // Replaces the silent mono audio from layerOf. The length asked for, blocks *
        // blockSeconds, gives the same number of samples as the frames cover. Just bands 0, 1, 5
        // and 9 sound, so the other eight must be reported as silent.
        layer.input = std::move (in);
        layer.output = std::move (out);
        r.layers.push_back (std::move (layer));
    }
    return r;
}

TEST (RenderReport, TableShowsEveryLayerItsRoleAndItsBandEffects)
{
    const auto r = exampleRender();
    const auto report = analyse (r);
    std::ostringstream text;
    printTable (report, text);
    const auto table = text.str();
    SCOPED_TRACE (table);

    EXPECT_NE (table.find ("Group C"), std::string::npos);
    std::istringstream lines (table);
    std::string line;
    int roleRows = 0, bandRows = 0;
    while (std::getline (lines, line))
    {
        // Rows are found by how they start, and the leader's name has a star before it. Headings
        // and other lines match neither and are passed over.
        const bool body = line.rfind ("* body", 0) == 0, tail = line.rfind ("tail 1", 0) == 0;
        if (! body && ! tail)
            continue;
        // Each layer has a row in two tables. The row with its role is the one that names its
        // largest cut, in dB or as none; the row of band effects holds bare numbers and dashes.
        if (line.find ("dB") != std::string::npos || line.find ("none") != std::string::npos)
        {
            ++roleRows;
            EXPECT_NE (line.find (body ? "Body" : "Tail"), std::string::npos);
            // The share is taken over analysed blocks, so the second layer also reaches 100%
            // although a third of its blocks have no analysis.
            EXPECT_NE (line.find ("100%"), std::string::npos) << "the dominant role's share";
            if (tail)
            {
                EXPECT_NE (line.find ("3.00 dB"), std::string::npos) << "the largest cut";
            }
        }
        else
        {
            ++bandRows;
            // Twelve columns after the name's two words: measured bands as numbers, silent ones as "-".
            std::istringstream cells (line);
            std::vector<std::string> values;
            for (std::string cell; cells >> cell;)
                values.push_back (cell);
            // Both names are two words here, "* body" and "tail 1", so dropping two cells leaves
            // the band columns, and values[k] is band k.
            values.erase (values.begin(), values.begin() + std::min<size_t> (2, values.size()));
            ASSERT_EQ (values.size(), 12u) << line;
            EXPECT_EQ (values[3], "-");
            // Must be 0.00 and not -0.00, although the untouched band may measure a hair below
            // zero.
            EXPECT_EQ (values[0], "0.00");
            if (tail)
                EXPECT_NEAR (std::stod (values[5]), -6.0, 0.5);
            else
                EXPECT_EQ (values[5], "0.00");
        }
    }
    // Guards the loop itself: if the table's wording changed and no line matched, none of the
    // checks inside would have run.
    EXPECT_EQ (roleRows, 2);
    EXPECT_EQ (bandRows, 2);
}

TEST (RenderReport, JsonRoundTripsWithTheDocumentedFields)
{
    ScratchFolder scratch;
    const auto r = exampleRender();
    const auto report = analyse (r);
    const auto file = scratch.folder.getChildFile ("report.json");
    ASSERT_TRUE (writeJson (report, file));
    // Nothing but the report is left in the folder: the temporary file was renamed.
    EXPECT_EQ (scratch.names(), juce::StringArray ("report.json"));

    juce::var json;
    const auto parsed = juce::JSON::parse (file.loadFileAsString(), json);
    ASSERT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();

    EXPECT_EQ (json["format"].toString(), "tavrel-render-report");
    EXPECT_EQ ((int) json["version"], 1);
    EXPECT_EQ ((double) json["sampleRate"], 48000.0);
    EXPECT_EQ ((int) json["blockSize"], 512);
    EXPECT_EQ (json["group"].toString(), "C");
    ASSERT_EQ (json["bandCentresHz"].size(), numCutBands);
    // The band centres have to survive the round trip to within a few units in the last place. The
    // measured values further down are compared more loosely, since the report rounds them.
    for (int k = 0; k < numCutBands; ++k)
        EXPECT_DOUBLE_EQ ((double) json["bandCentresHz"][k], cutBandCentresHz[(size_t) k]);
    ASSERT_EQ (json["analysisBandCentresHz"].size(), numAnalysisBands);

    const auto* layers = json["layers"].getArray();
    ASSERT_NE (layers, nullptr);
    ASSERT_EQ (layers->size(), 2);
    for (int i = 0; i < 2; ++i)
    {
        const auto& l = report.layers[(size_t) i];
        // The JSON array must keep the order of report.layers, because both are read with the same
        // index here.
        const auto& j = layers->getReference (i);
        SCOPED_TRACE (l.name);
        EXPECT_EQ (j["name"].toString(), l.name);
        // The layers' settings hold full paths such as /tmp/body.wav, but the report must give the
        // bare file name.
        EXPECT_EQ (j["file"].toString(), l.name + ".wav");
        EXPECT_EQ ((int) j["memberId"], 100 + i);
        EXPECT_EQ ((bool) j["leader"], i == 0);
        EXPECT_EQ (j["dominantRole"].toString(), i == 0 ? "Body" : "Tail");
        // The first entry is written out as a pair because the type of the list is worked out from
        // it; the other two then convert to that type. The role numbers double as indexes into the
        // share arrays.
        for (const auto& [key, role] : { std::pair<const char*, int> { "attack", attackRole }, { "body", bodyRole }, { "tail", tailRole } })
        {
            EXPECT_NEAR ((double) j["roleShares"][key], l.roleShares[(size_t) role], 1.0e-4) << key;
            EXPECT_NEAR ((double) j["meanShares"][key], l.meanShares[(size_t) role], 1.0e-4) << key;
        }
        EXPECT_NEAR ((double) j["analysedFraction"], l.analysedFraction, 1.0e-4);
        EXPECT_NEAR ((double) j["meanConfidence"], 0.7, 1.0e-4);
        EXPECT_NEAR ((double) j["meanStrength"], 0.25, 1.0e-4);
        EXPECT_NEAR ((double) j["largestCutDb"], l.largestCutDb, 1.0e-3);
        if (i == 0)
            EXPECT_TRUE (j["largestCutTime"].isVoid()) << "a layer never cut has no time of its deepest cut";
        else
            EXPECT_NEAR ((double) j["largestCutTime"], *l.largestCutTime, 1.0e-4);

        ASSERT_EQ (j["bandEffectDb"].size(), numCutBands);
        for (int k = 0; k < numCutBands; ++k)
        {
            const auto& v = l.bandEffect.average[(size_t) k];
            // Checks both directions at once: a measured band must have a number, and a silent one
            // must be null rather than 0, which would mean that it passed unchanged.
            ASSERT_EQ (! j["bandEffectDb"][k].isVoid(), v.has_value()) << "band " << k;
            if (v.has_value())
            {
                EXPECT_NEAR ((double) j["bandEffectDb"][k], *v, 1.0e-3);
            }
        }
        EXPECT_TRUE (j["bandEffectDb"][3].isVoid()) << "a silent band is null";
        // The lines above compare the file with the report it came from. This one compares it with
        // the gain put into the audio, so an error made before writing would show as well.
        EXPECT_NEAR ((double) j["bandEffectDb"][5], i == 0 ? 0.0 : -6.0, i == 0 ? 0.3 : 0.5);

        const auto& overTime = j["bandEffectOverTime"];
        EXPECT_DOUBLE_EQ ((double) overTime["windowSeconds"], 0.1);
        ASSERT_EQ (overTime["values"].size(), (int) l.bandEffect.overTime.size());
        // 2.005 s are twenty full windows and a short rest, and the rest gets a window of its own.
        EXPECT_EQ (overTime["values"].size(), 21); // 2.005 s in 100 ms windows
        for (int w = 0; w < overTime["values"].size(); ++w)
            ASSERT_EQ (overTime["values"][w].size(), numCutBands);

        const auto& roles = j["roleOverTime"];
        EXPECT_DOUBLE_EQ ((double) roles["blockSeconds"], 512.0 / 48000.0);
        // One letter for each block, warm-up included, so that a reader can find the time of an
        // entry from its index and blockSeconds.
        ASSERT_EQ (roles["dominant"].size(), (int) r.layers[(size_t) i].frames.size());
        for (int b = 0; b < roles["dominant"].size(); ++b)
            ASSERT_EQ (roles["dominant"][b].toString(), juce::String::charToString (roleLetter (l.dominantPerBlock[(size_t) b])))
                << "block " << b;
        if (i == 1)
        {
            EXPECT_EQ (roles["dominant"][0].toString(), "-") << "block 0 of the second layer has no analysis";
        }

        ASSERT_EQ (j["meanSpectrum"].size(), numAnalysisBands);
        // The fifth onset lies in the last block, which runs from 1.995 to 2.005 s, so a search
        // that stopped one block early would find four.
        ASSERT_EQ (j["onsets"].size(), 5); // 0, 0.5, 1.0, 1.5, 2.0 s
        for (int o = 0; o < 5; ++o)
            EXPECT_NEAR ((double) j["onsets"][o], 0.5 * o, 0.002);
    }
}

TEST (RenderReport, JsonWritesWholeOrNotAtAll)
{
    ScratchFolder scratch;
    const auto report = analyse (exampleRender());

    // Into a folder that does not exist: refused, and nothing appears.
    const auto missing = scratch.folder.getChildFile ("missing").getChildFile ("report.json");
    // writeJson does not make the missing folder. drawPictures, in contrast, creates the folder it
    // is given.
    EXPECT_FALSE (writeJson (report, missing));
    EXPECT_FALSE (missing.exists());
    EXPECT_TRUE (scratch.names().isEmpty());

    // Over an existing file: replaced entirely by the new report.
    const auto file = scratch.folder.getChildFile ("report.json");
    // 400,000 characters of old text. Were the new report written over its start, the rest of the
    // old text would follow the JSON and the parse below would fail.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old ", 100000)));
    ASSERT_TRUE (writeJson (report, file));
    juce::var json;
    ASSERT_TRUE (juce::JSON::parse (file.loadFileAsString(), json).wasOk());
    EXPECT_EQ (json["layers"].size(), 2);
    EXPECT_EQ (scratch.names(), juce::StringArray ("report.json"));

    // Onto a folder's name: refused, the folder left alone.
    const auto folderInTheWay = scratch.folder.getChildFile ("taken");
    ASSERT_TRUE (folderInTheWay.createDirectory().wasOk());
    EXPECT_FALSE (writeJson (report, folderInTheWay));
    // The refusal must not cost the folder its place, and the names checked next show that no
    // temporary file stays behind from the failed attempt.
    EXPECT_TRUE (folderInTheWay.isDirectory());
    EXPECT_EQ (scratch.names(), juce::StringArray ({ "report.json", "taken" }));
}

//==============================================================================
class RenderPictures : public ::testing::Test
{
protected:
    // JUCE's drawing needs its GUI side initialised. That is done once for all tests of this
    // fixture, and reset shuts it down before the program's static objects are destroyed, rather
    // than among them.
    static void SetUpTestSuite() { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { gui.reset(); }

    /** Pixels inside the plots (clear of titles, legends and the colour scale) near `colour`. */
    static int pixelsNear (const juce::Image& image, juce::Colour colour)
    {
        // Counts pixels whose red, green and blue differences add up to 12 or less, so a slight
        // change from rounding or blending still counts. A picture 600 pixels high offers 460 rows
        // of 750 columns, 345,000 pixels, which gives the limits in the tests below their scale.
        int count = 0;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 80; y < image.getHeight() - 60; ++y)
            for (int x = 200; x < 950; ++x)
            {
                const auto p = pixels.getPixelColour (x, y);
                const int d = std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                            + std::abs (p.getBlue() - colour.getBlue());
                count += d <= 12 ? 1 : 0;
            }
        return count;
    }

    static inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

TEST_F (RenderPictures, AreValidPngsOfTheExpectedSize)
{
    // One and four layers need 240 and 570 pixels and get the minimum height of 600. Nine layers
    // need 130 + 110 * 9 = 1120, so the picture has to grow.
    for (const int layers : { 1, 4, 9 })
    {
        SCOPED_TRACE (std::to_string (layers) + " layer(s)");
        ScratchFolder scratch;
        const auto r = exampleRender (layers);
        const auto report = analyse (r);
        const auto folder = scratch.folder.getChildFile ("pictures"); // created by drawPictures
        const auto files = drawPictures (r, report, folder);
        ASSERT_EQ (files.size(), 3u);

        struct Expected
        {
            const char* name;
            int height;
        };
        const Expected expected[] { { "roles.png", pictureHeight (layers) }, { "spectra.png", 600 }, { "cuts.png", pictureHeight (layers) } };
        for (const auto& e : expected)
        {
            SCOPED_TRACE (e.name);
            const auto file = folder.getChildFile (e.name);
            // The returned list must contain each file, in whatever order.
            EXPECT_NE (std::find (files.begin(), files.end(), file), files.end());
            juce::FileInputStream stream (file);
            ASSERT_TRUE (stream.openedOk());
            // This checks the format from the file's content, not from its name. The image is then
            // loaded through the file, with a new stream, since this one has already been read
            // from.
            EXPECT_TRUE (juce::PNGImageFormat().canUnderstand (stream)) << "not a PNG";
            const auto image = juce::ImageFileFormat::loadFrom (file);
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), pictureWidth);
            EXPECT_EQ (image.getHeight(), e.height);

            // Something was drawn: many colours, not a blank or a flat fill.
            std::set<juce::uint32> colours;
            // Looking at every third pixel in both directions is enough for a rough count of
            // colours and keeps the largest picture quick to check.
            for (int y = 0; y < image.getHeight(); y += 3)
                for (int x = 0; x < image.getWidth(); x += 3)
                    colours.insert (image.getPixelAt (x, y).getARGB());
            EXPECT_GT (colours.size(), 30u);
        }
        EXPECT_EQ (pictureHeight (layers), std::max (600, 130 + 110 * layers));
        // Only the three pictures: no temporaries left behind.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 3);
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 3);
    }
}

TEST_F (RenderPictures, HeatMapShowsACutWhereItWasMeasuredAndNowhereElse)
{
    struct Case
    {
        double cutDb;
        bool expectCutColour;
    };
    for (const auto& c : { Case { -6.0, true }, Case { 0.0, false } })
    {
        SCOPED_TRACE ("cut " + std::to_string (c.cutDb) + " dB");
        const auto r = exampleRender (2, c.cutDb);
        // drawCuts gets just the report, so the colours come from the band effects measured in the
        // audio and not from the cut readouts in the frames.
        const auto image = drawCuts (analyse (r));
        const int cutPixels = pixelsNear (image, effectColour (-6.0));
        const int untouchedPixels = pixelsNear (image, effectColour (0.0));
        if (c.expectCutColour)
            EXPECT_GT (cutPixels, 1000) << "band 5 of the second layer is 6 dB down for the whole render";
        else
            EXPECT_EQ (cutPixels, 0);
        EXPECT_GT (untouchedPixels, 10000) << "the bands that passed as they were";
    }
    // The scale runs from boost through neutral to deep cut, each step clearly apart.
    EXPECT_NE (effectColour (-6.0), effectColour (0.0));
    EXPECT_NE (effectColour (-3.0), effectColour (-9.0));
    EXPECT_NE (effectColour (3.0), effectColour (0.0));
    // A band that was not measured needs a colour of its own, or silence would look like a band
    // that passed unchanged.
    EXPECT_NE (effectColour (std::nullopt), effectColour (0.0));
}

TEST_F (RenderPictures, RolesShowTheSharesOfEachLayer)
{
    const auto r = exampleRender (2);
    const auto image = drawRoles (r, analyse (r));
    // Body 0.8 on the first layer and Tail 0.7 on the second: both colours fill large areas, and
    // Attack (0.1 everywhere) a thin strip.
    const int body = pixelsNear (image, roleColour (bodyRole));
    const int tail = pixelsNear (image, roleColour (tailRole));
    const int attack = pixelsNear (image, roleColour (attackRole));
    EXPECT_GT (body, 50000);
    EXPECT_GT (tail, 50000);
    EXPECT_GT (attack, 3000);
    // By the shares, Attack has 0.1 + 0.1 over the two layers and Body 0.8 + 0.2, a fifth. Asking
    // for less than a third leaves room for grid lines and blended edges.
    EXPECT_LT (attack, body / 3);
}

//==============================================================================
struct ReadWav
{
    // Stays null when the file is not a readable WAV, and then the audio is empty. Callers check
    // the reader before they look at the samples.
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> audio;
};

ReadWav readWav (const juce::File& file)
{
    ReadWav r;
    juce::WavAudioFormat wav;
    // The reader takes over the stream and deletes it. The true asks for the same when no reader
    // can be made, so the stream does not leak for a bad file.
    r.reader.reset (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (r.reader != nullptr)
    {
        r.audio.setSize ((int) r.reader->numChannels, (int) r.reader->lengthInSamples);
        r.reader->read (&r.audio, 0, (int) r.reader->lengthInSamples, 0, true, true);
    }
    return r;
}

TEST (DemoStack, WritesFourReadableLayersAndAStackFile)
{
    // The layers are synthesised anew for each rate rather than converted, so the length has to
    // follow: 4 s are 176,400 samples at 44.1 kHz and 384,000 at 96 kHz.
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        ScratchFolder scratch;
        const auto folder = scratch.folder.getChildFile ("demo");
        juce::String error;
        ASSERT_TRUE (writeDemoStack (folder, sampleRate, error)) << error;

        // Exactly the five files, none hidden, no temporaries.
        auto names = folder.findChildFiles (juce::File::findFilesAndDirectories, false);
        juce::StringArray found;
        for (const auto& f : names)
            found.add (f.getFileName());
        found.sort (false);
        EXPECT_EQ (found, juce::StringArray ({ "bass.wav", "body.wav", "click.wav", "demo.json", "tail.wav" }));

        for (int l = 0; l < numDemoLayers; ++l)
        {
            SCOPED_TRACE (demoLayerNames[(size_t) l]);
            const auto wav = readWav (folder.getChildFile (juce::String (demoLayerNames[(size_t) l]) + ".wav"));
            ASSERT_NE (wav.reader, nullptr) << "not a readable WAV";
            EXPECT_EQ (wav.reader->sampleRate, sampleRate);
            EXPECT_EQ (wav.reader->bitsPerSample, 24u);
            EXPECT_EQ (wav.reader->numChannels, 1u);
            EXPECT_EQ (wav.reader->lengthInSamples, (juce::int64) std::lround (4.0 * sampleRate));
            EXPECT_FALSE (wav.reader->usesFloatingPointData);

            // The file holds the synthesised layer to 24-bit precision.
            const auto expected = synthesiseDemoLayer (l, sampleRate);
            float worst = 0.0f;
            for (int i = 0; i < expected.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (wav.audio.getSample (0, i) - expected.getSample (0, i)));
            // 8388608 is 2 to the power of 23, so this is two steps of a 24-bit sample. Rounding
            // to 24 bits stays well within it, while a 16-bit file, with steps 256 times as large,
            // would not.
            EXPECT_LT (worst, 2.0f / 8388608.0f);
            // The comparison above would pass if both sides were silent, so the level is checked
            // too. Staying below 1 means that nothing was clipped on the way into the file.
            EXPECT_GT (wav.audio.getMagnitude (0, 0, wav.audio.getNumSamples()), 0.01f);
            EXPECT_LT (wav.audio.getMagnitude (0, 0, wav.audio.getNumSamples()), 1.0f);
        }

        juce::var stack;
        const auto parsed = juce::JSON::parse (folder.getChildFile ("demo.json").loadFileAsString(), stack);
        ASSERT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
        EXPECT_EQ (stack["group"].toString(), "A");
        EXPECT_EQ ((int) stack["blockSize"], 512);
        ASSERT_EQ (stack["layers"].size(), numDemoLayers);
        for (int l = 0; l < numDemoLayers; ++l)
        {
            const auto& layer = stack["layers"][l];
            const juce::String name (demoLayerNames[(size_t) l]);
            EXPECT_EQ (layer["name"].toString(), name);
            EXPECT_EQ (layer["file"].toString(), name + ".wav") << "relative to the stack file";
            // Follows the name in the stack file from the stack file's own folder, so the demo can
            // be moved as a whole.
            EXPECT_TRUE (folder.getChildFile (layer["file"].toString()).existsAsFile());
            EXPECT_EQ ((double) layer["complement"], 1.0);
            EXPECT_EQ ((double) layer["preserve"], 0.0);
            // Only the presence of gainMatch is required here, not its value.
            EXPECT_TRUE (layer.hasProperty ("gainMatch"));
        }
    }
}

TEST (DemoStack, SameRateGivesTheSameBytes)
{
    ScratchFolder scratch;
    const auto first = scratch.folder.getChildFile ("first"), second = scratch.folder.getChildFile ("second");
    juce::String error;
    ASSERT_TRUE (writeDemoStack (first, 48000.0, error)) << error;
    ASSERT_TRUE (writeDemoStack (second, 48000.0, error)) << error;
    for (const char* name : { "click.wav", "body.wav", "tail.wav", "bass.wav", "demo.json" })
    {
        juce::MemoryBlock a, b;
        ASSERT_TRUE (first.getChildFile (name).loadFileAsData (a));
        ASSERT_TRUE (second.getChildFile (name).loadFileAsData (b));
        // Two empty files would also be equal, so the size is checked before the bytes.
        EXPECT_GT (a.getSize(), 0u) << name;
        EXPECT_TRUE (a == b) << name << " differs between two runs";
    }

    // Writing again over an existing demo replaces it with the same bytes.
    juce::MemoryBlock before;
    first.getChildFile ("click.wav").loadFileAsData (before);
    // Nothing that changes from run to run, such as a time or a random seed, may go into the
    // files, or this second write would differ from the first.
    ASSERT_TRUE (writeDemoStack (first, 48000.0, error)) << error;
    juce::MemoryBlock after;
    first.getChildFile ("click.wav").loadFileAsData (after);
    EXPECT_TRUE (before == after);
}

TEST (DemoStack, RefusesWhatItCannotWrite)
{
    ScratchFolder scratch;
    const auto file = scratch.folder.getChildFile ("a-file");
    ASSERT_TRUE (file.replaceWithText ("x"));
    struct Case
    {
        const char* what;
        juce::File folder;
        double sampleRate;
    };
    // The first two fail because of the place and the last two because of the rate, although their
    // folders could be made.
    const Case cases[] {
        { "a file where the folder should be", file, 48000.0 },
        { "a folder below a file", file.getChildFile ("demo"), 48000.0 },
        { "no sample rate", scratch.folder.getChildFile ("zero"), 0.0 },
        { "a sample rate no WAV player takes", scratch.folder.getChildFile ("huge"), 1.0e7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        EXPECT_FALSE (writeDemoStack (c.folder, c.sampleRate, error));
        // The caller has nothing else to tell the user why it failed, so a refusal without a text
        // counts as an error here.
        EXPECT_TRUE (error.isNotEmpty());
    }
    // Neither "zero" nor "huge" may exist, so a bad sample rate must not leave even an empty
    // folder.
    EXPECT_EQ (scratch.names(), juce::StringArray ("a-file")) << "a refused demo left something behind";
}

/** RMS of [from, to) seconds of a layer. */
double rmsOf (const juce::AudioBuffer<float>& audio, double sampleRate, double from, double to)
{
    // Both ends are rounded to samples on their own, so neighbouring windows share a border and
    // neither overlap nor leave a gap.
    const int a = (int) std::lround (from * sampleRate), b = (int) std::lround (to * sampleRate);
    return audio.getRMSLevel (0, a, b - a);
}

// The floor of 1e-12, or -240 dB, keeps exact silence from becoming minus infinity, which would
// spoil the differences taken below.
double db (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-12)); }

TEST (DemoStack, LayersHaveTheShapesTheAnalysisReads)
{
    constexpr double sampleRate = 48000.0;
    const auto click = synthesiseDemoLayer (demoClick, sampleRate);
    const auto body = synthesiseDemoLayer (demoBody, sampleRate);
    const auto tail = synthesiseDemoLayer (demoTail, sampleRate);
    const auto bass = synthesiseDemoLayer (demoBass, sampleRate);
    for (const auto* layer : { &click, &body, &tail, &bass })
        ASSERT_EQ (layer->getNumSamples(), demoLengthSamples (sampleRate));

    // Eight beats half a second apart fill the 4 s. The last starts at 3.5 s, and the longest
    // stretch read after a beat ends 0.496 s later, still inside the layer.
    for (int beat = 0; beat < 8; ++beat)
    {
        SCOPED_TRACE ("beat " + std::to_string (beat));
        const double t = 0.5 * beat;

        // The click: a short burst peaking near -6 dBFS as a sampled click does, then exact
        // silence until the next hit.
        const double burst = rmsOf (click, sampleRate, t, t + 0.003);
        EXPECT_GT (burst, 0.03);
        // 240 samples are 5 ms. A peak of 0.5 is -6 dBFS, and the limits of 0.3 and 0.7 allow
        // about -10.5 to -3 dBFS.
        const float peak = click.getMagnitude (0, (int) std::lround (t * sampleRate), 240);
        EXPECT_GT (peak, 0.3f);
        EXPECT_LT (peak, 0.7f);
        // Starts 6 ms after the hit and ends 4 ms before the next one. The comparison with exactly
        // 0 is meant: a decay that merely gets very quiet would fail.
        EXPECT_EQ (click.getMagnitude (0, (int) std::lround ((t + 0.006) * sampleRate), (int) std::lround (0.49 * sampleRate)), 0.0f);

        // The tail: silent at the hit, booming 25 ms later, more than 12 dB down within 80 ms,
        // still ringing at 300 ms.
        EXPECT_EQ (tail.getMagnitude (0, (int) std::lround (t * sampleRate), (int) std::lround (0.024 * sampleRate)), 0.0f);
        const double boom = rmsOf (tail, sampleRate, t + 0.025, t + 0.045);
        // Compares two windows of 20 ms that lie 80 ms apart, the first at the height of the boom.
        EXPECT_LT (db (rmsOf (tail, sampleRate, t + 0.105, t + 0.125)), db (boom) - 12.0);
        EXPECT_GT (rmsOf (tail, sampleRate, t + 0.3, t + 0.32), 0.0);
    }

    // Body and bass: steady after their fade-in, within 0.5 dB from one 100 ms window to the next.
    for (const auto* layer : { &body, &bass })
    {
        // Each later window is held against this first one and not against its neighbour, so a
        // slow drift cannot add up unnoticed. It starts at 0.1 s, after the fade-in.
        const double reference = rmsOf (*layer, sampleRate, 0.1, 0.2);
        for (double t = 0.1; t < 3.8; t += 0.1)
            EXPECT_NEAR (db (rmsOf (*layer, sampleRate, t, t + 0.1)), db (reference), 0.5) << "at " << t << " s";
    }

    // Where the energy sits, by the report's own band meter (a band it measures is within 60 dB
    // of the layer's loudest): the click only above the low end where the others compete, its
    // loudest part in the top bands; the body in the 61 and 563 Hz bands; tail and bass in the
    // two lowest, with nothing in the click's top bands. Measured as the effect of removing the layer: every band where it sounds then
    // reads the floor, every other band is empty.
    const auto sounding = [&] (const juce::AudioBuffer<float>& layer)
    {
        // With silence as the output, each band where the layer sounds gets a value and the others
        // stay empty, so having a value is what matters here, not how large it is.
        juce::AudioBuffer<float> silence (1, layer.getNumSamples());
        silence.clear();
        const auto effect = measureBandEffect (layer, silence, sampleRate, 0.1).average;
        std::set<int> bands;
        for (int k = 0; k < numCutBands; ++k)
            if (effect[(size_t) k].has_value())
                bands.insert (k);
        return bands;
    };
    // The set is sorted, so its first element is the lowest band that sounds and its last the
    // highest. The checks below use this to put a lower limit on the click and an upper one on
    // tail and bass.
    const auto clickBands = sounding (click);
    EXPECT_GE (*clickBands.begin(), 5) << "the click reaches into the low bands";
    EXPECT_TRUE (clickBands.count (8) && clickBands.count (9) && clickBands.count (10) && clickBands.count (11));
    const auto bodyBands = sounding (body);
    EXPECT_TRUE (bodyBands.count (1) && bodyBands.count (5));
    for (const auto& [name, layer] : { std::pair<const char*, const juce::AudioBuffer<float>*> { "tail", &tail }, { "bass", &bass } })
    {
        const auto bands = sounding (*layer);
        EXPECT_TRUE (bands.count (0) && bands.count (1)) << name;
        EXPECT_LT (*bands.rbegin(), 8) << name << " reaches into the click's bands, up to band " << *bands.rbegin();
    }
}

} // namespace

TEST (RenderReport, AnEffectThatRoundsToNothingIsWrittenAsZeroWhateverItsSign)
{
    // The C runtimes of Linux and Windows differ in the last bits of cos, sin and log10: a band
    // that the plug-in left alone may measure -1e-17 dB on one and +1e-17 dB on the other, and
    // the reports of the two systems must read the same, 0.
    auto report = analyse (exampleRender());
    ASSERT_FALSE (report.layers.empty());
    auto& effect = report.layers[0].bandEffect;
    // Set by hand, because real audio would not give these values reliably on each system. Band 2
    // is silent in this stack and had no value before. Its -0.0004 is a small but real number that
    // must also round to a plain 0.
    effect.average[0] = -1.0e-17;
    effect.average[1] = 1.0e-17;
    effect.average[2] = -0.0004;
    const auto json = toJson (report);
    const auto text = juce::JSON::toString (json);
    // A negative zero prints as -0 or -0.0, with no digit after it.
    for (int at = text.indexOf ("-0"); at >= 0; at = text.indexOf (at + 1, "-0"))
    {
        auto rest = text.substring (at + 2);
        if (rest.startsWith ("."))
            rest = rest.substring (1).trimCharactersAtStart ("0");
        EXPECT_FALSE (rest.isEmpty() || ! juce::CharacterFunctions::isDigit (rest[0])) << "a negative zero at " << at << ": " << text.substring (at - 40, at + 10);
    }
    const auto* bands = json["layers"][0]["bandEffectDb"].getArray();
    ASSERT_NE (bands, nullptr);
    // Zero and negative zero compare as equal, so an ordinary comparison with 0 would let the
    // wrong one through. The sign bit tells them apart.
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE (std::signbit ((double) (*bands)[k])) << k;
}
