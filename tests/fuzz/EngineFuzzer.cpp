// Drives one LayerEngine with arbitrary audio, parameters, peer descriptors and group states in
// arbitrary block sizes, as a host and a group of peers could, and checks what it promises:
// - nothing non-finite leaves it: no output sample, no readout;
// - no output sample exceeds what the gain limits allow for its input (see outputBound below);
// - every readout stays in its range;
// - nothing crashes, and no sanitizer reports.
//
// An input is a configuration byte, then operations of one opcode byte and their payload:
//   process a block (length, then a signal: raw bytes taken as floats, so NaN, infinities and
//   denormals come freely, or one of full-scale square, DC, denormal, sine, noise, impulse,
//   silence), new parameters, new peers (raw descriptors, NaN and all), the group flags,
//   reset, reanalysis, prepare again.
//
//   tavrel_engine_fuzzer --write-seeds DIR    writes the seed corpus (made by this code) and exits
//   tavrel_engine_fuzzer [libFuzzer flags] CORPUS...

#include "SeedWriting.h"
#include "engine/LayerEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using tavrel::LayerEngine;

// The largest amplitude the cut equaliser can give a signal, relative to the largest input sample
// it has seen: the sum of the magnitudes of its impulse response. For twelve cascaded peaking cuts
// of Q 1.4 and up to 9 dB each it stays below 2.5 at every sample rate and combination of cuts we
// measured (one band alone: 1.85); 4 leaves room for the coefficient changes of a moving cut.
constexpr double equaliserGainBound = 4.0;

// Normal output is wet × gain; Delta is (dry − wet) × dim; ramps mix these and the dry input
// linearly. So |out| ≤ |dry| + |wet| × the highest gain.
constexpr double outputBound = 1.0 + equaliserGainBound * (double) tavrel::OutputStage::highestGain;

constexpr int maxSamplesPerInput = 1 << 17;

[[noreturn]] void fail (const char* what, double a = 0.0, double b = 0.0)
{
    std::fprintf (stderr, "\n==== engine fuzzer: %s (%.9g, %.9g)\n", what, a, b);
    std::fflush (stderr);
    std::abort();
}

/** Reads the input front to back; past its end every read gives zeros. */
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool done() const noexcept { return at >= size; }
    uint8_t byte() noexcept { return at < size ? data[at++] : 0; }
    uint16_t word() noexcept { return (uint16_t) (byte() | (byte() << 8)); }
    float rawFloat() noexcept
    {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= (uint32_t) byte() << (8 * i);
        float f;
        std::memcpy (&f, &bits, sizeof (f));
        return f;
    }
    /** Mostly a value of the parameter's range, sometimes anything at all. */
    float unitOrRaw() noexcept
    {
        const auto b = byte();
        return b < 0xf0 ? (float) b / 239.0f : rawFloat();
    }
};

constexpr double sampleRates[] { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 11025.0 };
constexpr int blockSizes[] { 1, 16, 64, 256, 512, 1024, 4096, 8192 };

struct Config
{
    double sampleRate = 48000.0;
    int maxBlock = 512;
    int channels = 2;
};

Config readConfig (Reader& in)
{
    const auto b = in.byte();
    Config c;
    c.sampleRate = sampleRates[b & 7];
    c.maxBlock = blockSizes[(b >> 3) & 7];
    c.channels = 1 + ((b >> 6) & 3); // 1 to 4; channels beyond the prepared ones pass untouched
    return c;
}

void fillSignal (Reader& in, juce::AudioBuffer<float>& buffer, double sampleRate)
{
    const auto kind = in.byte() % 8;
    const auto p = in.byte();
    const int n = buffer.getNumSamples();
    juce::Random random ((juce::int64) p + 1);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            float v = 0.0f;
            switch (kind)
            {
                case 0: v = in.rawFloat(); break;
                case 1: v = ((i / (1 + p)) & 1) != 0 ? 1.0f : -1.0f; break;                        // full-scale square
                case 2: v = (float) (p - 128) / 127.0f; break;                                     // DC
                case 3: v = (i & 1 ? 1.0f : -1.0f) * std::numeric_limits<float>::denorm_min() * (float) (1 + p); break;
                case 4: v = (float) std::sin (2.0 * 3.14159265358979 * (20.0 + 80.0 * p) * i / sampleRate); break;
                case 5: v = 2.0f * random.nextFloat() - 1.0f; break;
                case 6: v = i == p ? 1.0f : 0.0f; break;
                default: v = 0.0f; break;
            }
            x[i] = v;
        }
    }
}

