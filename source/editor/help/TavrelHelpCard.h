#pragma once

#include "editor/SupportIdentity.h"
#include "support/AboutActions.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace tavrel
{

/** The window's built-in manual: a card with four tabs (GUIDE, CONTROLS, RECIPES, ABOUT) whose
    text is built as styled runs and shown wrapped in a scrolling body; the ABOUT tab also holds
    the about panel with its actions. Message thread. */
class TavrelHelpCard : public juce::Component
{
public:
    TavrelHelpCard();
    ~TavrelHelpCard() override;

    /** Called when the card asks to be closed (its CLOSE button, or Escape inside it). */
    std::function<void()> onClose;

    void selectTab (int index);
    int getSelectedTab() const noexcept { return selectedTab; }
    const juce::AttributedString& getContent() const noexcept { return content; }

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    static constexpr const char* tabNames[4] { "GUIDE", "CONTROLS", "RECIPES", "ABOUT" };

private:
    /** Draws the text of the selected tab. */
    class HelpBody : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override { layout.draw (g, getLocalBounds().toFloat()); }
        juce::TextLayout layout;
    };

    void layOutBody();

    std::array<juce::TextButton, 4> tabButtons;
    juce::AttributedString content;
    HelpBody body;
    juce::Viewport viewport;
    quillmerefx::support::AboutActions aboutActions { supportIdentity() };
    juce::TextButton websiteButton, closeButton;
    int32_t selectedTab = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavrelHelpCard)
};

} // namespace tavrel
