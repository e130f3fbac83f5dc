#pragma once

#include "engine/EngineTypes.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tavrel
{

/** Cleaning and snapping rules for the non-parameter properties the processor keeps. */

/** Line breaks and tabs become spaces, the text is trimmed, cut to 24 characters and trimmed
    again. Used for group names, where an empty result stays empty. */
juce::String cleanDisplayName (const juce::String& text);

/** cleanDisplayName, with an empty result becoming "LOCAL". */
juce::String sanitiseAlias (const juce::String& text);

/** The window scales the plug-in offers and stores, smallest first. */
inline constexpr std::array<float, 5> offeredUiScales { 0.75f, 1.0f, 1.25f, 1.5f, 2.0f };

/** The nearest of offeredUiScales: 0.75, 1.0, 1.25, 1.5 and 2.0 (an exact tie keeps the smaller); 1.0 for
    non-finite input. */
float snapUiScale (double scale);

/** A point of the role field; by default the neutral point, where a layer with no role sits
    (the engine's neutralFieldPoint, the same decimals in single precision). */
struct RolePoint
{
    double x = 0.5;
    double y = 0.58;
};
inline constexpr RolePoint neutralRolePoint {};

/** Both coordinates limited to 0..1; a point with a non-finite coordinate becomes the centre. */
RolePoint clampRolePoint (double x, double y);

/** Where a role sits in the role field; Auto (or anything else) is the centre. */
RolePoint rolePoint (int role);

} // namespace tavrel
