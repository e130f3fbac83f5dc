/*
 * Closes an inline text field on Return, Escape or lost focus and reports the outcome through a
 * callback.
 */
#include "editor/RenameField.h"

namespace tavrel
{

RenameField::RenameField()
{
    onReturnKey = [this] { commit(); };
    onFocusLost = [this] { commit(); };
    onEscapeKey = [this] { cancel(); };
}

void RenameField::begin (const juce::String& text)
{
    setText (text, juce::dontSendNotification);
    setVisible (true);
    toFront (false);
    grabKeyboardFocus();
    selectAll();
}

void RenameField::commit()
{
    if (! isVisible())
        return;
    // Hiding the field can fire onFocusLost, which enters commit() again and stops at the check
    // above.
    const auto text = getText();
    setVisible (false);
    if (onCommit)
        onCommit (text);
}

void RenameField::cancel()
{
    setVisible (false);
    if (onCancel)
        onCancel();
}

} // namespace tavrel
