/*
 * Draws the window's panels and bars into the Graphics it is handed, placed by the layout's
 * rectangles and filled in from the readouts. Within a painter the order of calls is the stacking
 * order: a fill or panel comes first and its texts and lamps go over it. Small helpers supply the
 * fonts, the single-line text and the title pair of the large panels. The group bar and the bottom
 * bar take their idea of a full group from the same test, so the two lamps go dark together when
 * the group is full.
 */
#include "editor/EditorPainting.h"

#include "editor/Palette.h"
#include "editor/TavrelLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

namespace
{
    juce::Font plain (float height) { return juce::Font (height); }
    juce::Font bold (float height) { return juce::Font (height, juce::Font::bold); }

    // Leaves its font and colour set on g, so code that draws afterwards must set its own. A text
    // too long for the box ends in an ellipsis.
    void text (juce::Graphics& g, const juce::String& t, juce::Rectangle<int> box, juce::Font font, juce::Colour colour,
               juce::Justification justification = juce::Justification::centredLeft)
    {
        g.setFont (font);
        g.setColour (colour);
        g.drawText (t, box, justification, true);
    }

    /** A panel's title and the line under it, as every large panel has them. */
    void panelTitles (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle)
    {
        const int w = std::max (0, area.getWidth() - 36);
        // The title gives up height when the area is shorter than 60, and the subtitle moves up
        // with it. An area 50 high leaves 14 for the title, so the subtitle starts 32 below the
        // top.
        const int titleHeight = std::min (24, std::max (0, area.getHeight() - 36));
        text (g, title, { area.getX() + 18, area.getY() + 18, w, titleHeight }, bold (17.0f), Palette::white);
        text (g, subtitle, { area.getX() + 18, area.getY() + 18 + titleHeight, w, 22 }, plain (12.0f), Palette::grey);
    }
} // namespace

// A count equal to processedGroupSize is not yet full in this sense; it takes one member more, or
// a group marked unavailable.
bool isGroupFull (const GroupView& view)
{
    return view.unavailable || view.memberCount > processedGroupSize;
}

// True once a member other than this layer has an analysis. The count is clamped because an
// over-full group reports more members than the loop may index.
bool hasActivePeer (const GroupView& view)
{
    const int n = std::clamp ((int) view.memberCount, 0, processedGroupSize);
    for (int m = 0; m < n; ++m)
        if (! view.members[(size_t) m].isSelf && view.members[(size_t) m].hasAnalysis)
            return true;
    return false;
}

juce::Colour roleColour (const RoleEstimate& role)
{
    if (! role.valid)
        return Palette::grey;
    // Ties go to Attack first, then to Body: shares of 0.4, 0.4 and 0.2 give orange, and 0.2, 0.4
    // and 0.4 give cyan.
    if (role.attackShare >= role.bodyShare && role.attackShare >= role.tailShare)
        return Palette::orange;
    return role.bodyShare >= role.tailShare ? Palette::cyan : Palette::violet;
}

