// The members panel: one row per member of the group, this layer's first, with its name, its
// largest cut and its three role contributions; free slots invite another instance.

#include "editor/EditorPainting.h"
#include "editor/EditorTexts.h"
#include "editor/Palette.h"
#include "editor/TavrelLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

namespace
{
    using namespace PaintText;

    struct RowContent
    {
        juce::String name;
        int32_t memberId = 0;
        RoleEstimate role;
        bool isSelf = false, isLeader = false;
        float cutDb = 0.0f;
    };

    // Where a row's three contributions go: label, track and percentage per line.
    struct ContributionLines
    {
        float x0, iw, pitch, trackLength;
        int y;

        explicit ContributionLines (juce::Rectangle<float> r)
        {
            const int x = juce::roundToInt (r.getX()), w = juce::roundToInt (r.getWidth()), h = juce::roundToInt (r.getHeight());
            y = juce::roundToInt (r.getY());
            pitch = std::min (17.0f, (float) (h - 39) / 3.0f);
            x0 = (float) x + 10.0f;
            iw = (float) w - 20.0f;
            trackLength = std::max (0.0f, iw - 62.0f);
        }

        float rowY (int i) const { return (float) y + 34.0f + (float) i * pitch; }
        // The lines' text: smaller where the rows are squeezed, so that A, B and T do not touch.
        juce::Font font() const { return plain (std::clamp (pitch, 8.0f, 11.0f)); }
        juce::Rectangle<float> track (int i) const { return { x0 + 22.0f, rowY (i) + (pitch - 5.0f) / 2.0f, trackLength, 5.0f }; }
    };

    // A member's row without its readings: the card, its outline (orange for this layer), the
    // labels and the empty tracks of the three contributions.
    void paintMemberRowChrome (juce::Graphics& g, juce::Rectangle<float> r, bool isSelf)
    {
        TavrelLookAndFeel::paintPanel (g, r, 5.0f);
        g.setColour (isSelf ? juce::Colour (0xa6f8701c) : Palette::outline);
        g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f), std::max (0.0f, r.getHeight() - 1.0f), 5.0f, 1.0f);

        static const char* const labels[] { "A", "B", "T" };
        const ContributionLines lines (r);
        for (int i = 0; i < 3; ++i)
        {
            draw (g, labels[i], juce::Rectangle<float> (lines.x0, lines.rowY (i), 14.0f, lines.pitch).toNearestInt(), lines.font(), Palette::grey);
            g.setColour (Palette::pressed);
            g.fillRoundedRectangle (lines.track (i), 2.5f);
        }
    }

    // Its readings, over the chrome: name, largest cut, the contributions' bars and percentages.
    void paintMemberRow (juce::Graphics& g, juce::Rectangle<float> r, const RowContent& row, bool nameEditorVisible)
    {
        const int x = juce::roundToInt (r.getX()), y = juce::roundToInt (r.getY());
        const int w = juce::roundToInt (r.getWidth()), h = juce::roundToInt (r.getHeight());

        // The name line, with room at its right end for S and L on this layer's row.
        const juce::Rectangle<int> nameLine (x + 8, y + 6, std::max (0, w - 16), std::min (22, std::max (0, h - 12)));
        const int reserved = std::min (nameLine.getWidth(), row.isSelf ? 62 : row.isLeader ? 18 : 0);
        auto rest = nameLine.withTrimmedRight (reserved);
        const bool renaming = row.isSelf && nameEditorVisible;

        if (const auto badge = EditorTexts::cutBadge (row.cutDb); badge && ! renaming)
        {
            fitted (g, *badge, rest.removeFromRight (46), bold (10.5f), Palette::orange, juce::Justification::centredRight, 1);
            rest.removeFromRight (4);
        }
        if (! renaming)
            fitted (g, "M" + juce::String (row.memberId) + "  " + row.name, rest, bold (12.0f), Palette::white,
                    juce::Justification::centredLeft, 1);

        // The three contributions.
        static const juce::Colour colours[] { Palette::orange, Palette::cyan, Palette::violet };
        const float shares[] { row.role.attackShare, row.role.bodyShare, row.role.tailShare };
        const ContributionLines lines (r);
        for (int i = 0; i < 3; ++i)
        {
            if (row.role.valid)
            {
                g.setColour (colours[i]);
                g.fillRoundedRectangle (lines.track (i).withWidth (std::clamp (shares[i], 0.0f, 1.0f) * lines.trackLength), 2.5f);
            }
            draw (g, row.role.valid ? EditorTexts::percent (shares[i]) : juce::String ("--"),
                  juce::Rectangle<float> (lines.x0 + lines.iw - 40.0f, lines.rowY (i), 40.0f, lines.pitch).toNearestInt(), lines.font(),
                  Palette::white, juce::Justification::centredRight);
        }

        if (! row.isSelf && row.isLeader)
            draw (g, "L", nameLine.withTrimmedLeft (std::max (0, nameLine.getWidth() - 16)), bold (10.0f), Palette::orange,
                  juce::Justification::centred);
    }

    void paintFreeSlot (juce::Graphics& g, juce::Rectangle<int> row)
    {
        juce::Path outline;
        outline.addRoundedRectangle ((float) row.getX() + 0.5f, (float) row.getY() + 0.5f, (float) std::max (0, row.getWidth() - 1),
                                     (float) std::max (0, row.getHeight() - 1), 7.0f);
        const float dashes[] { 5.0f, 4.0f };
        juce::Path dashed;
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
        g.setColour (juce::Colour (0x8c2a2a2e));
        g.fillPath (dashed);
        // Two lines where the first fits; in a narrow slot the title gets a line of its own rather
        // than the first line wrapping around a lone word.
        const auto box = row.reduced (14, 12);
        const auto font = plain (11.0f);
        const bool wide = font.getStringWidthFloat ("FREE SLOT  /  Insert TAVREL on another track") <= (float) box.getWidth();
        fitted (g, wide ? "FREE SLOT  /  Insert TAVREL on another track\nand choose this group"
                        : "FREE SLOT\nInsert TAVREL on another track\nand choose this group",
                box, font, Palette::dimText, juce::Justification::centred, 4);
    }
} // namespace

