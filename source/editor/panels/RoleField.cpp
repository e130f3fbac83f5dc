// The role field: a triangle with Attack at the top and Body and Tail at the bottom corners, in
// which every member of the group is a bubble placed by its role shares, this layer's on top.

#include "editor/EditorPainting.h"
#include "editor/EditorTexts.h"
#include "editor/Palette.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

namespace
{
    using namespace PaintText;
    constexpr float pi = juce::MathConstants<float>::pi;

    struct Bubble
    {
        const MemberView* member = nullptr;
        float cx = 0.0f, cy = 0.0f, d = 0.0f;

        juce::Rectangle<float> box() const { return { cx - d / 2.0f, cy - d / 2.0f, d, d }; }
    };

    void paintBubble (juce::Graphics& g, juce::Rectangle<float> b, const juce::String& fullName, const juce::String& label, bool isSelf,
                      float strength, bool isLeader, juce::Colour colour)
    {
        const auto name = fullName.substring (0, 10);
        g.setColour (Palette::raised);
        g.fillEllipse (b);
        g.setColour (isSelf || isLeader ? Palette::orange : colour.withAlpha ((juce::uint8) 217));
        const float ringWidth = isLeader ? 2.6f : isSelf ? 2.0f : 1.4f;
        g.drawEllipse (b, ringWidth);

        // Strength: an arc from 1.7 pi, growing clockwise with the strength.
        const float rx = std::max (0.0f, b.getWidth() - 16.0f) / 2.0f, ry = std::max (0.0f, b.getHeight() - 16.0f) / 2.0f;
        juce::Path arc;
        arc.addCentredArc (b.getX() + 8.0f + rx, b.getY() + 8.0f + ry, rx, ry, 0.0f, 1.7f * pi,
                           (1.7f + 0.42f * std::clamp (strength, 0.0f, 1.0f)) * pi, true);
        g.setColour (Palette::cyan);
        g.strokePath (arc, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // Both lines keep inside the ring, with two pixels of air where the ring is narrowest
        // across the line, and are squeezed or made smaller to fit there rather than touch it.
        const auto insideRing = [b, ringWidth] (int top, int height)
        {
            const float radius = b.getWidth() / 2.0f;
            const float farthest = std::max (std::abs ((float) top - radius), std::abs ((float) (top + height) - radius));
            const float halfChord = std::sqrt (std::max (0.0f, radius * radius - farthest * farthest));
            const int inset = (int) std::ceil (radius - halfChord + ringWidth / 2.0f + 2.0f);
            return b.toNearestInt().withTrimmedTop (top).withHeight (height).reduced (inset, 0);
        };
        fitted (g, name, insideRing (24, 15), bold (13.0f), Palette::white, juce::Justification::centredTop, 1);
        fitted (g, isLeader ? juce::String ("LEADER") : label, insideRing (42, 12), plain (10.0f), isLeader ? Palette::orange : colour,
                juce::Justification::centredTop, 1);

        // The role dot sits under the label even in the smallest bubble (66 px: the label's capitals
        // end about 52 px down), clear of the ring.
        g.setColour (colour);
        g.fillEllipse (b.getX() + b.getWidth() / 2.0f - 3.0f, b.getBottom() - 11.0f, 6.0f, 6.0f);
        if (isLeader)
        {
            g.setColour (Palette::orange);
            g.fillEllipse (b.getX() + b.getWidth() / 2.0f - 4.0f, b.getY() - 9.0f, 8.0f, 8.0f);
        }
    }

    /** Pushes overlapping bubbles apart along the line between them, two passes over all pairs. */
    void separate (std::array<Bubble, processedGroupSize>& bubbles, int n)
    {
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j)
                {
                    auto& a = bubbles[(size_t) i];
                    auto& b = bubbles[(size_t) j];
                    float dx = b.cx - a.cx, dy = b.cy - a.cy;
                    float dist = std::sqrt (dx * dx + dy * dy);
                    const float need = 0.52f * (a.d + b.d);
                    if (dist >= need)
                        continue;
                    if (dist < 1.0f)
                    {
                        dx = 1.0f;
                        dy = 0.0f;
                        dist = 1.0f;
                    }
                    const float push = (need - dist) / 2.0f;
                    a.cx -= push * dx / dist;
                    a.cy -= push * dy / dist;
                    b.cx += push * dx / dist;
                    b.cy += push * dy / dist;
                }
    }
/** Where the role field's bubbles go: one per member of the view, pushed apart where they
    overlap and kept inside the picker, and this layer's own, which is where a role drag starts.
    Worked out from the layout and the readouts alone, so painting and the mouse agree. */
struct BubblePlacement
{
    std::array<Bubble, processedGroupSize> bubbles {};
    int count = 0;
    juce::Rectangle<float> own;
    bool selfInView = false;
};

BubblePlacement placeBubbles (const EditorLayout& layout, const EditorReadouts& r)
{
    const auto& view = r.groupView;
    const auto p = layout.rolePicker.toFloat();

    BubblePlacement placed;
    const int n = std::clamp ((int) view.memberCount, 0, processedGroupSize);
    placed.count = n;
    const float base = n <= 2 ? 76.0f : 66.0f;
    auto& bubbles = placed.bubbles;
    for (int m = 0; m < n; ++m)
    {
        const auto& e = view.members[(size_t) m];
        bubbles[(size_t) m] = { &e, p.getX() + p.getWidth() * e.role.fieldX, p.getY() + p.getHeight() * e.role.fieldY,
                                base + 12.0f * e.role.strength };
    }
    separate (bubbles, n);
    for (int m = 0; m < n; ++m)
    {
        auto& b = bubbles[(size_t) m];
        const float radius = 0.35f * b.d;
        b.cx = std::clamp (b.cx, p.getX() + radius, std::max (p.getX() + radius, p.getRight() - radius));
        b.cy = std::clamp (b.cy, p.getY() + radius, std::max (p.getY() + radius, p.getBottom() - radius));
        if (b.member->isSelf)
        {
            placed.own = b.box();
            placed.selfInView = true;
        }
    }

    if (! placed.selfInView)
    {
        const auto& own = r.localRole;
        const float x = own.valid ? own.fieldX : (float) r.roleTarget.x;
        const float y = own.valid ? own.fieldY : (float) r.roleTarget.y;
        placed.own = juce::Rectangle<float> (76.0f, 76.0f).withCentre ({ p.getX() + p.getWidth() * x, p.getY() + p.getHeight() * y });
    }
    return placed;
}
} // namespace

