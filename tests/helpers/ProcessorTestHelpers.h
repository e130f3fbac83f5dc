#pragma once

// Pieces the processor tests share: the framework's message-thread set-up (the parameter state
// starts a timer in its constructor) and a play head the tests can steer.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace tavrel::test
{

/** Brings the framework up once for the whole test binary, as a host does before it creates
    plug-ins, and takes it down after the last test. */
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

// An inline variable is initialised once however many test files include this header.
inline ::testing::Environment* const juceGuiEnvironment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment);

/** A host play head: no position at all, or a position that is playing or stopped. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    enum class Mode
    {
        noPosition,
        stopped,
        playing
    };

    Mode mode = Mode::playing;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (mode == Mode::noPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (mode == Mode::playing);
        info.setBpm (120.0);
        return info;
    }
};

/** The state block a host would store for the processor. */
template <typename Processor>
juce::MemoryBlock stateOf (Processor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

} // namespace tavrel::test
