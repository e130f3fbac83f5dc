#pragma once

// A demo stack to try tavrel-render on without material of one's own: a kick split into its
// click, body and tail, and a bass line under it, each its own WAV file, and demo.json, the stack
// file that renders them on four instances in Group A with Complement at 100 % and Preserve at 0,
// so the cuts are as deep as the plug-in allows and easy to see in the report.
//
// Everything is synthesised from fixed seeds: the same sample rate always gives the same bytes.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>

namespace tavrel::render
{

enum DemoLayer : int
{
    demoClick = 0,
    demoBody = 1,
    demoTail = 2,
    demoBass = 3
};

constexpr int numDemoLayers = 4;
constexpr std::array<const char*, numDemoLayers> demoLayerNames { "click", "body", "tail", "bass" };
constexpr double demoLengthSeconds = 4.0;
constexpr double demoBeatSeconds = 0.5;

/** Number of samples of every demo file at this rate. */
int demoLengthSamples (double sampleRate);

/** The first `lengthSamples` of one demo layer, mono, as an endless stream: the same samples
    as its file for as long as the file lasts, without the file's closing fade. For material
    longer than the files (the end-to-end tests play it for up to ten seconds). */
juce::AudioBuffer<float> synthesiseDemoStream (int layer, double sampleRate, int lengthSamples);

/** One demo layer, mono, as it is written to its file (before 24-bit rounding). */
juce::AudioBuffer<float> synthesiseDemoLayer (int layer, double sampleRate);

/** Writes click.wav, body.wav, tail.wav, bass.wav (mono, 24-bit) and demo.json into `folder`,
    creating it if needed. Each file goes through a temporary name and a rename. False and
    `error` says why. */
bool writeDemoStack (const juce::File& folder, double sampleRate, juce::String& error);

} // namespace tavrel::render
