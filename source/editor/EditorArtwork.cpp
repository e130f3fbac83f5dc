/*
 * Hands out one set of decoded images and logo text. A caller receives the set that somebody still
 * holds; failing that, a new one is built from data compiled into the program and remembered for
 * later calls.
 */
#include "editor/EditorArtwork.h"

#include "TavrelArtwork.h"

#include <juce_events/juce_events.h>

namespace tavrel
{

namespace
{
    // Weak, so it does not keep the images alive itself: once the last holder lets go, the next
    // get() builds them again.
    std::weak_ptr<const EditorArtwork> shared;
    int decodes = 0;

    juce::Image fromMemory (const char* data, int size)
    {
        // Through the cache, keyed by the data's address: an image another holder still has is
        // not decoded twice.
        return juce::ImageCache::getFromMemory (data, size);
    }
} // namespace

std::shared_ptr<const EditorArtwork> EditorArtwork::get()
{
    // No lock guards the shared pointer or the counter.
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto held = shared.lock())
        return held;

    auto artwork = std::make_shared<EditorArtwork>();
    artwork->knobStrip = fromMemory (TavrelArtwork::big_knob_png, TavrelArtwork::big_knob_pngSize);
    artwork->faderStrip = fromMemory (TavrelArtwork::fader_horizontal_png, TavrelArtwork::fader_horizontal_pngSize);
    artwork->lampLit = fromMemory (TavrelArtwork::Switchon_png, TavrelArtwork::Switchon_pngSize);
    artwork->lampUnlit = fromMemory (TavrelArtwork::Switchoff_png, TavrelArtwork::Switchoff_pngSize);
    artwork->logoSvg = TavrelArtwork::Logo_WhiteOrange_TEXT_svg;
    artwork->logoSvgSize = TavrelArtwork::Logo_WhiteOrange_TEXT_svgSize;
    ++decodes;

    shared = artwork;
    return artwork;
}

int EditorArtwork::decodeCount() { return decodes; }

} // namespace tavrel
