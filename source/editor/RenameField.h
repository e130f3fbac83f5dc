#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavrel
{

/** A field that opens over a name the window shows (this layer's, the group's) to rename it:
    it opens with the name selected; Return or leaving the field commits, Escape cancels. Either
    way it closes first, so the focus it loses on closing commits nothing twice.

    Threads: message thread only. */
class RenameField : public juce::TextEditor
{
public:
    RenameField();

    /** With the field's text once it has closed on Return or on losing the focus. */
    std::function<void (const juce::String&)> onCommit;
    /** Once it has closed on Escape. */
    std::function<void()> onCancel;

    /** Opens the field over its bounds with the text selected and the keyboard focus. */
    void begin (const juce::String& text);
    /** Closes an open field and hands its text to onCommit; nothing when it is closed. */
    void commit();
    /** Closes the field without a change. */
    void cancel();
};

} // namespace tavrel
