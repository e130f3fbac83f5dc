/*
 * Paints the window's static layers into an image at device resolution and, until something they
 * depend on changes, answers later paints by drawing that image back.
 */
#include "editor/BackgroundCache.h"

#include "editor/OpaqueImageDrawing.h"

namespace tavrel
{

void BackgroundCache::paint (juce::Graphics& g, juce::Rectangle<int> bounds, const PaintContext& context)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto size = (bounds.toFloat() * scale).getSmallestIntegerContainer();
    // Written as a negation so that a NaN scale also lands here, where the parts are painted
    // directly and the cache stays untouched.
    if (! (scale > 0.0f) || size.isEmpty())
    {
        paintBackgrounds (g, context.layout, context.advancedOpen);
        paintFixedParts (g, context);
        return;
    }

    const auto rowsNow = memberRowKinds (context.readouts);
    if (image.getBounds() != size || pixelScale != scale || advancedOpen != context.advancedOpen || windowBounds != bounds
        || rows != rowsNow)
    {
        // Opaque throughout, so kept without alpha: drawn back, its pixels are copied, not blended.
        image = juce::Image (juce::Image::RGB, size.getWidth(), size.getHeight(), false);
        // The image starts uncleared, so the painting must cover every pixel.
        juce::Graphics cacheGraphics (image);
        cacheGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintBackgrounds (cacheGraphics, context.layout, context.advancedOpen);
        paintFixedParts (cacheGraphics, context);
        pixelScale = scale;
        advancedOpen = context.advancedOpen;
        windowBounds = bounds;
        rows = rowsNow;
    }
    // The inverse scale cancels the context's own: at 2.0, drawing at 0.5 maps one image pixel to
    // one device pixel.
    drawOpaqueImage (g, image, juce::AffineTransform::scale (1.0f / scale));
}

} // namespace tavrel
