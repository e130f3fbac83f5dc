#pragma once

// What the hosting tests do to a hosted plug-in between the things they check.

#include <juce_audio_processors/juce_audio_processors.h>

namespace tavrel::test
{
/** Silent blocks through a hosted plug-in, as a host plays an empty stretch of its timeline: the
    plug-in takes in parameter changes and group news at block boundaries, so a test lets it see
    a few before looking. Audio thread of the test's host (any thread the test calls it on). */
inline void processSilence (juce::AudioProcessor& plugin, int blocks = 1, int numChannels = 2, int blockSize = 512)
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        plugin.processBlock (buffer, midi);
    }
}
} // namespace tavrel::test
