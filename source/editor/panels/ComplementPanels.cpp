// The complement panel (knob, value, the largest cut of this layer, the range chips) and the
// LOCAL PROTECTION panel of the ADVANCED section.

#include "editor/EditorPainting.h"
#include "editor/EditorTexts.h"
#include "editor/Palette.h"

#include <algorithm>

namespace tavrel
{

using namespace PaintText;

namespace
{
    // Under the chips while ADVANCED is closed: the largest cut's caption, value and advice.
    juce::Rectangle<int> cutBlock (const EditorLayout& l)
    {
        // With the chips ending at 300 and the area at 440, the block runs from 318 to 420: 18
        // pixels of caption, 26 of value, a gap of 10 and 48 for the advice. Chips that end too
        // low leave a block of zero height at 20 pixels above the area's bottom.
        const auto area = l.complement;
        const int y0 = std::min (l.chipRow.getBottom() + 18, area.getBottom() - 20);
        return { l.chipRow.getX(), y0, l.chipRow.getWidth(), std::max (0, area.getBottom() - 20 - y0) };
    }
} // namespace

// Depends on the layout and on whether ADVANCED is open, but on no reading; paintComplementPanel
// draws the values that go with these captions.
void paintComplementFixed (juce::Graphics& g, const PaintContext& c)
{
    const auto& l = c.layout;
    const auto area = l.complement;

    const int titleHeight = std::min (24, l.columnHeight);
    draw (g, "COMPLEMENT", { l.columnX, area.getY() + 18, l.columnWidth, titleHeight }, bold (18.0f), Palette::white, juce::Justification::centred);
    draw (g, "ROLE SEPARATION AMOUNT", { l.columnX, area.getY() + 18 + titleHeight, l.columnWidth, 22 }, plain (11.5f), Palette::grey,
          juce::Justification::centred);

    if (! c.advancedOpen)
        draw (g, "MAX BAND CUT / THIS LAYER", cutBlock (l).removeFromTop (18), plain (11.0f), Palette::grey, juce::Justification::centred);
}

void paintComplementPanel (juce::Graphics& g, const PaintContext& c)
{
    const auto& l = c.layout;
    draw (g, EditorTexts::percent (c.complement), l.valueRow, bold (22.0f), Palette::white, juce::Justification::centred);

    if (! c.advancedOpen)
    {
        // Skips the 18 pixels that paintComplementFixed fills with the caption, so the two heights
        // must change together.
        auto block = cutBlock (l);
        block.removeFromTop (18);
        // An empty badge means there is no cut to report, and a white 0.0 dB stands in for the
        // orange figure.
        const auto cut = EditorTexts::cutBadge (c.readouts.maxCutDb);
        draw (g, cut ? *cut : juce::String ("0.0 dB"), block.removeFromTop (26), plain (18.0f), cut ? Palette::orange : Palette::white,
              juce::Justification::centred);
        block.removeFromTop (10);
        const auto advice = c.readouts.groupView.hasOthers ? "Adjust Complement on each layer.\nProtection controls are in Advanced."
                                                           : "Insert TAVREL on another layer.\nChoose the same group to connect.";
        g.setFont (plain (12.0f));
        g.setColour (Palette::grey);
        g.drawFittedText (advice, block, juce::Justification::centredTop, 2, 1.0f); // wrapped, never squeezed
    }

    // The range chips name intensities of one continuous amount; they change nothing.
    const auto row = l.chipRow;
    if (row.getWidth() > 0 && row.getHeight() > 0)
    {
        // A row 200 wide gives steps of 50 and chips of 46, with 2 pixels free on each side and so
        // 4 between neighbours.
        const float cw = (float) row.getWidth() / 4.0f;
        // The chip follows the same amount as the large percentage, so the two cannot disagree
        // about the setting.
        const int active = EditorTexts::activeChip (c.complement);
        for (int i = 0; i < 4; ++i)
        {
            const juce::Rectangle<float> chip ((float) row.getX() + (float) i * cw + 2.0f, (float) row.getY(), std::max (0.0f, cw - 4.0f),
                                               (float) row.getHeight());
            const bool on = i == active;
            g.setColour (on ? juce::Colour (0x24f8701c) : Palette::raised);
            g.fillRoundedRectangle (chip, 5.0f);
            g.setColour (on ? Palette::orange : Palette::line);
            // Half a pixel inwards keeps the one-pixel outline within the chip's own bounds.
            g.drawRoundedRectangle (chip.reduced (0.5f), 5.0f, 1.0f);
            draw (g, EditorTexts::chipNames[i], chip.toNearestInt(), plain (11.0f), on ? Palette::white : Palette::grey,
                  juce::Justification::centred);
        }
    }
}

void paintLocalProtectionFixed (juce::Graphics& g, const PaintContext& c)
{
    if (! c.advancedOpen)
        return;

    // If the section starts at y 100, the title takes 106 to 124 and the PRESERVE row 126 to 152,
    // which puts the rules at 154 and 209. The rules are measured from the row, so moving it moves
    // both.
    auto inner = c.layout.advanced.reduced (10, 6);
    const int innerWidth = inner.getWidth(), innerX = inner.getX();
    draw (g, "LOCAL PROTECTION", inner.removeFromTop (18), bold (13.0f), Palette::orange);
    inner.removeFromTop (2);
    const auto preserveRow = inner.removeFromTop (26);
    draw (g, "PRESERVE", preserveRow.withWidth (std::min (70, preserveRow.getWidth())), plain (12.0f), Palette::grey);

    g.setColour (Palette::line);
    g.fillRect (innerX, preserveRow.getBottom() + 2, innerWidth, 1);
    g.fillRect (innerX, preserveRow.getBottom() + 2 + 4 + 51, innerWidth, 1);
}

void paintLocalProtection (juce::Graphics& g, const PaintContext& c)
{
    if (! c.advancedOpen)
        return;

    auto inner = c.layout.advanced.reduced (10, 6);
    const int innerRight = inner.getRight();
    // These 20 pixels are the title's 18 and the gap of 2 in paintLocalProtectionFixed; a
    // different sum would put the percentage off the line of its label.
    inner.removeFromTop (20);
    const auto preserveRow = inner.removeFromTop (26);
    // The value keeps to the last 48 pixels and the label to the first 70, so they stay apart in a
    // row at least 118 wide. A row narrower than 48 is used whole.
    draw (g, EditorTexts::percent (c.preserve), preserveRow.withTrimmedLeft (std::max (0, preserveRow.getWidth() - 48)), plain (12.0f),
          Palette::white, juce::Justification::centredRight);

    const auto lock = c.layout.roleLockButton;
    // The state text begins 12 pixels right of the lock button and stops at the inner edge: a
    // button ending at 200 and an edge at 300 leave 88 pixels, and too little room gives zero
    // width.
    draw (g, c.roleLockOn ? "LOCKED" : "AUTO", { lock.getRight() + 12, lock.getY(), std::max (0, innerRight - lock.getRight() - 12), 22 },
          plain (12.0f), c.roleLockOn ? Palette::orange : Palette::grey);
}

} // namespace tavrel