tavrel::EngineParameters readParameters (Reader& in)
{
    tavrel::EngineParameters p;
    p.complement = in.unitOrRaw();
    p.preserve = in.unitOrRaw();
    p.group = (int8_t) in.byte();
    p.roleTarget = (int8_t) in.byte();
    const auto flags = in.byte();
    p.gainMatch = (flags & 1) != 0;
    p.deltaListen = (flags & 2) != 0;
    p.roleLock = (flags & 4) != 0;
    p.bypass = (flags & 8) != 0;
    return p;
}

void readPeers (Reader& in, std::vector<tavrel::PeerDescriptor>& peers)
{
    // One more than the engine takes, and a count the engine must refuse.
    const int count = in.byte() % (tavrel::maxPeers + 2);
    peers.assign ((size_t) count, {});
    for (auto& peer : peers)
    {
        auto& r = peer.role;
        r.attackShare = in.unitOrRaw();
        r.bodyShare = in.unitOrRaw();
        r.tailShare = in.unitOrRaw();
        r.confidence = in.unitOrRaw();
        r.strength = in.unitOrRaw();
        r.fieldX = in.unitOrRaw();
        r.fieldY = in.unitOrRaw();
        const auto flags = in.byte();
        r.valid = (flags & 1) != 0;
        peer.isLeader = (flags & 2) != 0;
        peer.onsetAgeMs = (flags & 4) != 0 ? in.rawFloat() : (float) in.word();
        for (auto& s : peer.spectrum)
            s = in.unitOrRaw();
    }
}

void checkInRange (float value, float low, float high, const char* what)
{
    if (! std::isfinite (value) || value < low || value > high)
        fail (what, (double) value, (double) high);
}

void checkReadouts (const LayerEngine& engine)
{
    checkInRange (engine.getMaxCutDb(), 0.0f, 9.0f, "max cut out of range");
    checkInRange (engine.getGainMatchGain(), tavrel::OutputStage::lowestGain, tavrel::OutputStage::highestGain, "gain match out of range");
    checkInRange (engine.getAnalysisConfidence(), 0.0f, 1.0f, "analysis confidence out of range");
    for (const auto s : engine.getSpectrum())
        checkInRange (s, 0.0f, 1.0f, "spectrum out of range");
    const auto role = engine.getPublishedRole();
    for (const auto v : { role.attackShare, role.bodyShare, role.tailShare, role.confidence, role.strength, role.fieldX, role.fieldY })
        checkInRange (v, 0.0f, 1.0f, "role readout out of range");
    checkInRange (engine.getOnsetAgeMs(), 0.0f, tavrel::noOnsetAgeMs, "onset age out of range");
    if (! std::isfinite (engine.getOnsetOffsetMs()))
        fail ("onset offset not finite", (double) engine.getOnsetOffsetMs());
    const auto m = engine.getMeters();
    for (const auto v : { m.peakLeft, m.peakRight, m.rmsLeft, m.rmsRight })
        checkInRange (v, 0.0f, 1.0f, "meter out of range");
}

/** Writes inputs in the format above, so the seeds say what they do. */
struct SeedWriter
{
    std::vector<uint8_t> bytes;

    explicit SeedWriter (int rateIndex, int blockIndex, int channels)
    {
        bytes.push_back ((uint8_t) (rateIndex | (blockIndex << 3) | ((channels - 1) << 6)));
    }
    SeedWriter& parameters (int complement, int preserve, int group, int role, int flags)
    {
        bytes.insert (bytes.end(), { 1, (uint8_t) complement, (uint8_t) preserve, (uint8_t) group, (uint8_t) role, (uint8_t) flags });
        return *this;
    }
    SeedWriter& peers (int count, int share, bool leader)
    {
        bytes.insert (bytes.end(), { 2, (uint8_t) count });
        for (int i = 0; i < count; ++i)
        {
            bytes.insert (bytes.end(), { (uint8_t) share, (uint8_t) (239 - share), 20, 239, 200, 120, 200 });
            bytes.insert (bytes.end(), { (uint8_t) (1 | (leader ? 2 : 0)), 10, 0 });
            for (int b = 0; b < tavrel::numBands; ++b)
                bytes.push_back ((uint8_t) (b < 12 ? 239 : 60));
        }
        return *this;
    }
    SeedWriter& group (bool leader, bool soloed)
    {
        bytes.insert (bytes.end(), { 3, (uint8_t) ((leader ? 1 : 0) | (soloed ? 2 : 0)) });
        return *this;
    }
    SeedWriter& process (int length, int kind, int p, int times = 1)
    {
        for (int t = 0; t < times; ++t)
            bytes.insert (bytes.end(), { 0, (uint8_t) (length & 0xff), (uint8_t) (length >> 8), (uint8_t) kind, (uint8_t) p });
        return *this;
    }
    SeedWriter& op (int code)
    {
        bytes.push_back ((uint8_t) code);
        return *this;
    }
};

