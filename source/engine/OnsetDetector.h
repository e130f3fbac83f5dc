#pragma once

#include "engine/EngineTypes.h"

#include <array>

namespace tavrel
{

/** Onset detection over the 24 band amplitudes, once per hop.

    What it looks at. The band amplitudes follow each band's power with a 5 ms attack and an
    80 ms release, which suits the spectrum but hides the decay of a hit: 80 ms after a kick its
    click's bands still read half their peak, and a hat there hardly moves them. Where a band's
    follower falls, the detector undoes its release over the hop (the power the band had over
    the hop for the follower to fall as it did) and follows that with a release of its own, 10 ms,
    longer in the low bands, whose power swings at twice their frequency: each band as it sounds
    now.

    What a rise is. A band rises when it is well above (1.7 times, 4.6 dB) everything it and its
    two neighbours did from 5 to 25 ms before (the newest 5 ms segment left out, so a rise is
    measured over at least 5 ms, in which a tremolo or a swell moves far less than a hit; the
    neighbours take in a partial moving to the next band, as a falling kick or a vibrato), and
    not far under (a fifth of) what the band reached in the last quarter of a second, so a murmur
    in the tail of a hit is not a new one.

    Whose rise it is. A band that rose with an onset, and every band next to it that goes on
    rising within 40 ms of the last, belongs to that onset's sound: a kick whose body grows
    through the low bands for 50 ms, the beating of a low note's partials (a swell at most every
    33 ms) and a sweep through the bands are one sound. Only the rise of bands no sound owns makes
    an onset: when it is a real share (2 %) of everything the layer sounds now, or when two bands
    rise clearly (a quarter above their floor) while the rest rings on, as a hat under a kick.

    An onset is followed by a 45 ms hold-off. So two hits 60 ms apart fire two onsets even when
    the second falls in the ringing of the first, and a held note, a swell, a vibrato, a tremolo
    (up to 8 Hz and 12 dB deep) and noise fire none once started.

    The bands are followed every hop; whether they rise is looked at about every 0.6 ms (every
    other hop at 44.1 and 48 kHz), which keeps the detector's cost near the old one's, and an
    onset is at most a hop later for it. Four bands to an SSE2 instruction (every x86-64
    processor's), single precision, sums in a fixed order: every build and vector level gives
    the same onsets.

    Audio thread only. */
class OnsetDetector
{
public:
    void design (double sampleRate, int hopLength);
    void reset();

    /** Returns whether this hop is an onset. */
    bool step (const std::array<float, numBands>& amplitudes) noexcept;

    /** Milliseconds since the last onset, 65535 when there was none since the reset. */
    float getMsSinceOnset() const noexcept { return msSinceOnset; }
    float getHopMs() const noexcept { return hopMs; }

    /** The recent past is kept in segments of about 5 ms: the reference is the segments from 5
        to 25 ms ago, the newest completed one and the one being filled left out. A look is at
        most `lookMs` after the one before. */
    static constexpr int keptSegments = 5;
    static constexpr float segmentMs = 5.0f;
    static constexpr float holdOffLengthMs = 45.0f;

    static constexpr float riseRatio = 1.7f;         // above the reference
    static constexpr float quietShare = 0.2f;        // of what the band reached lately
    static constexpr float peakReleaseMs = 250.0f;   // how long "lately" is
    static constexpr float relevantShare = 0.002f;   // of the layer, for a band to count at all
    static constexpr float risingShare = 0.02f;      // of the layer, rising, for an onset
    static constexpr float clearRise = 1.25f;        // above the floor, for a band to rise clearly
    static constexpr int clearBands = 2;             // bands rising clearly, for an onset
    static constexpr float ownedMs = 40.0f;          // a sound's rise goes on within this
    static constexpr float bandReleaseMs = 10.0f;    // each band's release, at least
    static constexpr double rippleHoldPeriods = 2.3; // and at least this many periods of its centre
    static constexpr float lookMs = 0.6f;            // the bands are looked at about this often

private:
    // Four bands to an instruction: every per-band array is aligned for it, and the arrays read
    // with a band's neighbours carry one value of padding at each end.
    using BandValues = std::array<float, numBands>;
    struct alignas (16) Bands
    {
        BandValues v {};
    };
    struct alignas (16) PaddedBands
    {
        float v[numBands + 8] {}; // band k at v[k + 4]; v[3] and v[numBands + 4] pad
    };

    double sampleRate = 44100.0;
    float hopMs = 16.0f / 44.1f;
    int lookEvery = 1;              // hops from one look at the bands to the next
    float lookStepMs = 16.0f / 44.1f;
    int hopsSinceLook = 0;

    // Undoing the band follower's release over one hop: falling, it kept r^H of the previous
    // power and took the rest from the band.
    float releaseKeep = 0.0f;       // r^H
    float releaseGain = 1.0f;       // 1 / (1 - r^H)
    Bands powerRelease;             // the detector's own release over a hop, per band, of power
    float peakRelease = 0.0f;       // over one look
    int segmentLooks = 1;

    Bands previousPower;            // the band powers (amplitudes squared) of the previous hop
    Bands heldPower;                // each band's power as it sounds now, every hop
    Bands peaks;                    // what each band reached lately (amplitude, at the looks)
    // Since each band last rose as part of a sound (the pads: never), this look's and the last.
    std::array<PaddedBands, 2> sinceRiseMs {};
    int current = 0;
    std::array<Bands, keptSegments> segmentMax {}; // the completed segments, a ring
    Bands reference;                // what each band and its neighbours reached 5 to 25 ms ago
    Bands currentMax;               // the largest value of each band in the segment being filled
    float bandsTotal = 0.0f;        // the sum of the bands at the previous look
    int looksInSegment = 0;
    int oldestSegment = 0;

    float msSinceOnset = noOnsetAgeMs;
    float holdOffMs = 0.0f;
    bool primed = false;

    void followBands (const std::array<float, numBands>& amplitudes) noexcept;
    bool look() noexcept;
    void prime (const std::array<float, numBands>& amplitudes) noexcept;
    void closeSegment() noexcept;
    void passHop() noexcept;
};

} // namespace tavrel
