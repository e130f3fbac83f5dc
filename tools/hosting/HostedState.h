#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tavrel::hosting
{

/** The plug-in's own state inside the state a host keeps for a hosted Tavrel instance, for what
    a host cannot set through a parameter (Leader) or learn from one (the member ID).

    The framework's VST3 host keeps the component's state in base64 in an XML element; that state
    is the plug-in's block (the framework's "VC2!" XML block) followed by the wrapper's private
    trailer, which write() keeps as it was.

    Message thread only, like every state call of a hosted instance. Hosted parameter changes
    reach the plug-in at its next process() call, so process a block after setting parameters
    and before read() if the state is to carry them. */
struct HostedState
{
    std::unique_ptr<juce::XmlElement> host;   // VST3PluginState
    juce::MemoryBlock component;              // the component's stream
    size_t blockEnd = 0;                      // where the plug-in's block ends inside it
    std::unique_ptr<juce::XmlElement> plugin; // the plug-in's own state

    /** False (and error says why) when the state does not have the expected shape. */
    bool read (juce::AudioPluginInstance& instance, juce::String& error);

    /** Hands the instance the host state with the edited plug-in state in it, as a project
        reload would. */
    void write (juce::AudioPluginInstance& instance) const;
};

/** The member ID the instance holds in the module's group registry, as its state reports it;
    0 (and error says why) when the state cannot be read. */
int32_t memberIdOf (juce::AudioPluginInstance& instance, juce::String& error);

/** Gives the instance the Leader role of its group (or drops it) through its state, the only way
    a host without the plug-in's window can. False (and error says why) when the state cannot be
    read. */
bool setLeaderThroughState (juce::AudioPluginInstance& instance, bool leader, juce::String& error);

} // namespace tavrel::hosting