void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    const auto seed = [&] (const char* name, const SeedWriter& w) { folder.getChildFile (name).replaceWithData (w.bytes.data(), w.bytes.size()); };
    constexpr int square = 1, dc = 2, denormal = 3, sine = 4, noise = 5, impulse = 6;
    // 48 kHz (index 3), blocks of 512 (index 4), stereo.
    seed ("cuts-with-a-peer", SeedWriter (3, 4, 2).parameters (239, 0, 1, 0, 1).peers (1, 200, false).process (512, noise, 3, 40));
    seed ("leader-peer-square", SeedWriter (3, 4, 2).parameters (239, 0, 1, 2, 1).peers (2, 100, true).process (700, square, 30, 30));
    seed ("delta-bypass-solo", SeedWriter (3, 4, 2).parameters (239, 0, 1, 0, 3).peers (1, 200, false).process (512, noise, 1, 20)
                                   .group (false, true).parameters (239, 0, 1, 0, 9).process (300, sine, 5, 10));
    seed ("non-finite-raw", SeedWriter (3, 4, 2).parameters (239, 0, 1, 0, 1).process (64, 0, 0, 2));
    seed ("mono-8k-blocks-of-1", SeedWriter (0, 0, 1).parameters (239, 100, 1, 1, 1).peers (3, 150, false).process (1, sine, 2, 200));
    seed ("four-channels-384k", SeedWriter (6, 7, 4).parameters (239, 0, 1, 0, 1).peers (1, 200, false).process (9000, noise, 8, 8));
    seed ("denormals-dc-reset-prepare", SeedWriter (3, 4, 2).process (512, denormal, 9, 4).op (4).process (512, dc, 255, 4).op (6)
                                            .op (2 | (5 << 3)).op (5).process (1000, impulse, 7, 4));
}

void runProcess (Reader& in, LayerEngine& engine, const Config& config, juce::AudioBuffer<float>& buffer, double& peakIn, int& samplesLeft)
{
    // Blocks of 0, smaller than, equal to and larger than the prepared size.
    const int wanted = std::min ((int) in.word() % (2 * config.maxBlock + 2), samplesLeft);
    samplesLeft -= wanted;
    buffer.setSize (config.channels, wanted, false, false, true);
    fillSignal (in, buffer, config.sampleRate);

    double blockPeak = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = buffer.getSample (c, i);
            if (std::isfinite (x))
                blockPeak = std::max (blockPeak, (double) std::abs (x));
        }
    peakIn = std::max (peakIn, blockPeak);

    engine.process (buffer);

    const double bound = outputBound * peakIn;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float y = buffer.getSample (c, i);
            if (! std::isfinite (y))
                fail ("a non-finite output sample", (double) y, (double) c);
            if ((double) std::abs (y) > bound)
                fail ("an output sample beyond the gain limits for the input", (double) y, peakIn);
        }
    checkReadouts (engine);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    tavrel::fuzz::writeSeedsIfAsked (*argc, *argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Reader in { data, size };
    auto config = readConfig (in);

    LayerEngine engine;
    engine.prepare (config.sampleRate, config.maxBlock, std::min (config.channels, 2));
    juce::AudioBuffer<float> buffer (config.channels, config.maxBlock);
    std::vector<tavrel::PeerDescriptor> peers;

    // Filters and smoothing start from silence at each reset, so the output is bounded by the
    // largest input sample since the last one.
    double peakIn = 0.0;
    int samplesLeft = maxSamplesPerInput;

    while (! in.done() && samplesLeft > 0)
    {
        switch (in.byte() % 8)
        {
            case 0: runProcess (in, engine, config, buffer, peakIn, samplesLeft); break;
            case 1: engine.setParameters (readParameters (in)); break;
            case 2:
                readPeers (in, peers);
                engine.setPeers (peers.data(), (int) peers.size());
                break;
            case 3:
            {
                const auto flags = in.byte();
                engine.setGroupState ((flags & 1) != 0, (flags & 2) != 0);
                break;
            }
            case 4:
                engine.reset();
                peakIn = 0.0;
                break;
            case 5: engine.requestReanalysis(); break;
            case 6:
                config = readConfig (in);
                engine.prepare (config.sampleRate, config.maxBlock, std::min (config.channels, 2));
                peakIn = 0.0;
                break;
            default: runProcess (in, engine, config, buffer, peakIn, samplesLeft); break;
        }
    }
    return 0;
}
