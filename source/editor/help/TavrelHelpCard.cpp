/*
 * Keeps the chosen tab, its text and the size of the scrolling body in step. A tab click and a
 * resize both end in layOutBody, which wraps the current content to the viewport's width and makes
 * the body tall enough to hold it. The card never hides itself: its close button and Escape just
 * call onClose, so the owner decides what closing does.
 */
#include "editor/help/TavrelHelpCard.h"

#include "editor/help/HelpContent.h"
#include "editor/Palette.h"
#include "support/Links.h"
#include "support/ReleaseSettings.h"

#include <cmath>

namespace tavrel
{

TavrelHelpCard::TavrelHelpCard()
{
    setComponentID ("help-card");
    setWantsKeyboardFocus (true);

    for (int i = 0; i < 4; ++i)
    {
        auto& b = tabButtons[(size_t) i];
        b.setButtonText (tabNames[i]);
        b.setComponentID ("help-tab-" + juce::String (i));
        b.setTitle (juce::String (tabNames[i]) + " help tab");
        b.onClick = [this, i] { selectTab (i); };
        addAndMakeVisible (b);
    }

    const auto settings = quillmerefx::support::ReleaseSettings::current();
    websiteButton.setButtonText (settings.hasWebsite() ? settings.websiteHost() : juce::String ("Website"));
    websiteButton.setComponentID ("help-website-button");
    websiteButton.setEnabled (settings.hasWebsite());
    // Reads the settings afresh at each click, while the caption and enabled state stay as they
    // were at construction.
    websiteButton.onClick = [] { quillmerefx::support::openLink (quillmerefx::support::ReleaseSettings::current().website); };
    closeButton.setButtonText ("CLOSE");
    closeButton.setComponentID ("help-close-button");
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (websiteButton);
    addAndMakeVisible (closeButton);
    addChildComponent (aboutActions);

    viewport.setComponentID ("help-content-viewport");
    // The false keeps the viewport from deleting the body, which is a member of the card.
    viewport.setViewedComponent (&body, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    body.setTitle ("Help content");

    // Comes last because it works on the children set up above. The card has no size yet, so
    // layOutBody returns early and the text is first wrapped once the card gets a width.
    selectTab (0);
}

TavrelHelpCard::~TavrelHelpCard() = default;

void TavrelHelpCard::selectTab (int index)
{
    selectedTab = juce::jlimit (0, 3, index);
    aboutActions.setVisible (selectedTab == 3);
    websiteButton.setVisible (selectedTab != 3);
    // The about panel takes up to 132 pixels from the viewport, so the bounds must be redone when
    // the tab changes.
    resized();
    // No notification is sent, since a click message would run onClick and so call selectTab
    // again.
    for (int i = 0; i < 4; ++i)
        tabButtons[(size_t) i].setToggleState (i == selectedTab, juce::dontSendNotification);
    content = helpContent (selectedTab);
    layOutBody();
    viewport.setViewPosition (0, 0);
}

void TavrelHelpCard::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (Palette::base);
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (Palette::orange);
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, std::max (0.0f, bounds.getWidth() - 1.0f),
                            std::max (0.0f, bounds.getHeight() - 1.0f), 10.0f, 1.3f);
}

void TavrelHelpCard::resized()
{
    // At 600 by 400, w is 564 and h is 368: each tab slot is 141 wide, the bottom buttons start at
    // y 348, and the viewport spans 60 to 340, or 192 to 340 below the about panel. The std::min
    // steps let a small card shrink parts to zero, not below.
    const int w = std::max (0, getWidth() - 36), h = std::max (0, getHeight() - 32);
    const int t = std::min (32, h);

    int x = 18, left = w;
    for (auto& b : tabButtons)
    {
        const int slot = std::min (w / 4, left);
        b.setBounds (x + 1, 16, std::max (0, slot - 2), t);
        x += slot;
        left -= slot;
    }

    int y = 16 + t, r = h - t;
    const int buttons = std::min (36, r);
    const int closeWidth = std::min (96, w);
    closeButton.setBounds (18 + w - closeWidth, y + r - buttons, closeWidth, buttons);
    const int gap = std::min (10, w - closeWidth);
    const int websiteWidth = std::min (150, std::max (0, w - closeWidth - gap));
    websiteButton.setBounds (18 + w - closeWidth - gap - websiteWidth, y + r - buttons, websiteWidth, buttons);
    r -= buttons;

    const int top = std::min (12, r);
    y += top;
    r -= top;
    r -= std::min (8, r);

    if (selectedTab == 3)
    {
        const int panel = std::min (132, r);
        aboutActions.setBounds (18, y, w, panel);
        y += panel;
        r -= panel;
    }
    viewport.setBounds (18, y, w, r);
    layOutBody();
}

void TavrelHelpCard::layOutBody()
{
    if (viewport.getWidth() <= 0)
        return;
    // Room for the scroll bar is kept even while it is hidden, so its appearance cannot rewrap the
    // text.
    const int width = std::max (1, viewport.getWidth() - viewport.getScrollBarThickness() - 8);
    body.layout.createLayout (content, (float) width, 10000000.0f);
    const int height = std::max (viewport.getHeight(), (int) std::ceil (body.layout.getHeight()) + 8);
    body.setSize (width, height);
    body.setDescription (content.getText());
    body.repaint();
}

bool TavrelHelpCard::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        if (onClose)
            onClose();
        // True even without a handler, so a plain Escape goes no further up the parents.
        return true;
    }
    return false;
}

} // namespace tavrel
