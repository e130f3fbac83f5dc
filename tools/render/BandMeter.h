#pragma once

// The band meter of the render report: what a processor did to a signal in the equaliser's twelve
// cut bands, measured from its input and output alone, with windowed transforms whose length
// suits each band.

#include "render/RenderTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <optional>
#include <vector>

namespace tavrel::render
{

/** Centres of the equaliser's twelve cut bands; band k covers analysis bands 2k and 2k+1. */
inline constexpr std::array<double, numCutBands> cutBandCentresHz { 34.81,    60.73,    105.96,   184.885,
                                                                    322.58,   562.815,  981.97,   1713.5,
                                                                    2989.895, 5216.765, 9102.315, 15880.0 };

using BandValues = std::array<std::optional<double>, numCutBands>;

/** Level of output against input in the twelve cut bands, in dB (negative: the output is
    quieter there). A band is empty where the input is silent in it: below -100 dBFS, or more
    than 60 dB under the loudest band of the same stretch, where it is masked by the rest of the
    layer and its ratio would only tell about the spread of its neighbours. */
struct BandEffect
{
    double windowSeconds = 0.1;
    BandValues average {};               // energy-weighted over the whole signal
    std::vector<BandValues> overTime;    // window w covers [w, w + 1) x windowSeconds
};

/** Measures the band effect of a processor from its input and output, with Blackman-Harris
    windowed transforms whose length suits each band (about 0.7 s for the two lowest, 0.1 s
    above 426 Hz). Channels are averaged in energy, so a mono input that came back as identical
    stereo reads 0 dB. Only the samples both buffers have are compared. The average weighs each
    window by its energy, over the windows in which the band sounded. */
BandEffect measureBandEffect (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                              double sampleRate, double windowSeconds = 0.1);

} // namespace tavrel::render
