#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace tavrel
{

/** The window's decoded images and the wordmark's SVG text, shared by every editor of the
    process.

    The framework's image cache drops an image a few seconds after the last reference to it goes,
    so the images are held here: the filmstrips are large (tens of megabytes decoded) and must
    not be decoded again each time a window opens. Every editor holds the shared copy while it
    lives, and the processor keeps it once its first editor has opened, so reopening a window
    costs no decoding. Message thread. */
struct EditorArtwork
{
    juce::Image knobStrip;  // 128 frames of 250 x 250, top to bottom
    juce::Image faderStrip; // 150 frames of 522 x 102, top to bottom
    juce::Image lampLit, lampUnlit; // three lamps side by side; the leftmost square is drawn
    const char* logoSvg = nullptr;  // the wordmark, SVG text
    int logoSvgSize = 0;

    static constexpr int knobFrames = 128;
    static constexpr int faderFrames = 150;

    /** The process's shared copy, decoded on the first call after none was held. */
    static std::shared_ptr<const EditorArtwork> get();

    /** How many times the images were decoded in this process (tests check it stays at one). */
    static int decodeCount();
};

} // namespace tavrel
