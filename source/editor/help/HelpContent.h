#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tavrel
{

/** The help card's text for one tab (0 GUIDE, 1 CONTROLS, 2 RECIPES, 3 ABOUT), as styled runs,
    justified top-left and wrapped by word. The ABOUT tab names the maker's imprint and web host,
    settings of the build. */
juce::AttributedString helpContent (int tab);

} // namespace tavrel
