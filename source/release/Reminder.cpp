/*
 * Pins a hidden panel to the bottom-right corner of an editor by listening for that editor's size
 * changes.
 */
#include "release/Reminder.h"

namespace quillmerefx::release
{

Reminder::Reminder()
{
    setComponentID ("release.reminder");
}

Reminder::~Reminder()
{
    // The SafePointer turns null once the editor is deleted, so the listener is removed only from
    // a live one.
    if (editor != nullptr)
        editor->removeComponentListener (this);
}

void Reminder::attachToEditor (juce::Component& newEditor)
{
    if (editor != nullptr)
        editor->removeComponentListener (this);
    editor = &newEditor;
    // Above everything, the editor's own corner resizer (which keeps itself on top) included.
    setAlwaysOnTop (true);
    newEditor.addChildComponent (this);
    newEditor.addComponentListener (this);
    placeInCorner();
}

void Reminder::paint (juce::Graphics&) {}

void Reminder::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        placeInCorner();
}

void Reminder::placeInCorner()
{
    if (editor == nullptr)
        return;
    constexpr int width = 360, height = 150, margin = 16;
    // In a 1000 by 700 editor the panel's top-left lands at 624, 534.
    setBounds (editor->getWidth() - width - margin, editor->getHeight() - height - margin, width, height);
}

} // namespace quillmerefx::release
