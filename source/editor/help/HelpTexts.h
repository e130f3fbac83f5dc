#pragma once

#include <juce_core/juce_core.h>

namespace tavrel::HelpTexts
{

/** The explanation of a control by its component ID; empty for a control without one. */
juce::String forComponentId (const juce::String& componentId);

/** The explanation shared by the five UI scale buttons. */
juce::String uiScale();

/** Explanations of this layer's member row and of the rows of the other members. */
juce::String yourLayer();
juce::String peerLayer();

} // namespace tavrel::HelpTexts