namespace
{
    // Row 0 is this layer's; the others follow in the view's order.
    std::array<const MemberView*, processedGroupSize> rowsOf (const GroupView& view)
    {
        const int n = std::clamp ((int) view.memberCount, 0, processedGroupSize);
        std::array<const MemberView*, processedGroupSize> rows {};
        int next = 1;
        for (int m = 0; m < n; ++m)
        {
            const auto& e = view.members[(size_t) m];
            if (e.isSelf && rows[0] == nullptr)
                rows[0] = &e;
            else if (next < processedGroupSize)
                rows[(size_t) next++] = &e;
        }
        return rows;
    }
} // namespace

MemberRowKinds memberRowKinds (const EditorReadouts& readouts)
{
    const auto rows = rowsOf (readouts.groupView);
    MemberRowKinds kinds {};
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Row 0 shows this layer even before the group has listed it.
        if (i == 0 || rows[i] != nullptr)
            kinds[i] = i == 0 || rows[i]->isSelf ? MemberRowKind::self : MemberRowKind::member;
        else
            kinds[i] = MemberRowKind::free;
    }
    return kinds;
}

void paintMembersFixed (juce::Graphics& g, const PaintContext& c)
{
    const auto area = c.layout.members;
    const int textWidth = std::max (0, area.getWidth() - 36);
    const int titleHeight = std::min (24, std::max (0, area.getHeight() - 36));
    draw (g, "MEMBERS", { area.getX() + 18, area.getY() + 18, textWidth, titleHeight }, bold (17.0f), Palette::white);
    draw (g, "EFFECTIVE ROLE CONTRIBUTIONS",
          { area.getX() + 18, area.getY() + 42, textWidth, std::min (22, std::max (0, area.getHeight() - 36 - titleHeight)) }, plain (12.0f),
          Palette::grey);

    const auto kinds = memberRowKinds (c.readouts);
    for (size_t i = 0; i < kinds.size(); ++i)
    {
        const auto box = c.layout.memberRows[i];
        if (kinds[i] == MemberRowKind::free)
            paintFreeSlot (g, box);
        else
            paintMemberRowChrome (g, box.toFloat(), kinds[i] == MemberRowKind::self);
    }
}

void paintMembersPanel (juce::Graphics& g, const PaintContext& c)
{
    const auto& r = c.readouts;
    const auto& view = r.groupView;

    // The cards, the free slots and the empty tracks are fixed parts (see memberRowKinds).
    const auto rows = rowsOf (view);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto box = c.layout.memberRows[i];
        if (rows[i] == nullptr)
        {
            if (i == 0)
            {
                RowContent own { r.alias + " / LOCAL", view.selfId, r.localRole, true,
                                 view.leaderId != 0 && view.leaderId == r.ownMemberId, r.maxCutDb };
                paintMemberRow (g, box.toFloat(), own, c.nameEditorVisible);
            }
            continue;
        }
        const auto& e = *rows[i];
        RowContent content { EditorTexts::memberName (e, r.alias) + (e.isSelf ? " / LOCAL" : ""), e.memberId, e.role, e.isSelf, e.isLeader,
                             e.isSelf ? r.maxCutDb : e.maxCutDb };
        paintMemberRow (g, box.toFloat(), content, c.nameEditorVisible);
    }
}

} // namespace tavrel
