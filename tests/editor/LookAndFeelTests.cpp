// The window's drawing primitives: buttons in their states, the knob and fader frames for a
// value, the fallbacks without artwork, and the artwork itself.

#include "editor/EditorArtwork.h"
#include "editor/EditorTestHelpers.h"
#include "editor/EmbeddedTypefaces.h"
#include "editor/Palette.h"
#include "editor/TavrelLookAndFeel.h"
#include "helpers/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

using namespace tavrel;

namespace
{
    // Paints only the button's background, off screen, so no caption covers the pixels that the
    // tests sample. The mouse state comes in as arguments, while the on state is set on the button
    // itself.
    juce::Image drawButton (TavrelLookAndFeel& lf, bool on, bool highlighted, bool down)
    {
        juce::TextButton b ("X");
        b.setSize (80, 30);
        b.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 80, 30, true);
        juce::Graphics g (image);
        lf.drawButtonBackground (g, b, juce::Colours::red, highlighted, down);
        return image;
    }
} // namespace

TEST (TavrelLookAndFeel, AButtonOnIsOrangeTintedWithAnOrangeOutlineWhateverTheMouse)
{
    TavrelLookAndFeel lf (EditorArtwork::get());
    const auto onFill = Palette::raised.interpolatedWith (Palette::orange, 0.16f);
    // Runs through the four mouse states, none of which may change the look of a button that is
    // on.
    for (bool highlighted : { false, true })
        for (bool down : { false, true })
        {
            const auto image = drawButton (lf, true, highlighted, down);
            EXPECT_EQ (image.getPixelAt (40, 15).getARGB(), onFill.getARGB());
            EXPECT_GT (image.getPixelAt (40, 0).getRed(), 150) << "orange outline along the top";
        }

    // Off: only the fill follows the mouse.
    EXPECT_EQ (drawButton (lf, false, false, false).getPixelAt (40, 15).getARGB(), Palette::base.getARGB());
    EXPECT_EQ (drawButton (lf, false, true, false).getPixelAt (40, 15).getARGB(), Palette::raised.getARGB());
    // With both flags set, the pressed fill wins over the highlighted one.
    EXPECT_EQ (drawButton (lf, false, true, true).getPixelAt (40, 15).getARGB(), Palette::pressed.getARGB());
}

TEST (TavrelLookAndFeel, FilmstripFramesFollowTheValue)
{
    EXPECT_EQ (TavrelLookAndFeel::knobFrameFor (0.0), 0);
    // The 128 knob frames are numbered 0 to 127, so the last index is one below the count, and 1.5
    // is held to that last frame instead of running past the strip.
    EXPECT_EQ (TavrelLookAndFeel::knobFrameFor (1.0), 127);
    EXPECT_EQ (TavrelLookAndFeel::knobFrameFor (1.5), 127);
    EXPECT_EQ (TavrelLookAndFeel::knobFrameFor (0.5), 64); // 63.5 rounds half to even
    // 0.65 of the fader's last index, 149, is 96.85, which rounds up to 97.
    EXPECT_EQ (TavrelLookAndFeel::faderFrameFor (0.65), 97);
    EXPECT_EQ (TavrelLookAndFeel::faderFrameFor (0.0), 0);
    EXPECT_EQ (TavrelLookAndFeel::faderFrameFor (1.0), 149);
}

TEST (TavrelLookAndFeel, TheKnobDrawsItsFrameAndWithoutArtworkFallsBackToADisc)
{
    // The slider keeps its default value: the frame has to come from the position passed to
    // drawRotarySlider.
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (0.0, 1.0);
    knob.setSize (156, 156);
    // JUCE measures rotary angles clockwise from the top, so this sweep of 1.64 pi is centred on 2
    // pi, which is straight up; a position of 0.5 points there.
    const float start = 1.18f * juce::MathConstants<float>::pi, end = 2.82f * juce::MathConstants<float>::pi;

    const auto draw = [&] (TavrelLookAndFeel& lf, float position)
    {
        juce::Image image (juce::Image::ARGB, 156, 156, true);
        juce::Graphics g (image);
        lf.drawRotarySlider (g, 0, 0, 156, 156, position, start, end, knob);
        return image;
    };

    TavrelLookAndFeel withArt (EditorArtwork::get());
    TavrelLookAndFeel without (nullptr);
    const auto minimum = draw (withArt, 0.0f), maximum = draw (withArt, 1.0f);
    // At the maximum the orange arc runs over the whole track; at the minimum it is empty there.
    const int s = 156 - 8;
    // s is 148, and 0.48 of it is 71.04, rounded to 71, so the sample lies at (78, 7), straight
    // above the centre and half way along the sweep.
    const juce::Point<int> topOfArc (78, 78 - juce::roundToInt (0.48f * (float) s));
    EXPECT_GT (maximum.getPixelAt (topOfArc.x, topOfArc.y).getRed(), 200);
    EXPECT_LT (minimum.getPixelAt (topOfArc.x, topOfArc.y).getRed(), 120);

    const auto fallback = draw (without, 0.5f);
    // Sampled 22 pixels below the centre: at 0.5 the value points straight up, so this spot lies
    // on the opposite side.
    EXPECT_EQ (fallback.getPixelAt (78, 100).getARGB(), Palette::pressed.getARGB()) << "the plain disc";
}

