// The header, the group bar and the bottom bar with the status badge.

#include "editor/EditorPainting.h"
#include "editor/EditorTexts.h"
#include "editor/Palette.h"
#include "editor/TavrelLookAndFeel.h"

namespace tavrel
{

// The index from dominantRole must lie within 0..2 and follow the order of the colour table. An
// invalid role returns grey before that index is asked for. paintSpectra takes its curve colours
// from here.
juce::Colour roleColour (const RoleEstimate& role)
{
    if (! role.valid)
        return Palette::grey;
    static const juce::Colour colours[] { Palette::orange, Palette::cyan, Palette::violet };
    return colours[EditorTexts::dominantRole (role)];
}

namespace PaintText
{
    juce::Font plain (float height) { return juce::Font (height); }
    juce::Font bold (float height) { return juce::Font (height, juce::Font::bold); }

    // The final true lets JUCE end a text too long for its box with an ellipsis; fitted can wrap
    // over several lines instead.
    void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, juce::Font font, juce::Colour colour,
               juce::Justification justification)
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawText (text, box, justification, true);
    }

    void fitted (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, juce::Font font, juce::Colour colour,
                 juce::Justification justification, int maximumLines)
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawFittedText (text, box, justification, maximumLines);
    }
} // namespace PaintText

using namespace PaintText;

// Painted back to front. fillAll covers everything drawn before it, so this has to run ahead of
// the functions that draw text, lamps and curves.
void paintBackgrounds (juce::Graphics& g, const EditorLayout& l, bool advancedOpen)
{
    g.fillAll (Palette::black);

    g.setColour (Palette::base);
    g.fillRect (l.header);
    g.setColour (Palette::orange);
    g.fillRect (l.header.getX(), l.header.getBottom() - 2, l.header.getWidth(), 2);
    g.setColour (Palette::outline);
    g.fillRect (236, 20, 1, 28);

    g.setColour (Palette::groupBar);
    g.fillRect (l.groupBar);
    g.setColour (Palette::line);
    g.fillRect (l.groupBar.getX(), l.groupBar.getBottom() - 1, l.groupBar.getWidth(), 1);

    for (const auto& area : { l.roleField, l.members, l.complement, l.spectra, l.bottomBar })
        TavrelLookAndFeel::paintPanel (g, area.toFloat(), 8.0f);
    // The advanced panel and the badge come after the loop so that they stay on top wherever they
    // overlap the panels painted there.
    if (advancedOpen)
        TavrelLookAndFeel::paintPanel (g, l.advanced.toFloat(), 6.0f);
    TavrelLookAndFeel::paintPanel (g, l.statusBadge.toFloat(), 6.0f);
}

void paintHeader (juce::Graphics& g, const PaintContext& c)
{
    const auto area = c.layout.header;
    if (c.logo != nullptr)
    {
        // Scaled to fit the box with its proportions kept, against the left edge and centred
        // vertically.
        c.logo->drawWithin (g, { 14.0f, 12.0f, 210.0f, 34.0f }, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    }
    else
    {
        draw (g, "QUILLMERE", { 14, 12, 210, 34 }, bold (22.0f), Palette::white);
        draw (g, "FX", { 162, 12, 210, 34 }, bold (22.0f), Palette::orange);
    }

    draw (g, "TAVREL", { 254, 0, 116, area.getHeight() }, bold (25.0f), Palette::white);

    // Narrower editors leave out the tagline, whose box reaches to x = 496.
    if (c.width >= 1100)
        fitted (g, "COMPLEMENTARY\nLAYER PROCESSOR", { 374, 18, 122, 32 }, plain (10.5f), Palette::grey, juce::Justification::centredLeft, 2);
}

// The header, group bar and spectra parts take only the layout, width and logo from the context,
// no readouts. Their changing counterparts, such as paintGroupBar and paintSpectra, are not called
// here and have to be drawn separately.
void paintFixedParts (juce::Graphics& g, const PaintContext& c)
{
    paintHeader (g, c);
    paintGroupBarFixed (g, c);
    paintRoleFieldFixed (g, c);
    paintComplementFixed (g, c);
    paintLocalProtectionFixed (g, c);
    paintMembersFixed (g, c);
    paintSpectraFixed (g, c);
}

void paintGroupBarFixed (juce::Graphics& g, const PaintContext& c)
{
    const auto area = c.layout.groupBar;
    draw (g, "GROUP", { 22, area.getY(), 62, area.getHeight() }, bold (13.0f), Palette::orange);
    draw (g, "ROLE", { c.layout.roleBox.getX() - 54, area.getY(), 46, area.getHeight() }, bold (13.0f), Palette::orange);
}

void paintGroupBar (juce::Graphics& g, const PaintContext& c)
{
    const auto area = c.layout.groupBar;
    const auto& view = c.readouts.groupView;
    draw (g, EditorTexts::memberCount (view.memberCount), { c.layout.groupRenameButton.getRight() + 14, area.getY(), 100, area.getHeight() },
          plain (13.0f), Palette::grey);

    // The box ends 66 px left of the role box, 12 px before the ROLE label that paintGroupBarFixed
    // places 54 px left of it.
    const juce::Rectangle<int> sync (c.layout.roleBox.getX() - 196, area.getY() + 12, 130, 32);
    // A full group keeps the lamp dark even when a peer is active.
    const bool lit = ! EditorTexts::isGroupFull (view) && EditorTexts::hasActivePeer (view);
    TavrelLookAndFeel::paintLamp (g, juce::Rectangle<float> (18.0f, 18.0f).withCentre ({ (float) sync.getX() + 18.0f, (float) sync.getY() + 16.0f }),
                                  lit, c.artwork);
    draw (g, EditorTexts::groupSync (view), { sync.getX() + 36, sync.getY(), 94, 32 }, plain (13.0f), Palette::white);
}

void paintBottomBar (juce::Graphics& g, const PaintContext& c)
{
    const auto badge = c.layout.statusBadge;

    const auto& r = c.readouts;
    // Any one of these turns the lamp off: no valid role, bypass, a reanalysis countdown still
    // above 0, a full group or non-finite input. An idle analysis does not; it only reaches the
    // badge text.
    const bool lit = r.localRole.valid && ! r.bypassed && c.reanalyzeCountdown <= 0 && ! EditorTexts::isGroupFull (r.groupView)
                  && ! r.meters.nonFiniteInput;
    TavrelLookAndFeel::paintLamp (g, juce::Rectangle<float> (18.0f, 18.0f).withCentre ({ (float) badge.getX() + 20.0f, (float) badge.getY() + (float) badge.getHeight() / 2.0f }),
                                  lit, c.artwork);
    // The 46 px are the 40 px up to the text plus 6 px of right margin.
    fitted (g, EditorTexts::statusBadge (r.statusText, r.maxCutDb, c.reanalyzeCountdown, c.analysisIdle),
            { badge.getX() + 40, badge.getY(), std::max (0, badge.getWidth() - 46), badge.getHeight() }, plain (12.0f), Palette::white,
            juce::Justification::centredLeft, 1);
}

} // namespace tavrel
