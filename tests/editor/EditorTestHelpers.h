#pragma once

// Pieces the window tests share: an editor made and destroyed the way a host does it, its
// children found by component ID, a click as a user makes it.

#include "editor/TavrelAudioProcessorEditor.h"
#include "processor/TavrelAudioProcessor.h"
#include "helpers/ProcessorTestHelpers.h"
#include "helpers/ScopedUserFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace tavrel::test
{

/** The processor's own editor, made with createEditorIfNeeded and handed back with
    editorBeingDeleted before it is deleted, as a host does. */
struct OpenEditor
{
    explicit OpenEditor (TavrelAudioProcessor& p) : processor (p)
    {
        editor.reset (dynamic_cast<TavrelAudioProcessorEditor*> (p.createEditorIfNeeded()));
        EXPECT_NE (editor, nullptr);
    }

    ~OpenEditor() { close(); }

    void close()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    TavrelAudioProcessorEditor* operator->() const { return editor.get(); }
    TavrelAudioProcessorEditor& operator*() const { return *editor; }

    TavrelAudioProcessor& processor;
    std::unique_ptr<TavrelAudioProcessorEditor> editor;
};

/** The screen every window in a test fits, unless the test says otherwise. */
struct LargeScreen
{
    explicit LargeScreen (juce::Rectangle<int> area = { 0, 0, 7680, 4320 })
    {
        TavrelAudioProcessorEditor::setScreenAreaForTesting (area);
    }
    ~LargeScreen() { TavrelAudioProcessorEditor::setScreenAreaForTesting (std::nullopt); }
};

/** Windows opened while it lives tick only when the test says so. */
struct ManualTicks
{
    ManualTicks() { TavrelAudioProcessorEditor::setManualTicksForTesting (true); }
    ~ManualTicks() { TavrelAudioProcessorEditor::setManualTicksForTesting (false); }
};

/** The user's folders pointed at an empty temporary folder (with an application-data folder in
    it) while it lives, so preset and support lookups never see or touch the user's own folders. */
struct ScopedHome : ScopedUserFolders
{
    juce::File presetFolder() const { return inRoaming ("QUILLMEREFX/Tavrel/Presets"); }
    juce::File sharedFolder() const { return inRoaming ("QUILLMEREFX/Shared"); }
};

/** The editor painted once, as the host's repaint would, so what painting computes (this layer's
    bubble) is in place. */
inline juce::Image paintOnce (TavrelAudioProcessorEditor& e)
{
    return e.createComponentSnapshot (e.getLocalBounds());
}

template <typename ComponentType = juce::Component>
ComponentType* childWithId (juce::Component& parent, const juce::String& id)
{
    for (auto* c : parent.getChildren())
    {
        if (c->getComponentID() == id)
            return dynamic_cast<ComponentType*> (c);
        if (auto* inner = childWithId<ComponentType> (*c, id))
            return inner;
    }
    return nullptr;
}

/** A press of the main mouse at a point of a component, as the framework hands it over. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, clicks, false);
}

/** A click as the user makes it: the framework delivers it through the message loop. */
inline void click (juce::Button& button)
{
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

} // namespace tavrel::test
