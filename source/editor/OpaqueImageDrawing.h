#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tavrel
{

/** Draws an opaque RGB picture exactly as g.drawImageTransformed (picture, pictureToContext) does.

    Where the framework would copy it one to one (a transform that comes to a whole-pixel
    translation on the device, an opaque colour) into its software renderer's image with alpha,
    which is what a window paints into on Linux, the framework converts every pixel through its
    general blending routine: for the window's background at 200 % that was over half of a frame.
    Here the rows the clip covers fully are converted in a tight loop instead; every partly
    covered pixel still goes through the framework's own routine, and anything else (another
    renderer, transform, pixel format or a translucent colour) is handed to the framework as is.

    Returns whether the tight loop drew it. Message thread only, as painting is. */
bool drawOpaqueImage (juce::Graphics& g, const juce::Image& picture, const juce::AffineTransform& pictureToContext);

} // namespace tavrel
