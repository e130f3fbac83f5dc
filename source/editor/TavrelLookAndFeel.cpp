/*
 * Draws the window's buttons and sliders and sets the colours of its other widgets, all from the
 * shared Palette. The framework calls the draw overrides while it paints, and they read the toggle
 * state, enabled state or value from the control. The two slider painters show a frame from the
 * shared artwork's filmstrips and have a plain drawing to fall back on when the strip is missing.
 * The panel, lamp and style helpers are static: they use nothing from an instance, so the lamp
 * painter takes its artwork as an argument.
 */
#include "editor/TavrelLookAndFeel.h"

#include "editor/Palette.h"

#include <algorithm>
#include <cmath>

namespace tavrel
{

// The dark scheme fills in the framework's colours first, and the calls below then replace a few
// of them. They act as defaults: a colour set on a widget itself, as the style helpers do, wins
// over the one here. The artwork may be null, so the painters test it before use.
TavrelLookAndFeel::TavrelLookAndFeel (std::shared_ptr<const EditorArtwork> sharedArtwork)
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme()), artwork (std::move (sharedArtwork))
{
    setColour (juce::ComboBox::backgroundColourId, Palette::base);
    setColour (juce::ComboBox::textColourId, Palette::white);
    setColour (juce::ComboBox::outlineColourId, Palette::outline);
    setColour (juce::PopupMenu::backgroundColourId, Palette::raised);
    setColour (juce::PopupMenu::textColourId, Palette::white);
    setColour (juce::Slider::rotarySliderFillColourId, Palette::orange);
    setColour (juce::Slider::rotarySliderOutlineColourId, Palette::outline);
    // The reminder panel's base: opaque over the controls it covers (the framework leaves it clear).
    setColour (juce::TabbedComponent::backgroundColourId, Palette::raised);
}

void TavrelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    // The half-pixel inset puts a 1 px outline exactly on whole pixels: a button 100 wide spans
    // 0.5 to 99.5, and its stroke covers 0 to 100. The max keeps the size from going negative on a
    // button that has no size yet.
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) std::max (0, button.getWidth() - 1), (float) std::max (0, button.getHeight() - 1));
    const bool on = button.getToggleState();

    juce::Colour fill;
    // The toggled state is tested first, so a button that is on keeps its tinted fill while
    // hovered or pressed. When it is off, pressed wins over hovered.
    if (on)
        fill = Palette::raised.interpolatedWith (Palette::orange, 0.16f);
    else
        fill = down ? Palette::pressed : highlighted ? Palette::raised : Palette::base;

    // A button that cannot act (no web site or address in this build) reads as such.
    const float alpha = button.isEnabled() ? 1.0f : 0.45f;
    g.setColour (fill.withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour ((on ? Palette::orange : Palette::outline).withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (r, 6.0f, on ? 1.4f : 1.0f);
}

// Hover and press are ignored here, as they show only in the background.
void TavrelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (juce::Font (14.0f));
    g.setColour ((button.getToggleState() ? Palette::white : Palette::grey).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));
    // Leaves 8 px free on the left and right, and keeps the text to one line.
    g.drawFittedText (button.getButtonText(), 8, 0, std::max (0, button.getWidth() - 16), std::max (0, button.getHeight()),
                      juce::Justification::centred, 1);
}

int TavrelLookAndFeel::knobFrameFor (double proportion)
{
    // The clamp keeps the index within 0 to knobFrames - 1. A strip of 101 frames would give frame
    // 50 for 0.5 and frame 100 for 1.0 or anything above.
    return juce::roundToInt (std::clamp (proportion, 0.0, 1.0) * (EditorArtwork::knobFrames - 1));
}

int TavrelLookAndFeel::faderFrameFor (double proportion)
{
    return juce::roundToInt (proportion * (EditorArtwork::faderFrames - 1));
}

void TavrelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                          float startAngle, float endAngle, juce::Slider&)
{
    // The ring and knob are sized from the shorter side less a 4 px margin at each edge. A 64 x 80
    // area gives s = 56, a ring radius of 26.88 and a stroke of 2 (the minimum, as 0.025 x 56 is
    // 1.4), so the ring's outer edge at 27.88 stays inside the half side of 28.
    const float s = (float) std::min (width, height) - 8.0f;
    const juce::Point<float> c ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    const float r = 0.48f * s;
    const float lw = std::max (2.0f, 0.025f * s);
    const float angle = startAngle + position * (endAngle - startAngle);
    const juce::PathStrokeType stroke (lw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (c.x, c.y, r, r, 0.0f, startAngle, endAngle, true);
    g.setColour (Palette::outline);
    g.strokePath (track, stroke);

    juce::Path value;
    value.addCentredArc (c.x, c.y, r, r, 0.0f, startAngle, angle, true);
    g.setColour (Palette::orange);
    g.strokePath (value, stroke);

    const auto* strip = artwork != nullptr && artwork->knobStrip.isValid() ? &artwork->knobStrip : nullptr;
    if (strip != nullptr)
    {
        // The frame takes 0.89 of s with 0.055 on either side, which centres it within the ring.
        // For the 64 x 80 area at the origin that is a 50 px square at 7, 15.
        const int k = juce::roundToInt (std::max (0.0f, 0.89f * s));
        const int left = juce::roundToInt (c.x - s / 2.0f + 0.055f * s);
        const int top = juce::roundToInt (c.y - s / 2.0f + 0.055f * s);
        const int frameHeight = strip->getHeight() / EditorArtwork::knobFrames;
        const int frame = knobFrameFor (position);
        knobFrames.draw (g, *strip, frameHeight, frame, { left, top, k, k });
        return;
    }

    const float disc = std::max (0.0f, s - 16.0f);
    g.setColour (Palette::pressed);
    g.fillEllipse (c.x - s / 2.0f + 8.0f, c.y - s / 2.0f + 8.0f, disc, disc);
    g.setColour (Palette::white);
    // Angles run clockwise from twelve o'clock, so x goes with the sine and y with the negated
    // cosine. The pointer thus ends up at the same angle as the end of the value arc.
    g.drawLine (c.x + std::sin (angle) * 0.55f * r, c.y - std::cos (angle) * 0.55f * r, c.x + std::sin (angle) * 0.85f * r,
                c.y - std::cos (angle) * 0.85f * r, 2.0f);
}

void TavrelLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    const auto* strip = artwork != nullptr && artwork->faderStrip.isValid() ? &artwork->faderStrip : nullptr;
    if (style != juce::Slider::LinearHorizontal || strip == nullptr)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The frame follows the slider's value as a proportion, since sliderPos is a pixel position
    // and not a fraction of the range.
    const double p = slider.valueToProportionOfLength (slider.getValue());
    const int frame = faderFrameFor (p);
    const int frameHeight = strip->getHeight() / EditorArtwork::faderFrames;
    // Fits the frame inside the area with its aspect ratio kept: a 200 x 40 frame in a 100 x 30
    // area becomes 100 x 20, placed 5 px down.
    const auto target = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                            .appliedTo (juce::Rectangle<float> ((float) strip->getWidth(), (float) frameHeight),
                                        juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height))
                            .toNearestInt();
    faderFrames.draw (g, *strip, frameHeight, frame, target);
}

void TavrelLookAndFeel::paintPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius)
{
    g.setGradientFill (juce::ColourGradient (Palette::raised, area.getX(), area.getY(), Palette::base, area.getRight(),
                                             area.getBottom(), false));
    g.fillRoundedRectangle (area, cornerRadius);
}

void TavrelLookAndFeel::paintLamp (juce::Graphics& g, juce::Rectangle<float> area, bool lit, const EditorArtwork* artwork)
{
    if (artwork == nullptr)
        return;
    const auto& image = lit ? artwork->lampLit : artwork->lampUnlit;
    if (! image.isValid())
        return;
    // The source is a square as wide as the image is high, taken from the left edge, so a 256 x 64
    // image would supply its first 64 x 64 pixels.
    const int side = image.getHeight();
    // An image is drawn with the opacity of the current colour: whatever the painter before left
    // (a translucent fill, say) must not fade the lamp.
    g.setOpacity (1.0f);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, juce::roundToInt (area.getX()), juce::roundToInt (area.getY()), juce::roundToInt (area.getWidth()),
                 juce::roundToInt (area.getHeight()), 0, 0, side, side);
}

//==============================================================================
// The colours of the window's own widgets.

void TavrelLookAndFeel::styleButton (juce::TextButton& b, const juce::String& text, bool toggles)
{
    // The button painters above read Palette and the toggle state directly, so changing the
    // colours set here does not alter what they draw.
    b.setButtonText (text);
    b.setClickingTogglesState (toggles);
    b.setColour (juce::TextButton::buttonColourId, Palette::base);
    b.setColour (juce::TextButton::buttonOnColourId, Palette::raised);
    b.setColour (juce::TextButton::textColourOffId, Palette::grey);
    b.setColour (juce::TextButton::textColourOnId, Palette::white);
}

void TavrelLookAndFeel::styleComboBox (juce::ComboBox& box)
{
    box.setJustificationType (juce::Justification::centredLeft);
    box.setColour (juce::ComboBox::backgroundColourId, Palette::base);
    box.setColour (juce::ComboBox::textColourId, Palette::white);
    box.setColour (juce::ComboBox::outlineColourId, Palette::outline);
    box.setColour (juce::ComboBox::arrowColourId, Palette::orange);
}

// A text editor applies its font and text colour to text added afterwards, so style it before
// filling it. Both outline colours are the same, so gaining focus does not change the frame.
void TavrelLookAndFeel::styleTextEditor (juce::TextEditor& editor, float fontHeight)
{
    editor.setFont (juce::Font (fontHeight, juce::Font::bold));
    editor.setJustification (juce::Justification::centredLeft);
    editor.setColour (juce::TextEditor::backgroundColourId, Palette::raised);
    editor.setColour (juce::TextEditor::textColourId, Palette::white);
    editor.setColour (juce::TextEditor::outlineColourId, Palette::orange);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, Palette::orange);
    editor.setColour (juce::CaretComponent::caretColourId, Palette::orange);
}

void TavrelLookAndFeel::styleLabel (juce::Label& label)
{
    // Lets clicks and hovers through to whatever lies beneath the label.
    label.setInterceptsMouseClicks (false, false);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setFont (juce::Font (10.5f));
    label.setColour (juce::Label::textColourId, Palette::grey);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    label.setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
}

} // namespace tavrel
