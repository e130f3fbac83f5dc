// The window opened and closed fifty times while the audio runs leaks nothing: this binary is
// linked with LeakSanitizer, which checks every allocation still unreachable when it exits.
// (The framework's own leak detector counts objects only in debug builds.)

#include "editor/EditorTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace tavrel;
using namespace tavrel::test;

TEST (EditorLeaks, OpeningAndClosingFiftyTimesWhileAudioRunsLeavesNothingBehind)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int t = 0;
        while (running.load())
        {
            for (int n = 0; n < 256; ++n, ++t)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, n, 0.25f * std::sin (0.013f * (float) t));
            p.processBlock (buffer, midi);
        }
    });

    for (int i = 0; i < 50; ++i)
    {
        OpenEditor e (p);
        e->tick();
        click (*childWithId<juce::Button> (*e, "help-button"));
        click (*childWithId<juce::Button> (*e, "advanced-button"));
        if (i % 10 == 0)
            (void) e->createComponentSnapshot (e->getLocalBounds());
    }

    running = false;
    audio.join();
}
