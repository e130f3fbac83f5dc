// The window's overlays: the SHIFT help that explains what lies under the mouse, showing and
// hiding the help and the settings cards, and Escape, which closes what is open.

#include "editor/EditorTexts.h"
#include "editor/help/HelpTexts.h"
#include "editor/Palette.h"
#include "editor/TavrelAudioProcessorEditor.h"

namespace tavrel
{

// The running countdown wins over the readouts' own text, and the fixed sentence is left for when
// neither has anything to say. shiftHelpAt shows the result for the status badge.
juce::String TavrelAudioProcessorEditor::statusExplanation() const
{
    if (reanalyzeCountdown >= 1)
        return "REANALYZING: analysis buffers were cleared and are rebuilding from incoming audio.";
    if (getReadouts().statusLongText.isNotEmpty())
        return getReadouts().statusLongText;
    return "Status of this instance. Hold SHIFT over any control for details.";
}

// Picks at most one text for the point, then sizes and places its box. The mouse position and
// SHIFT state are arguments, so the choice can be worked out without a real mouse; paintShiftHelp
// passes the live ones. A point outside the window, or an open help card, gives no box.
std::optional<TavrelAudioProcessorEditor::ShiftHelp> TavrelAudioProcessorEditor::shiftHelpAt (juce::Point<int> m, bool shiftDown) const
{
    const int W = getWidth(), H = getHeight();
    if (! shiftDown || helpOverlay.isVisible() || m.x < 0 || m.y < 0 || m.x >= W || m.y >= H)
        return std::nullopt;

    // A component's bounds are relative to its parent while m is in the window's coordinates, so
    // this test holds only where the parent's origin is the window's.
    const auto over = [&m] (const juce::Component& c) { return c.isVisible() && c.getBounds().contains (m); };

    juce::String text;
    if (settingsVisible)
    {
        // Only the card's own controls while the settings are open.
        if (over (savePresetButton))
            text = HelpTexts::forComponentId (savePresetButton.getComponentID());
        else
            for (const auto& b : scaleButtons)
                if (over (b))
                    text = HelpTexts::uiScale();
    }
    else
    {
        // The first control under the mouse with a text wins; one without a text lets the search
        // go on. The controls must come before the member rows below, because the S and L buttons
        // lie inside row 0 and would otherwise get that row's text.
        const juce::Component* const order[] { &complementSlider, &preserveSlider, &groupBox, &roleBox, &presetBox, &gainMatchButton,
                                               &deltaButton, &bypassButton, &advancedButton, &roleLockButton, &analyzeButton,
                                               &compareAButton, &compareBButton, &copyButton, &helpButton, &settingsButton,
                                               &leaderButton, &groupRenameButton, &soloButton };
        for (const auto* c : order)
            if (over (*c))
                if (text = HelpTexts::forComponentId (c->getComponentID()); text.isNotEmpty())
                    break;

        if (text.isEmpty())
        {
            // Rows 1 to 3 explain a peer only when they show one; a FREE SLOT explains nothing.
            const auto& view = getReadouts().groupView;
            // Peers fill the rows from 1 on without gaps, so their number tells which rows are
            // taken. With three members, this layer among them, others is 2: rows 1 and 2 explain
            // a peer and row 3 stays silent. The clamp keeps the index in range whatever count the
            // view holds.
            int others = 0;
            for (int i = 0; i < std::clamp ((int) view.memberCount, 0, processedGroupSize); ++i)
                others += view.members[(size_t) i].isSelf ? 0 : 1;
            if (layout.memberRows[0].contains (m))
                text = HelpTexts::yourLayer();
            else
                for (int row = 1; row < 4 && text.isEmpty(); ++row)
                    if (row <= others && layout.memberRows[(size_t) row].contains (m))
                        text = HelpTexts::peerLayer();
            if (text.isEmpty() && layout.statusBadge.contains (m))
                text = statusExplanation();
        }
    }
    if (text.isEmpty())
        return std::nullopt;

    ShiftHelp help;
    help.text = text;
    juce::AttributedString styled;
    styled.setJustification (juce::Justification::topLeft);
    styled.setWordWrap (juce::AttributedString::byWord);
    styled.append (text, juce::Font (12.0f), Palette::white);
    // The wrap width is the 250 wide box less the 10 on either side that paintShiftHelp leaves;
    // change them together. The height likewise gains 16 for 8 above and below.
    help.layout.createLayout (styled, 230.0f);
    const int th = (int) std::ceil (help.layout.getHeight());

    const int bw = std::min (250, std::max (0, W - 12));
    const int bh = std::min (std::max (0, H - 12), th + 16);
    // The box hangs right of and below the pointer, pushed back to end 6 before the window's edge.
    // In a window 1200 wide with the mouse at 1100, x would be 1116 but becomes 944, and the box
    // ends at 1194.
    int x = m.x + 16, y = m.y + 18;
    x = x <= 5 ? 6 : std::min (x, std::max (6, W - 12 - 250 + 6));
    y = y < 6 ? 6 : std::min (y, std::max (0, H - 12 - th - 16) + 6);
    help.box = { x, y, bw, bh };
    return help;
}

void TavrelAudioProcessorEditor::paintShiftHelp (juce::Graphics& g)
{
    // The framework refreshes the modifier keys on the events that reach the window, so the box
    // appears and goes with the next mouse movement or key event over it.
    const auto help = shiftHelpAt (getMouseXYRelative(), juce::ModifierKeys::currentModifiers.isShiftDown());
    if (! help)
        return;
    const auto box = help->box.toFloat();
    g.setColour (Palette::helpBox);
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (Palette::orange);
    g.drawRoundedRectangle (box.reduced (0.5f), 6.0f, 1.1f);
    help->layout.draw (g, { box.getX() + 10.0f, box.getY() + 8.0f, std::max (0.0f, box.getWidth() - 20.0f), std::max (0.0f, box.getHeight() - 16.0f) });
}

// At most one of the two cards is open: showing either one closes the other, here and in
// setSettingsVisible.
void TavrelAudioProcessorEditor::setHelpVisible (bool show)
{
    helpVisible = show;
    if (show)
        setSettingsVisible (false);
    helpOverlay.setVisible (show);
    // Keyboard focus can go only to a component that is on screen, so this follows setVisible and
    // is skipped while the window itself is not showing.
    if (show && helpCard != nullptr && isShowing())
        helpCard->grabKeyboardFocus();
    repaint();
}

void TavrelAudioProcessorEditor::setSettingsVisible (bool show)
{
    settingsVisible = show;
    if (show)
    {
        helpVisible = false;
        helpOverlay.setVisible (false);
    }
    // The save and scale buttons are switched separately from the overlay, so all of them have to
    // change together here.
    settingsOverlay.setVisible (show);
    savePresetButton.setVisible (show);
    for (auto& b : scaleButtons)
        b.setVisible (show);
    updateSettingsButtons();
    repaint();
}

// Each press undoes one thing, in the order drag, help, settings, so cancelling a drag leaves an
// open card open. Returning false hands the key on to whoever else may want it, as happens for
// Escape with SHIFT, Ctrl or Alt.
bool TavrelAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::escapeKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    if (roleField.cancelDrag())
    {
        repaint();
        return true;
    }
    if (helpOverlay.isVisible())
    {
        setHelpVisible (false);
        // The card took the focus when it opened, so closing it by key passes the focus to the
        // matching header button.
        helpButton.grabKeyboardFocus();
        return true;
    }
    if (settingsVisible)
    {
        setSettingsVisible (false);
        settingsButton.grabKeyboardFocus();
        return true;
    }
    return false;
}

} // namespace tavrel
