#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavrel
{

/** The help card shown over the window: what Tavrel does and how to use it. */
class TavrelHelpCard : public juce::Component
{
public:
    TavrelHelpCard();

    /** Called when the card asks to be closed (its close button, or Escape inside it). */
    std::function<void()> onClose;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrelHelpCard)
};

} // namespace tavrel
