/*
 * Paints the settings overlay in one pass: dimmed window, card, heading, chosen scale and product
 * line, all placed from cardArea.
 */
#include "editor/SettingsCard.h"

#include "editor/EditorTexts.h"
#include "editor/Palette.h"
#include "params/Product.h"

namespace tavrel
{

void SettingsCard::setChosenScale (float scale)
{
    // The same scale again costs no repaint.
    if (scale == chosenScale)
        return;
    chosenScale = scale;
    repaint();
}

void SettingsCard::paint (juce::Graphics& g)
{
    g.fillAll (Palette::settingsDim);
    const auto card = cardArea;
    g.setColour (Palette::base);
    g.fillRoundedRectangle (card.toFloat(), 8.0f);
    g.setColour (Palette::orange);
    g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 8.0f, 1.3f);

    // 20 pixels of margin on each side, never below zero: a card 300 wide leaves 260 for text, one
    // 30 wide leaves 0. The heading's height is held the same way.
    const int innerWidth = std::max (0, card.getWidth() - 40);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText ("SETTINGS", card.getX() + 20, card.getY() + 16, innerWidth, std::min (24, std::max (0, card.getHeight() - 32)),
                juce::Justification::topLeft, true);

    const int rowY = card.getY() + 46;
    const int labelWidth = std::min (92, innerWidth);
    g.setFont (juce::Font (12.0f));
    g.setColour (Palette::grey);
    g.drawText ("UI SCALE", card.getX() + 20, rowY, labelWidth, 28, juce::Justification::centredLeft, true);
    g.setColour (Palette::white);
    // The value takes what the label leaves of the row: of 260 pixels, 92 go to the label and 168
    // here.
    g.drawText (EditorTexts::percent (chosenScale), card.getX() + 20 + labelWidth, rowY, innerWidth - labelWidth, 28,
                juce::Justification::centredRight, true);

    g.setFont (juce::Font (11.0f));
    g.setColour (Palette::grey);
    g.drawText (juce::String (product::maker) + " " + product::name + " " + product::version, card.getX() + 20, card.getBottom() - 28,
                innerWidth, 16, juce::Justification::centredLeft, true);
}

} // namespace tavrel