juce::Rectangle<float> roleFieldOwnBubble (const EditorLayout& layout, const EditorReadouts& readouts)
{
    return placeBubbles (layout, readouts).own;
}

void paintRoleFieldFixed (juce::Graphics& g, const PaintContext& c)
{
    const auto area = c.layout.roleField;
    const int textWidth = std::max (0, area.getWidth() - 36);
    const int titleHeight = std::min (24, std::max (0, area.getHeight() - 36));
    draw (g, "ROLE FIELD", { area.getX() + 18, area.getY() + 18, textWidth, titleHeight }, bold (17.0f), Palette::white);
    draw (g, "LAYER CONTRIBUTION & RELATION", { area.getX() + 18, area.getY() + 18 + titleHeight, textWidth, 22 }, plain (12.0f), Palette::grey);

    const auto p = c.layout.rolePicker.toFloat();
    const juce::Point<float> apex (p.getCentreX(), p.getY() + 8.0f), left (p.getX() + 12.0f, p.getBottom() - 8.0f),
        right (p.getRight() - 12.0f, p.getBottom() - 8.0f);

    juce::Path triangle;
    triangle.startNewSubPath (apex);
    triangle.lineTo (right);
    triangle.lineTo (left);
    triangle.closeSubPath();
    g.setColour (Palette::outline);
    g.strokePath (triangle, juce::PathStrokeType (1.2f));

    const juce::Point<float> inner (p.getCentreX(), p.getCentreY() + 16.0f);
    g.setColour (juce::Colour (0xa62a2a2e));
    g.drawLine ({ apex, { p.getCentreX(), left.y } }, 1.0f);
    g.drawLine ({ left, inner }, 1.0f);
    g.drawLine ({ right, inner }, 1.0f);

    g.setColour (juce::Colour (0x8c2a2a2e));
    for (const float diameter : { 210.0f, 105.0f })
        g.drawEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (p.getCentre()), 1.0f);

    draw (g, "ATTACK", juce::Rectangle<float> (apex.x - 50.0f, apex.y - 32.0f, 100.0f, 24.0f).toNearestInt(), bold (15.0f), Palette::orange,
          juce::Justification::centred);
    draw (g, "BODY", juce::Rectangle<float> (left.x - 35.0f, left.y + 8.0f, 70.0f, 24.0f).toNearestInt(), bold (15.0f), Palette::cyan,
          juce::Justification::centred);
    draw (g, "TAIL", juce::Rectangle<float> (right.x - 35.0f, right.y + 8.0f, 70.0f, 24.0f).toNearestInt(), bold (15.0f), Palette::violet,
          juce::Justification::centred);
}

void paintRoleField (juce::Graphics& g, const PaintContext& c)
{
    const auto area = c.layout.roleField;
    const auto& r = c.readouts;
    const auto& view = r.groupView;

    // The legend stays here, over the bubbles: a bubble near the top right may reach under it.
    const auto placed = placeBubbles (c.layout, r);
    for (const bool selfPass : { false, true })
        for (int m = 0; m < placed.count; ++m)
        {
            const auto& b = placed.bubbles[(size_t) m];
            const auto& e = *b.member;
            if (e.isSelf != selfPass)
                continue;
            paintBubble (g, b.box(), EditorTexts::memberName (e, r.alias), EditorTexts::bubbleLabel (e.role), e.isSelf, e.role.strength,
                         e.isLeader, roleColour (e.role));
        }

    // This layer outside the view (not registered, or not yet read): drawn from its own data.
    if (! placed.selfInView)
    {
        const auto& own = r.localRole;
        const bool leader = view.leaderId != 0 && view.leaderId == r.ownMemberId;
        paintBubble (g, placed.own, r.alias, EditorTexts::bubbleLabel (own), true, own.valid ? own.strength : 0.0f, leader, roleColour (own));
    }

    // Legend.
    const float x0 = (float) area.getRight() - 94.0f;
    static const char* const legend[] { "ONSET", "WEIGHT", "DECAY" };
    static const juce::Colour legendColours[] { Palette::orange, Palette::cyan, Palette::violet };
    for (int i = 0; i < 3; ++i)
    {
        const float y = (float) area.getY() + 56.0f + 22.0f * (float) i;
        g.setColour (legendColours[i]);
        g.fillEllipse (x0, y, 7.0f, 7.0f);
        draw (g, legend[i], juce::Rectangle<float> (x0 + 24.0f, y - 4.0f, 66.0f, 14.0f).toNearestInt(), plain (11.0f), Palette::grey);
    }
}

} // namespace tavrel
