// An opaque picture drawn through the fast row copy gives exactly the framework's pixels: under
// plain, listed and anti-aliased clips, at whole translations and with the window's scale undone,
// over a background of any alpha; and what the fast copy does not take is drawn by the framework.

#include "editor/OpaqueImageDrawing.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

using namespace tavrel;

namespace
{
    // A fixed seed gives the same pixels on each run, so a failure can be repeated. The image is
    // not cleared first, since the loops write each pixel; alpha is random for ARGB and 255 for
    // RGB.
    juce::Image randomImage (juce::Image::PixelFormat format, int w, int h, juce::int64 seed)
    {
        juce::Image image (format, w, h, false);
        juce::Random random (seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha (format == juce::Image::ARGB ? (juce::uint8) random.nextInt (256) : (juce::uint8) 255));
        return image;
    }

    // Compares row by row over width times pixel stride, which leaves out any padding at the end
    // of a row. Both images must have the same size and format, since the measures are taken from
    // the first.
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                return false;
        return true;
    }

    struct Case
    {
        const char* name;
        std::function<void (juce::Graphics&)> prepare; // the context's transform, clip and colour
        juce::AffineTransform pictureToContext;
        bool fast;
    };
} // namespace

TEST (OpaqueImageDrawing, GivesTheFrameworksPixelsUnderEveryClipAndTakesTheFastCopyWhereItCan)
{
    // Larger than the 280 by 190 background, so even at the origin the right and bottom edges must
    // be clipped.
    const auto picture = randomImage (juce::Image::RGB, 301, 203, 1);
    const auto background = randomImage (juce::Image::ARGB, 280, 190, 2);

    const juce::Path ellipse = [] { juce::Path p; p.addEllipse (20.3f, 10.7f, 200.0f, 150.0f); return p; }();
    // Runs from y 10.5 to 90.75: row 10 is half covered and row 90 three quarters, while the left
    // and right edges fall on whole pixels.
    const juce::Path halfRows = [] { juce::Path p; p.addRectangle (20.0f, 10.5f, 150.0f, 80.25f); return p; }();
    const Case cases[] {
        { "at the origin", [] (juce::Graphics&) {}, {}, true },
        { "moved by whole pixels, partly outside", [] (juce::Graphics&) {}, juce::AffineTransform::translation (-13.0f, 7.0f), true },
        { "a clip rectangle", [] (juce::Graphics& g) { g.reduceClipRegion (30, 20, 150, 100); }, {}, true },
        { "clip rectangles with holes", [] (juce::Graphics& g) {
              // The two holes turn the clip into a list of rectangles, so one row can hold several
              // separate runs.
              g.excludeClipRegion ({ 40, 40, 50, 30 });
              g.excludeClipRegion ({ 120, 10, 9, 170 }); }, {}, true },
        { "an anti-aliased clip", [ellipse] (juce::Graphics& g) { g.reduceClipRegion (ellipse); }, juce::AffineTransform::translation (-5.0f, -3.0f), true },
        { "a clip whose first and last rows are partly covered", [halfRows] (juce::Graphics& g) { g.reduceClipRegion (halfRows); }, {}, true },
        { "the window's scale undone", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (2.0f)); }, juce::AffineTransform::scale (0.5f), true },
        { "scaled, with a clip at half pixels", [] (juce::Graphics& g) {
              // The context doubles and the picture's transform halves, which cancels to one
              // picture pixel per device pixel; the excluded square from 10 to 30 covers device
              // pixels 20 to 60.
              g.addTransform (juce::AffineTransform::scale (2.0f));
              g.excludeClipRegion ({ 10, 10, 20, 20 });
              g.reduceClipRegion (juce::Rectangle<float> (3.25f, 2.75f, 100.0f, 70.0f).toNearestInt()); }, juce::AffineTransform::scale (0.5f), true },
        { "a translucent colour", [] (juce::Graphics& g) { g.setOpacity (0.5f); }, {}, false },
        { "half a pixel off", [] (juce::Graphics&) {}, juce::AffineTransform::translation (0.5f, 0.0f), false },
        { "scaled", [] (juce::Graphics&) {}, juce::AffineTransform::scale (1.5f), false },
        { "no clip left", [] (juce::Graphics& g) { g.reduceClipRegion (0, 0, 0, 0); }, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Copies with pixels of their own: plain juce::Image assignment would share them, and both
        // drawings would land on one background.
        auto expected = background.createCopy(), actual = background.createCopy();
        {
            juce::Graphics g (expected);
            c.prepare (g);
            g.drawImageTransformed (picture, c.pictureToContext);
        }
        bool fast = false;
        {
            juce::Graphics g (actual);
            c.prepare (g);
            fast = drawOpaqueImage (g, picture, c.pictureToContext);
        }
        // The pixels alone cannot tell the two paths apart, so the returned flag is checked too.
        // They have to match in the false cases as well, so a refusal may not leave the drawing to
        // the caller.
        EXPECT_EQ (fast, c.fast);
        EXPECT_TRUE (samePixels (expected, actual));
    }
}

TEST (OpaqueImageDrawing, APictureWithAlphaOrATargetWithoutIsLeftToTheFramework)
{
    const auto target = randomImage (juce::Image::RGB, 120, 80, 3);
    // Each pair breaks one condition: first a picture with alpha on an ARGB target, then an opaque
    // picture on a target without alpha.
    for (const auto& [picture, into] : { std::pair { randomImage (juce::Image::ARGB, 100, 70, 4), randomImage (juce::Image::ARGB, 120, 80, 5) },
                                         std::pair { randomImage (juce::Image::RGB, 100, 70, 6), target } })
    {
        auto expected = into.createCopy(), actual = into.createCopy();
        {
            juce::Graphics g (expected);
            g.drawImageTransformed (picture, juce::AffineTransform::translation (3.0f, 4.0f));
        }
        juce::Graphics g (actual);
        // A move by whole pixels would otherwise suit the fast copy, so false here comes from the
        // formats alone.
        EXPECT_FALSE (drawOpaqueImage (g, picture, juce::AffineTransform::translation (3.0f, 4.0f)));
        EXPECT_TRUE (samePixels (expected, actual));
    }
}
