// Filmstrip frames kept at the size they are drawn: drawn back, they give what the framework's
// own resampling gives, to a level of 255; a kept frame is reused until the frame, the size or the
// scale changes; and at a scale that is not whole the frame is drawn directly, unchanged.

#include "editor/EditorArtwork.h"
#include "editor/ScaledFrames.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>

using namespace tavrel;

namespace
{

    /** A frame of the knob strip into `area` on an opaque background, at `scale`: kept (through
        `frames`) or drawn directly. */
    juce::Image draw (ScaledFrames* frames, int frame, juce::Rectangle<int> area, float scale)
    {
        const auto& strip = EditorArtwork::get()->knobStrip;
        const int frameHeight = strip.getHeight() / EditorArtwork::knobFrames;
        const int side = juce::roundToInt (200.0f * scale);
        juce::Image image (juce::Image::ARGB, side, side, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff202428));
        g.addTransform (juce::AffineTransform::scale (scale));
        if (frames != nullptr)
            frames->draw (g, strip, frameHeight, frame, area);
        else
        {
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, frame * frameHeight,
                         strip.getWidth(), frameHeight);
        }
        return image;
    }

    /** Pixels that differ, and by how many levels at most. */
    std::pair<int, int> differences (const juce::Image& a, const juce::Image& b)
    {
        int count = 0, largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                          std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
                count += d > 0 ? 1 : 0;
                largest = std::max (largest, d);
            }
        return { count, largest };
    }
} // namespace

TEST (ScaledFrames, AKeptFrameDrawsWhatTheDirectDrawDrawsToALevelOf255)
{
    // Resampled on its own and then blended, a frame rounds here and there by one level against
    // the framework resampling and blending it in one go (the framework's own resampling moves
    // by as much with where the picture stands on the device). Anything more is a misplaced or
    // misscaled frame.
    ASSERT_TRUE (EditorArtwork::get()->knobStrip.isValid());
    for (const float scale : { 1.0f, 2.0f, 3.0f })
        for (const int frame : { 0, 64, 127 })
            for (const auto area : { juce::Rectangle<int> (0, 0, 139, 139), juce::Rectangle<int> (17, 23, 139, 139) })
            {
                SCOPED_TRACE (testing::Message() << "scale " << scale << ", frame " << frame << ", at " << area.getX());
                ScaledFrames frames;
                const auto [count, largest] = differences (draw (nullptr, frame, area, scale), draw (&frames, frame, area, scale));
                EXPECT_LE (largest, 1);
                EXPECT_LT (count, (int) (0.02f * scale * scale * 139 * 139)) << "pixels differing by a level";
            }
}

TEST (ScaledFrames, AKeptFrameIsReusedUntilTheFrameTheSizeOrTheScaleChanges)
{
    ScaledFrames frames;
    const juce::Rectangle<int> area (10, 10, 139, 139);
    draw (&frames, 5, area, 2.0f);
    draw (&frames, 5, area.withPosition (30, 12), 2.0f);
    EXPECT_EQ (frames.getResampledCount(), 1) << "moving it keeps the frame";
    draw (&frames, 6, area, 2.0f);
    EXPECT_EQ (frames.getResampledCount(), 2);
    draw (&frames, 6, area.withSize (120, 120), 2.0f);
    EXPECT_EQ (frames.getResampledCount(), 3);
    draw (&frames, 6, area, 1.0f);
    EXPECT_EQ (frames.getResampledCount(), 4);
    draw (&frames, 5, area, 2.0f);
    EXPECT_EQ (frames.getResampledCount(), 4) << "a few frames are kept at once";
}

TEST (ScaledFrames, AtAScaleThatIsNotWholeTheFrameIsDrawnDirectly)
{
    ScaledFrames frames;
    const juce::Rectangle<int> area (17, 23, 139, 139);
    const auto [count, largest] = differences (draw (nullptr, 64, area, 1.5f), draw (&frames, 64, area, 1.5f));
    EXPECT_EQ (count, 0) << "largest difference " << largest;
    EXPECT_EQ (frames.getResampledCount(), 0);
}
