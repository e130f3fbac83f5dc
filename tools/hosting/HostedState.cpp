/*
 * Digs the plug-in's own XML out of the state a host saves for an instance, and packs it back
 * after an edit. Reading peels three layers: the host's XML, the base64 text of its IComponent
 * element, and the XML block at the front of the decoded bytes. write() depends on the fields a
 * successful read() filled, so it may only follow one.
 */
#include "hosting/HostedState.h"

#include <cstring>

namespace tavrel::hosting
{

bool HostedState::read (juce::AudioPluginInstance& instance, juce::String& error)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    host = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (host == nullptr || ! host->hasTagName ("VST3PluginState") || host->getChildByName ("IComponent") == nullptr)
    {
        error = "the host's state holds no component state";
        return false;
    }
    component.reset();
    if (! component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText()))
    {
        error = "the component state is not base64";
        return false;
    }

    const auto* bytes = static_cast<const char*> (component.getData());
    uint32_t length = 0;
    // Nine bytes is the smallest block: four of magic, four of length and the closing zero. This
    // also keeps the length copy below in bounds.
    if (component.getSize() < 9 || std::memcmp (bytes, "VC2!", 4) != 0)
    {
        error = "the component state does not start with the plug-in's block";
        return false;
    }
    std::memcpy (&length, bytes + 4, 4);
    // A length of 100 gives a blockEnd of 109.
    blockEnd = 9 + (size_t) length; // magic, length, the XML text and its terminating zero
    plugin = blockEnd <= component.getSize() ? juce::AudioProcessor::getXmlFromBinary (bytes, (int) blockEnd) : nullptr;
    if (plugin == nullptr)
    {
        error = "the plug-in's block holds no XML";
        return false;
    }
    return true;
}

void HostedState::write (juce::AudioPluginInstance& instance) const
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*plugin, block);

    juce::MemoryBlock newComponent (block);
    // blockEnd still describes the block as read; the new block may have another length.
    newComponent.append (static_cast<const char*> (component.getData()) + blockEnd, component.getSize() - blockEnd);

    auto* element = host->getChildByName ("IComponent");
    // Without this the new base64 would be joined to the old text.
    element->deleteAllTextElements();
    element->addTextElement (newComponent.toBase64Encoding());

    juce::MemoryBlock saved;
    juce::AudioProcessor::copyXmlToBinary (*host, saved);
    instance.setStateInformation (saved.getData(), (int) saved.getSize());
}

int32_t memberIdOf (juce::AudioPluginInstance& instance, juce::String& error)
{
    HostedState state;
    if (! state.read (instance, error))
        return 0;
    // A missing attribute reads as 0 and so fails like any ID that is not positive.
    const int id = state.plugin->getIntAttribute ("memberId");
    if (id <= 0)
    {
        error = "the plug-in's state names no member ID";
        return 0;
    }
    return id;
}

bool setLeaderThroughState (juce::AudioPluginInstance& instance, bool leader, juce::String& error)
{
    HostedState state;
    if (! state.read (instance, error))
        return false;
    state.plugin->setAttribute ("groupLeader", leader ? 1 : 0);
    state.write (instance);
    return true;
}

} // namespace tavrel::hosting
