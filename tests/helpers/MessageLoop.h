#pragma once

// Running the message loop on the message thread, and waiting there for what arrives through the
// X server or a queued call. How long that takes depends on the machine's load: CI runs these
// tests beside a build, where a fixed wait that is ample on an idle machine runs out.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavrel::test
{
/** Runs the message loop for `ms` milliseconds. Message thread. */
inline void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Runs the message loop in steps of `stepMs` until `done` says so or `timeoutMs` passes, and
    returns what `done` said last. Message thread. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000, int stepMs = 10)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (;;)
    {
        pump (stepMs);
        if (done())
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
    }
}

/** `pumpUntil` for a component to reach a size. */
inline bool pumpUntilSized (const juce::Component& c, int width, int height, int timeoutMs = 5000)
{
    return pumpUntil ([&] { return c.getWidth() == width && c.getHeight() == height; }, timeoutMs);
}
} // namespace tavrel::test
