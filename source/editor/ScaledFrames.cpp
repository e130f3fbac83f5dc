/*
 * Draws one frame of a filmstrip, straight from the strip or through a small store of frames
 * already resampled to device pixels. A draw looks for an entry with the same strip data, frame,
 * size and scale. On a miss the least recently used entry is replaced by a freshly resampled
 * image. Either way the stored image is then drawn at the inverse scale.
 */
#include "editor/ScaledFrames.h"

#include <algorithm>

namespace tavrel
{

void ScaledFrames::draw (juce::Graphics& g, const juce::Image& strip, int frameHeight, int frame, juce::Rectangle<int> area)
{
    const auto drawDirectly = [&]
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, frame * frameHeight,
                     strip.getWidth(), frameHeight);
    };

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const bool wholeScale = scale == 1.0f || scale == 2.0f || scale == 3.0f || scale == 4.0f;
    if (! wholeScale || area.isEmpty() || ! strip.isValid() || frameHeight < 1)
    {
        drawDirectly();
        return;
    }

    const auto* pixels = strip.getPixelData();
    auto found = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) {
        return e.strip == pixels && e.frame == frame && e.width == area.getWidth() && e.height == area.getHeight() && e.scale == scale;
    });

    if (found == entries.end())
    {
        // The frame resampled with the same scale the window's transform has, so each kept pixel
        // is the one the direct draw would blend at that place.
        found = std::min_element (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        // An area of 50 x 40 at scale 2 gives an image of 100 x 80, while the transform below lets
        // the strip be drawn in logical sizes.
        const int w = juce::roundToInt ((float) area.getWidth() * scale), h = juce::roundToInt ((float) area.getHeight() * scale);
        *found = Entry { pixels, frame, area.getWidth(), area.getHeight(), scale, juce::Image (juce::Image::ARGB, w, h, true), 0 };
        juce::Graphics kept (found->image);
        kept.addTransform (juce::AffineTransform::scale (scale));
        kept.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        kept.drawImage (strip, 0, 0, area.getWidth(), area.getHeight(), 0, frame * frameHeight, strip.getWidth(), frameHeight);
        ++resampled;
    }

    // Stamps start at 1, so entries still at 0 are the first to be replaced.
    found->lastUse = ++uses;
    g.drawImageTransformed (found->image, juce::AffineTransform::scale (1.0f / scale).translated ((float) area.getX(), (float) area.getY()));
}

} // namespace tavrel