//==============================================================================
void paintHeader (juce::Graphics& g, const PaintContext& c)
{
    const auto area = c.layout.header;
    g.setColour (Palette::base);
    g.fillRect (area);
    g.setColour (Palette::orange);
    g.fillRect (area.getX(), area.getBottom() - 2, area.getWidth(), 2);

    const juce::Rectangle<float> wordmark (14.0f, 12.0f, 210.0f, 34.0f);
    if (c.logo != nullptr)
    {
        // The placement keeps the logo's proportions, fitting it inside the box against the left
        // edge and centred vertically.
        c.logo->drawWithin (g, wordmark, juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    }
    else
    {
        text (g, "QUILLMERE", { 14, 12, 210, 34 }, bold (22.0f), Palette::white);
        text (g, "FX", { 162, 12, 210, 34 }, bold (22.0f), Palette::orange);
    }

    g.setColour (Palette::outline);
    g.fillRect (236, 20, 1, 28);
    text (g, "TAVREL", { 254, 0, 116, area.getHeight() }, bold (25.0f), Palette::white);

    // The two-line tagline reaches from 374 to 496 and is left out below a width of 1100, so at
    // the minimum width of 1000 it is absent.
    if (c.width >= 1100)
    {
        g.setFont (plain (10.5f));
        g.setColour (Palette::grey);
        g.drawFittedText ("COMPLEMENTARY\nLAYER PROCESSOR", { 374, 18, 122, 32 }, juce::Justification::centredLeft, 2);
    }
}

void paintGroupBar (juce::Graphics& g, const PaintContext& c)
{
    const auto area = c.layout.groupBar;
    const auto& view = c.readouts.groupView;
    g.setColour (Palette::groupBar);
    g.fillRect (area);
    g.setColour (Palette::line);
    g.fillRect (area.getX(), area.getBottom() - 1, area.getWidth(), 1);

    text (g, "GROUP", { 22, area.getY(), 62, area.getHeight() }, bold (13.0f), Palette::orange);
    // The count is shown unclamped, so an over-full group reads as its real number. Only exactly 1
    // takes the singular; 0 gives "0 MEMBERS".
    const auto count = juce::String (view.memberCount) + (view.memberCount == 1 ? " MEMBER" : " MEMBERS");
    text (g, count, { c.layout.groupRenameButton.getRight() + 14, area.getY(), 100, area.getHeight() }, plain (13.0f), Palette::grey);
    text (g, "ROLE", { c.layout.roleBox.getX() - 54, area.getY(), 46, area.getHeight() }, bold (13.0f), Palette::orange);

    // Anchored to the role box's left edge, so it moves with that box. It ends 66 before the box,
    // which leaves a gap of 12 to the ROLE label starting 54 before it.
    const juce::Rectangle<int> sync (c.layout.roleBox.getX() - 196, area.getY() + 12, 130, 32);
    const bool full = isGroupFull (view);
    const bool active = hasActivePeer (view);
    TavrelLookAndFeel::paintLamp (g, juce::Rectangle<float> (18.0f, 18.0f).withCentre ({ (float) sync.getX() + 18.0f, (float) sync.getY() + 16.0f }),
                                  ! full && active, c.artwork);
    // The first state that applies wins, so a full group hides a ready peer. PEER IDLE means that
    // others are present but none of them has an analysis yet.
    const char* state = full ? "GROUP FULL" : active ? "SYNC READY" : view.hasOthers ? "PEER IDLE" : "LOCAL ONLY";
    text (g, state, { sync.getX() + 36, sync.getY(), 94, 32 }, plain (13.0f), Palette::white);
}

juce::Rectangle<float> paintRoleField (juce::Graphics& g, const PaintContext& c)
{
    const auto area = c.layout.roleField;
    TavrelLookAndFeel::paintPanel (g, area.toFloat(), 8.0f);
    panelTitles (g, area, "ROLE FIELD", "LAYER CONTRIBUTION & RELATION");

    // This layer's bubble where its role (or its pinned target) puts it.
    const auto picker = c.layout.rolePicker.toFloat();
    const auto& role = c.readouts.localRole;
    // Both coordinates are fractions of the picker area. An estimate that is not valid falls back
    // to the pinned target, so the bubble still has a place before any analysis.
    const float x = role.valid ? role.fieldX : (float) c.readouts.roleTarget.x;
    const float y = role.valid ? role.fieldY : (float) c.readouts.roleTarget.y;
    // The centre is the picker's corner plus the fraction of its size: a picker 200 wide starting
    // at 100 with x = 0.5 puts the centre at 200. The bubble is 76 across and can reach past the
    // picker's edge when the fraction is near 0 or 1.
    const auto bubble = juce::Rectangle<float> (76.0f, 76.0f).withCentre ({ picker.getX() + picker.getWidth() * x, picker.getY() + picker.getHeight() * y });
    g.setColour (Palette::raised);
    g.fillEllipse (bubble);
    g.setColour (Palette::orange);
    g.drawEllipse (bubble, 2.0f);
    return bubble;
}

void paintComplementPanel (juce::Graphics& g, const PaintContext& c)
{
    const auto area = c.layout.complement;
    TavrelLookAndFeel::paintPanel (g, area.toFloat(), 8.0f);
    // The column's height caps the title at 24 or less, and the subtitle starts where the capped
    // title ends, so both lines must use the same limit.
    const int a = c.layout.columnHeight;
    text (g, "COMPLEMENT", { c.layout.columnX, area.getY() + 18, c.layout.columnWidth, std::min (24, a) }, bold (18.0f), Palette::white,
          juce::Justification::centred);
    text (g, "ROLE SEPARATION AMOUNT", { c.layout.columnX, area.getY() + 18 + std::min (24, a), c.layout.columnWidth, 22 }, plain (11.5f),
          Palette::grey, juce::Justification::centred);
    // The complement arrives as a fraction, so 0.35 is shown as "35 %".
    text (g, juce::String (juce::roundToInt (100.0 * c.complement)) + " %", c.layout.valueRow, bold (22.0f), Palette::white,
          juce::Justification::centred);
}

void paintLocalProtection (juce::Graphics& g, const PaintContext& c)
{
    // Nothing is drawn while the ADVANCED section is closed, whatever rectangle the layout holds
    // for it.
    if (! c.advancedOpen)
        return;
    const auto area = c.layout.advanced;
    TavrelLookAndFeel::paintPanel (g, area.toFloat(), 6.0f);
    const auto inner = area.reduced (10, 6);
    text (g, "LOCAL PROTECTION", inner.withHeight (18), bold (13.0f), Palette::orange);
}

void paintMembersPanel (juce::Graphics& g, const PaintContext& c)
{
    const auto area = c.layout.members;
    TavrelLookAndFeel::paintPanel (g, area.toFloat(), 8.0f);
    panelTitles (g, area, "MEMBERS", "EFFECTIVE ROLE CONTRIBUTIONS");
    // The cards are drawn for every row of the layout, occupied or not.
    for (const auto& row : c.layout.memberRows)
        TavrelLookAndFeel::paintPanel (g, row.toFloat(), 5.0f);
}

void paintSpectra (juce::Graphics& g, const PaintContext& c)
{
    const auto area = c.layout.spectra;
    TavrelLookAndFeel::paintPanel (g, area.toFloat(), 8.0f);
    const auto inner = area.reduced (18, 14);
    text (g, "STACK ANALYSIS", inner.withWidth (std::min (182, inner.getWidth())).withHeight (26), bold (16.0f), Palette::white);
}

void paintBottomBar (juce::Graphics& g, const PaintContext& c)
{
    TavrelLookAndFeel::paintPanel (g, c.layout.bottomBar.toFloat(), 8.0f);
    const auto badge = c.layout.statusBadge;
    TavrelLookAndFeel::paintPanel (g, badge.toFloat(), 6.0f);

    const auto& r = c.readouts;
    auto status = r.statusText;
    // Written as a negated comparison so that a NaN cut also counts as nothing removed; a plain
    // "less than" would let it through.
    if (status == "DELTA LISTEN" && ! (r.maxCutDb >= 0.05f))
        status = "DELTA: NOTHING REMOVED";
    // Reanalysis overrides whatever was chosen above, the delta text included. The idle text
    // replaces only the four states named in its condition, so other statuses stay visible while
    // the analysis is idle.
    if (c.reanalyzeCountdown >= 1)
        status = "REANALYZING";
    else if (c.analysisIdle && (status == "GROUP READY" || status == "ONE MEMBER" || status == "GROUP SYNCING" || status == "LOW CONFIDENCE"))
        status = "ANALYSIS IDLE";

    // The lamp needs a valid role, no bypass, no running reanalysis, room in the group and finite
    // input; any one of them failing turns it dark.
    const bool lit = r.localRole.valid && ! r.bypassed && c.reanalyzeCountdown <= 0 && ! isGroupFull (r.groupView)
                  && ! r.meters.nonFiniteInput;
    TavrelLookAndFeel::paintLamp (g, juce::Rectangle<float> (18.0f, 18.0f).withCentre ({ (float) badge.getX() + 20.0f, (float) badge.getY() + (float) badge.getHeight() / 2.0f }),
                                  lit, c.artwork);
    // The fitted text squeezes a long status into a single line. The 46 taken off the width is the
    // 40 left for the lamp plus a right margin of 6.
    g.setFont (plain (12.0f));
    g.setColour (Palette::white);
    g.drawFittedText (status, { badge.getX() + 40, badge.getY(), std::max (0, badge.getWidth() - 46), badge.getHeight() },
                      juce::Justification::centredLeft, 1);
}

} // namespace tavrel
