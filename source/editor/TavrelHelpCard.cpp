/*
 * Paints the help card's panel and title, and turns the Escape key into a call of onClose.
 */
#include "editor/TavrelHelpCard.h"

#include "editor/Palette.h"
#include "editor/TavrelLookAndFeel.h"

namespace tavrel
{

TavrelHelpCard::TavrelHelpCard()
{
    setComponentID ("help-card");
    setWantsKeyboardFocus (true);
}

void TavrelHelpCard::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    TavrelLookAndFeel::paintPanel (g, area, 10.0f);
    g.setColour (Palette::outline);
    // Inset by half the stroke's width, so the one-pixel outline stays inside the bounds.
    g.drawRoundedRectangle (area.reduced (0.5f), 10.0f, 1.0f);
    g.setColour (Palette::white);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText ("TAVREL HELP", getLocalBounds().reduced (24, 18).removeFromTop (28), juce::Justification::centredLeft, true);
}

bool TavrelHelpCard::keyPressed (const juce::KeyPress& key)
{
    // With no onClose set, Escape is reported as unused and passes on to the parent component.
    if (key == juce::KeyPress::escapeKey && onClose)
    {
        onClose();
        return true;
    }
    return false;
}

} // namespace tavrel
