#pragma once

#include "editor/EditorPainting.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavrel
{

/** The window's backgrounds and fixed parts (paintBackgrounds, paintFixedParts) kept in an
    image of device pixels and drawn back one to one: filling the panels' gradients is most of a
    frame's work, and they change only with the size, the pixel scale, ADVANCED and the group's
    membership, which the cache is made again for.

    Threads: message thread only (it paints). */
class BackgroundCache
{
public:
    /** Paints the backgrounds and fixed parts of a window of these bounds, from the cache when
        it was made for the same. */
    void paint (juce::Graphics&, juce::Rectangle<int> windowBounds, const PaintContext&);

private:
    juce::Image image;
    float pixelScale = 0.0f;
    bool advancedOpen = false;
    juce::Rectangle<int> windowBounds;
    MemberRowKinds rows {};
};

} // namespace tavrel
