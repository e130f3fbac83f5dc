#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

namespace tavrel
{

/** Filmstrip frames resampled to the size they are drawn at, in device pixels, and kept for the
    next paint. High-quality resampling of a knob's frame is one of the dearest things a frame of
    the window draws, and the frame shown rarely changes between paints; drawn back one to one,
    a kept frame costs a plain blend.

    Message thread only. */
class ScaledFrames
{
public:
    /** Draws frame `frame` of `strip` (frames stacked from the top, `frameHeight` tall) into `area`
        as g.drawImage (strip, area, frame's rectangle) with high resampling quality does. At a
        device scale other than 1, 2, 3 or 4 it draws so directly: only at whole scales does a kept
        frame land on whole device pixels. A kept frame is resampled as if it stood at the device
        origin; the framework's resampling rounds its sample positions a little differently at
        every other place (a level of 255 here and there), as it already does between repaints
        whose regions start at different places. */
    void draw (juce::Graphics& g, const juce::Image& strip, int frameHeight, int frame, juce::Rectangle<int> area);

    /** How many frames have been resampled and kept so far; lets tests see a kept frame reused. */
    int getResampledCount() const noexcept { return resampled; }

private:
    struct Entry
    {
        const juce::ImagePixelData* strip = nullptr;
        int frame = -1;
        int width = 0, height = 0;
        float scale = 0.0f;
        juce::Image image;
        uint64_t lastUse = 0;
    };
    std::array<Entry, 4> entries;
    uint64_t uses = 0;
    int resampled = 0;
};

} // namespace tavrel
