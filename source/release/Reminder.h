#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillmerefx::release
{

/** The occasional support reminder, a small panel in the window's bottom-right corner above
    every other child. It stays hidden unless there is something to remind of. */
class Reminder : public juce::Component, private juce::ComponentListener
{
public:
    Reminder();
    ~Reminder() override;

    /** Adds the panel to the editor as its topmost child and keeps it in the bottom-right corner
        as the editor's size changes. */
    void attachToEditor (juce::Component& editor);

    void paint (juce::Graphics&) override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void placeInCorner();

    juce::Component::SafePointer<juce::Component> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Reminder)
};

} // namespace quillmerefx::release
