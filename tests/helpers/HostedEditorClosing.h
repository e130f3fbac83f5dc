#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tavrel::test
{
/** Deletes a hosted plug-in window as a careful host does: once the messages that its last moves
    and resizes left in the queue have run.

    The framework's X11 embedding (XEmbedComponent, JUCE 7.0.5) answers a ConfigureNotify of the
    plug-in's window by posting a call that holds a raw pointer to itself; deleting the window
    while that call waits makes it run on freed memory. Taking the window off the screen first and
    running the message loop for a moment lets those calls run while it still exists. */
inline void closeHostedEditor (juce::AudioProcessor& plugin, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    if (editor == nullptr)
        return;
    if (auto* parent = editor->getParentComponent())
        parent->removeChildComponent (editor.get());
    editor->removeFromDesktop();

    juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
    plugin.editorBeingDeleted (editor.get());
    editor.reset();
}
} // namespace tavrel::test