TEST (TavrelLookAndFeel, AVerticalSliderIsLeftToTheFramework)
{
    TavrelLookAndFeel lf (EditorArtwork::get());
    juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    vertical.setRange (0.0, 1.0);
    vertical.setValue (0.3);
    vertical.setSize (30, 200);
    vertical.setLookAndFeel (&lf);
    juce::Image image (juce::Image::ARGB, 30, 200, true);
    {
        juce::Graphics g (image);
        // The slider position is in pixels from the top: a value of 0.3 on a 200 pixel track
        // leaves 0.7 of it above, which is 140.
        lf.drawLinearSlider (g, 0, 0, 30, 200, 140.0f, 0.0f, 200.0f, juce::Slider::LinearVertical, vertical);
    }
    vertical.setLookAndFeel (nullptr);
    // Searches the middle column and stops at the first painted pixel. The image starts
    // transparent, so an alpha above zero can only come from drawLinearSlider; how the slider
    // looks is not pinned down.
    bool anything = false;
    for (int y = 0; y < 200 && ! anything; ++y)
        anything = image.getPixelAt (15, y).getAlpha() > 0;
    EXPECT_TRUE (anything);
}

TEST (EditorArtwork, ImagesHaveTheirLayoutsAndTheWordmarkIsASvg)
{
    const auto art = EditorArtwork::get();
    EXPECT_EQ (art->knobStrip.getWidth(), 250);
    // Frames are stacked downwards: 128 squares of 250 make 32000 rows, and the fader's 150 frames
    // of 102 make 15300. The counts match the last indices, 127 and 149, that knobFrameFor and
    // faderFrameFor return.
    EXPECT_EQ (art->knobStrip.getHeight(), 250 * 128);
    EXPECT_EQ (art->faderStrip.getWidth(), 522);
    EXPECT_EQ (art->faderStrip.getHeight(), 102 * 150);
    for (const auto* lamp : { &art->lampLit, &art->lampUnlit })
    {
        EXPECT_EQ (lamp->getWidth(), 155);
        EXPECT_EQ (lamp->getHeight(), 52);
        EXPECT_TRUE (lamp->hasAlphaChannel());
    }
    // The lit lamp is orange in its middle, the unlit one a dark red.
    const auto lit = art->lampLit.getPixelAt (26, 26), unlit = art->lampUnlit.getPixelAt (26, 26);
    EXPECT_GT (lit.getRed(), 200);
    // White or grey would have a high red as well, so red must also stand well above blue.
    EXPECT_GT (lit.getRed(), lit.getBlue() + 100);
    EXPECT_LT (unlit.getRed(), 140);
    EXPECT_GT (unlit.getRed(), unlit.getGreen());

    const juce::String svg (art->logoSvg, (size_t) art->logoSvgSize);
    EXPECT_TRUE (svg.contains ("viewBox=\"0 0 1240 120\""));
    EXPECT_TRUE (svg.contains ("#F8701C")) << "an orange suffix";
    EXPECT_TRUE (svg.contains ("#F4F5F6")) << "white letters";
    auto logo = juce::Drawable::createFromImageData (art->logoSvg, (size_t) art->logoSvgSize);
    ASSERT_NE (logo, nullptr);
    const auto bounds = logo->getDrawableBounds();
    EXPECT_GT (bounds.getWidth(), 800.0f);
    EXPECT_LT (bounds.getHeight(), 121.0f);

    // The knob's frames differ from one another (its pointer turns).
    EXPECT_NE (art->knobStrip.getPixelAt (125, 60).getARGB() == art->knobStrip.getPixelAt (125, 127 * 250 + 60).getARGB()
                   && art->knobStrip.getPixelAt (60, 190).getARGB() == art->knobStrip.getPixelAt (60, 127 * 250 + 190).getARGB(),
               true);
}

TEST (TavrelLookAndFeel, ALampIsOpaqueWhateverColourThePainterBeforeLeft)
{
    // Painters run one after the other on one context; a translucent fill left by the one before
    // must not fade the lamp (an image is drawn with the current colour's opacity).
    const auto art = EditorArtwork::get();
    // Draws the lit lamp on black after setting a left-over colour, so two results can differ only
    // through that colour.
    const auto lamp = [&art] (juce::Colour leftOver)
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.setColour (leftOver);
        TavrelLookAndFeel::paintLamp (g, { 2.0f, 2.0f, 36.0f, 36.0f }, true, art.get());
        return image;
    };
    const auto opaque = lamp (juce::Colours::grey);
    // 0x1a is 26 of 255, about a tenth: a lamp that took over this opacity would come out nearly
    // black.
    const auto translucent = lamp (juce::Colours::green.withAlpha ((juce::uint8) 0x1a));
    // Without this check, two equally empty images would pass the comparison below.
    EXPECT_GT (opaque.getPixelAt (20, 20).getRed(), 150) << "the lit lamp's orange middle";
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ (translucent.getPixelAt (x, y).getARGB(), opaque.getPixelAt (x, y).getARGB()) << x << ", " << y;
}

TEST (EmbeddedTypefaces, EveryTextOfTheWindowIsDrawnInTheFacesItCarries)
{
    // Whatever sans serif the system has (Verdana on Windows, fontconfig's choice on Linux), the
    // window's fonts are the embedded DejaVu Sans, regular and bold, from its first window on.
    TavrelAudioProcessor p;
    tavrel::test::OpenEditor e (p);

    const juce::Font plain (14.0f), bold (14.0f, juce::Font::bold);
    EXPECT_EQ (plain.getTypefacePtr(), embeddedTypeface (false));
    EXPECT_EQ (bold.getTypefacePtr(), embeddedTypeface (true));
    EXPECT_EQ (plain.getTypefacePtr()->getName(), "DejaVu Sans");
    EXPECT_EQ (bold.getTypefacePtr()->getName(), "DejaVu Sans");

    // The bold face is the bold one, not the regular face again under its name: DejaVu Sans Bold
    // is wider.
    EXPECT_GT (bold.getStringWidthFloat ("MEMBERS"), plain.getStringWidthFloat ("MEMBERS") * 1.05f);
}
