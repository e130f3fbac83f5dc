#pragma once

#include "processor/TavrelAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavrel
{

/** The role field's mouse: a transparent child over the role field that answers only on this
    layer's own bubble (clicks elsewhere fall through to the window), and drags the bubble to
    the nearest role anchor, in one change gesture of the Manual Role. It takes the keyboard focus
    for the drag, so the window's Escape (which calls cancelDrag) reaches the drag and losing the
    focus ends it. The window paints the field itself.

    Message thread only. */
class RoleFieldControl : public juce::Component
{
public:
    /** ownBubble: where this layer's bubble is now, in the window's coordinates. */
    RoleFieldControl (TavrelAudioProcessor&, std::function<juce::Rectangle<float>()> ownBubble);
    /** A drag still running ends its gesture where it is. */
    ~RoleFieldControl() override;

    /** Places the control over the role field; picker is the triangle's box, both in the
        window's coordinates. */
    void setArea (juce::Rectangle<int> field, juce::Rectangle<int> picker);

    bool isDragging() const noexcept { return dragActive; }

    /** Ends a drag with the role and point it started from; false when there is none. */
    bool cancelDrag();

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void focusLost (FocusChangeType) override;

private:
    juce::Rectangle<float> ownBubbleHere() const;
    void pickRoleAt (juce::Point<float> local);
    void endDrag();

    TavrelAudioProcessor& processor;
    std::function<juce::Rectangle<float>()> ownBubble;
    juce::Rectangle<float> pickerHere;

    bool dragActive = false;
    float dragStartValue = 0.0f;
    RolePoint dragStartTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoleFieldControl)
};

} // namespace tavrel
