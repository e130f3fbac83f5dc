#pragma once

#include "editor/EditorArtwork.h"
#include "editor/EditorLayout.h"
#include "editor/EditorReadouts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavrel
{

/** What the window's painters draw from: the layout, the tick's copy of the readouts and the
    few states of the window itself. Built by the editor for each paint; the painters keep no
    state of their own. */
struct PaintContext
{
    const EditorLayout& layout;
    const EditorReadouts& readouts;
    const EditorArtwork* artwork = nullptr;
    const juce::Drawable* logo = nullptr;
    int width = 0;
    bool advancedOpen = false;
    bool analysisIdle = false;
    int reanalyzeCountdown = 0;
    double complement = 0.0, preserve = 0.0;
    bool roleLockOn = false;
    bool nameEditorVisible = false;
};

/** A role's colour: orange Attack, cyan Body, violet Tail by the dominant share; grey when the
    estimate is not valid. */
juce::Colour roleColour (const RoleEstimate&);

// Shared drawing of texts, in the conventions of every panel: the default sans-serif face at a
// height, plain or bold; drawn with an ellipsis when too long, or fitted (squeezed and wrapped
// within a number of lines).
namespace PaintText
{
    juce::Font plain (float height);
    juce::Font bold (float height);
    void draw (juce::Graphics&, const juce::String&, juce::Rectangle<int> box, juce::Font, juce::Colour,
               juce::Justification = juce::Justification::centredLeft);
    void fitted (juce::Graphics&, const juce::String&, juce::Rectangle<int> box, juce::Font, juce::Colour, juce::Justification,
                 int maximumLines);
} // namespace PaintText

/** Everything of the window that depends only on its layout: the black background, the header's
    and the group bar's fills and lines, and every panel's gradient. The other painters draw on
    top of it; the panels do not overlap, so painting all backgrounds first changes nothing. The
    window keeps this in an image, as filling the gradients is most of a frame's work. */
void paintBackgrounds (juce::Graphics&, const EditorLayout&, bool advancedOpen);

/** What does not change while the window keeps its size and its ADVANCED section: the logo, the
    titles and labels, the role field's triangle and rings, the spectra's grid, the fixed texts of
    the complement and protection panels. Each of these is painted before anything that changes
    in its panel and nothing that changes lies under it, so painting them all ahead of the rest
    gives the same pixels; the window keeps them in its background image with the panels. Uses
    the context's layout, logo, width and advancedOpen, and the members panel's row kinds. */
void paintFixedParts (juce::Graphics&, const PaintContext&);

/** What each row of the members panel shows: a free slot, another member or this layer. The
    rows' cards, outlines, empty tracks and the free slots' invitations are fixed parts: they
    change only when a member joins or leaves. */
enum class MemberRowKind : uint8_t
{
    free,
    member,
    self
};
using MemberRowKinds = std::array<MemberRowKind, processedGroupSize>;
MemberRowKinds memberRowKinds (const EditorReadouts&);

// The painters of each panel's fixed parts, which paintFixedParts calls.
void paintHeader (juce::Graphics&, const PaintContext&);
void paintGroupBarFixed (juce::Graphics&, const PaintContext&);
void paintRoleFieldFixed (juce::Graphics&, const PaintContext&);
void paintComplementFixed (juce::Graphics&, const PaintContext&);
void paintLocalProtectionFixed (juce::Graphics&, const PaintContext&);
void paintMembersFixed (juce::Graphics&, const PaintContext&);
void paintSpectraFixed (juce::Graphics&, const PaintContext&);

// The painters of what changes, on top of the fixed parts.
void paintGroupBar (juce::Graphics&, const PaintContext&);

/** Paints the role field and returns the rectangle of this layer's bubble (where a drag of the
    layer's role starts). */
void paintRoleField (juce::Graphics&, const PaintContext&);
/** Where this layer's own bubble sits in the role field (where a role drag starts). */
juce::Rectangle<float> roleFieldOwnBubble (const EditorLayout&, const EditorReadouts&);

void paintComplementPanel (juce::Graphics&, const PaintContext&);
void paintLocalProtection (juce::Graphics&, const PaintContext&);
void paintMembersPanel (juce::Graphics&, const PaintContext&);
void paintSpectra (juce::Graphics&, const PaintContext&);
void paintBottomBar (juce::Graphics&, const PaintContext&);

} // namespace tavrel
