#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavrel
{

/** A full-window layer above the panels: it paints through a callback and reports a press
    outside its card (the help card, the settings card) so the window can close it. */
class Overlay : public juce::Component
{
public:
    std::function<void (juce::Graphics&)> onPaint;
    std::function<void()> onClickOutside;
    juce::Rectangle<int> cardArea;

    void paint (juce::Graphics& g) override
    {
        if (onPaint)
            onPaint (g);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (cardArea.contains (e.getPosition()))
            return;
        if (onClickOutside)
            onClickOutside();
    }
};

} // namespace tavrel
