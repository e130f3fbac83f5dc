#pragma once

#include "editor/EditorArtwork.h"
#include "editor/ScaledFrames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tavrel
{

/** The window's restyling of the framework's controls: flat dark buttons with an orange state,
    the complement knob and the preserve fader as filmstrips, and the palette for combo boxes and
    pop-up menus. Everything else is drawn by the framework with these colours.

    Also the two drawing primitives every panel uses: paintPanel and paintLamp. Message thread. */
class TavrelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit TavrelLookAndFeel (std::shared_ptr<const EditorArtwork> artwork);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** A rounded panel with a diagonal gradient from raised (top left) to base (bottom right). */
    static void paintPanel (juce::Graphics&, juce::Rectangle<float> area, float cornerRadius);

    /** The leftmost lamp of the lit or unlit image, drawn into the area; nothing without the image. */
    static void paintLamp (juce::Graphics&, juce::Rectangle<float> area, bool lit, const EditorArtwork* artwork);

    /** The window's widgets in the product's palette: a text button (toggling or not), a combo
        box, a text field at this font height, and a readout label with its component ID. */
    static void styleButton (juce::TextButton&, const juce::String& text, bool toggles);
    static void styleComboBox (juce::ComboBox&);
    static void styleTextEditor (juce::TextEditor&, float fontHeight);
    static void styleLabel (juce::Label&);

    /** The filmstrip frames the sliders draw for a value (proportion 0..1). */
    static int knobFrameFor (double proportion);
    static int faderFrameFor (double proportion);

    const EditorArtwork* getArtwork() const noexcept { return artwork.get(); }

private:
    std::shared_ptr<const EditorArtwork> artwork;
    ScaledFrames knobFrames, faderFrames;
};

} // namespace tavrel
