// The window opened and closed again and again while the audio runs: the audio thread never
// locks, allocates or waits because of it.

#include "editor/EditorTestHelpers.h"
#include "helpers/RealtimeGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace tavrel;
using namespace tavrel::test;

TEST (EditorLifetime, OpeningAndClosingFiftyTimesWhileAudioRunsLeavesTheAudioThreadAlone)
{
    LargeScreen screen;
    TavrelAudioProcessor p, peer;
    for (auto* q : { &p, &peer })
    {
        q->prepareToPlay (48000.0, 256);
        q->setParameterById (ParamIDs::complement, 1.0f);
    }

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    RealtimeViolations violations;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int t = 0;
        RealtimeGuard guard;
        while (running.load())
        {
            for (int n = 0; n < 256; ++n, ++t)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, n, 0.25f * std::sin (0.013f * (float) t));
            p.processBlock (buffer, midi);
            peer.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
        violations = guard.violations();
    });

    for (int i = 0; i < 50; ++i)
    {
        OpenEditor e (p);
        for (int t = 0; t < 3; ++t)
            e->tick();
        if (i % 10 == 0)
            (void) e->createComponentSnapshot (e->getLocalBounds());
    }

    // Let the audio thread run a little past the last window too.
    const int seen = blocks.load();
    while (blocks.load() < seen + 20)
        std::this_thread::yield();
    running = false;
    audio.join();

    EXPECT_GT (blocks.load(), 50);
    EXPECT_FALSE (violations.any()) << violations.describe();
}
