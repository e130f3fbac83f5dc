// The help card: its tabs and what each shows, the about panel on ABOUT only, scrolling, Escape,
// and its layout down to nothing.

#include "editor/help/TavrelHelpCard.h"
#include "helpers/ProcessorTestHelpers.h"

#include <gtest/gtest.h>

using namespace tavrel;

namespace
{
    // Looks at direct children only and gives null when none has the ID.
    juce::Component* child (juce::Component& parent, const juce::String& id)
    {
        for (auto* c : parent.getChildren())
            if (c->getComponentID() == id)
                return c;
        return nullptr;
    }

    // The click is delivered through the message loop, so the loop runs for 20 ms before the
    // caller looks at the result. A failed assertion leaves only this helper; the calling test
    // goes on.
    void clickTab (TavrelHelpCard& card, int index)
    {
        auto* tab = dynamic_cast<juce::Button*> (child (card, "help-tab-" + juce::String (index)));
        ASSERT_NE (tab, nullptr);
        tab->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // The viewport must be a direct child of the card, as the result is dereferenced at once.
    juce::Viewport& viewportOf (TavrelHelpCard& card) { return *dynamic_cast<juce::Viewport*> (child (card, "help-content-viewport")); }
} // namespace

TEST (HelpCard, FourTabsEachWithItsTextAndTheAboutPanelOnAboutOnly)
{
    TavrelHelpCard card;
    card.setSize (680, 560);
    for (int i = 0; i < 4; ++i)
    {
        auto* tab = child (card, "help-tab-" + juce::String (i));
        ASSERT_NE (tab, nullptr);
        EXPECT_EQ (tab->getTitle(), juce::String (TavrelHelpCard::tabNames[i]) + " help tab");
    }
    // No tab has been clicked yet, so this is the state a new card opens in.
    EXPECT_EQ (card.getSelectedTab(), 0);
    EXPECT_TRUE (card.getContent().getText().startsWith ("One sound. Clear roles.\nInsert Tavrel on every layer of one sound."));
    auto* about = child (card, "release.about");
    auto* website = child (card, "help-website-button");
    ASSERT_NE (about, nullptr);
    ASSERT_NE (website, nullptr);
    EXPECT_FALSE (about->isVisible());
    EXPECT_TRUE (website->isVisible());

    clickTab (card, 1);
    EXPECT_TRUE (card.getContent().getText().startsWith ("CORE\n"));
    // The escaped bytes are a single dash in UTF-8. Without fromUTF8 they would not become that
    // one character and the search would fail.
    EXPECT_TRUE (card.getContent().getText().contains (juce::String::fromUTF8 ("Complement \xe2\x80\x94 strength of role-aware separation.")));
    clickTab (card, 2);
    EXPECT_TRUE (card.getContent().getText().contains ("Preset: Kick Stack\n"));
    EXPECT_TRUE (card.getContent().getText().endsWith ("Every preset in the header is a working start point, not a demo.\n"));

    clickTab (card, 3);
    EXPECT_TRUE (card.getContent().getText().startsWith ("One Sound. Clear Roles.\n\nPROCESSING & GROUPS\n"));
    EXPECT_TRUE (about->isVisible());
    EXPECT_FALSE (website->isVisible());
    EXPECT_LE (about->getHeight(), 132);
    // The panel starts 60 pixels down and is at most 132 high, so the text below it begins at 192
    // or higher up.
    EXPECT_EQ (about->getY(), 16 + 32 + 12);
    EXPECT_EQ (viewportOf (card).getY(), about->getBottom());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (dynamic_cast<juce::Button*> (child (card, "help-tab-" + juce::String (i)))->getToggleState(), i == 3);

    // Going back must undo the ABOUT layout, not just load another text.
    clickTab (card, 0);
    EXPECT_FALSE (about->isVisible());
    EXPECT_TRUE (website->isVisible());
}

TEST (HelpCard, EveryTabReadsAsWrittenWithItsBulletsAndDashesIntact)
{
    // A UTF-8 sequence taken for Latin-1 shows as "\u00e2\u0080\u00a2" where a bullet belongs.
    TavrelHelpCard card;
    card.setSize (680, 560);
    int bullets = 0;
    for (int i = 0; i < 4; ++i)
    {
        clickTab (card, i);
        const auto text = card.getContent().getText();
        // Steps through whole characters, not bytes, so a correctly read bullet arrives as one
        // value, 0x2022.
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            // 0xe2 leads the UTF-8 form of bullets and dashes, and 0x80 to 0x9f are control codes
            // that readable text has no use for. A help text that really contained the letter
            // U+00E2 would fail here too.
            EXPECT_FALSE (c == 0xe2 || (c >= 0x80 && c < 0xa0)) << "tab " << i << " holds U+" << std::hex << (int) c;
            bullets += c == 0x2022 ? 1 : 0;
        }
    }
    // Without this, empty texts or texts that had lost their bullets would pass the loop.
    EXPECT_GT (bullets, 0);
}

TEST (HelpCard, TheBodyCoversTheViewAndANewTabStartsAtItsTop)
{
    TavrelHelpCard card;
    card.setSize (680, 560);
    // Fetched once and used across tab changes and resizes, so the card has to keep the same
    // viewport and body throughout.
    auto& view = viewportOf (card);
    auto* body = view.getViewedComponent();
    ASSERT_NE (body, nullptr);
    EXPECT_EQ (body->getTitle(), "Help content");
    EXPECT_EQ (body->getDescription(), card.getContent().getText());

    clickTab (card, 3); // short text in a tall card
    EXPECT_GE (body->getHeight(), view.getHeight());

    // A narrow card makes the GUIDE long enough to scroll; a new tab starts at its top.
    card.setSize (300, 400);
    clickTab (card, 0);
    ASSERT_GT (body->getHeight(), view.getHeight());
    // Asks for more than can be scrolled; the viewport limits it to the last position. A body of
    // 1000 in a view of 300 would stop at 700.
    view.setViewPosition (0, body->getHeight());
    // Makes sure the view has really moved, or the zero expected after the tab change would prove
    // nothing.
    ASSERT_GT (view.getViewPositionY(), 0);
    clickTab (card, 1);
    EXPECT_EQ (view.getViewPositionY(), 0);
}

TEST (HelpCard, EscapeClosesButNotWithShiftAndCloseCloses)
{
    TavrelHelpCard card;
    int closed = 0;
    card.onClose = [&closed] { ++closed; };
    // False tells the framework that the key was not used, so it can be offered elsewhere.
    EXPECT_FALSE (card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (closed, 0);
    EXPECT_TRUE (card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closed, 1);
    EXPECT_FALSE (card.keyPressed (juce::KeyPress ('x')));
    dynamic_cast<juce::Button*> (child (card, "help-close-button"))->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // One call from Escape and one from the button; neither may call onClose twice.
    EXPECT_EQ (closed, 2);
}

TEST (HelpCard, ACardNarrowerThan36PixelsGivesItsChildrenNoWidthWithoutFailing)
{
    TavrelHelpCard card;
    card.setSize (30, 20);
    // Hidden children are in this list as well, so the about panel must also come out with no
    // width.
    for (auto* c : card.getChildren())
        EXPECT_EQ (c->getWidth(), 0) << c->getComponentID();
    // The tab is changed while the card has no area at all. Growing it afterwards must give a
    // usable layout again, with nothing left over from the empty one.
    card.setSize (0, 0);
    clickTab (card, 3);
    card.setSize (680, 560);
    EXPECT_GT (viewportOf (card).getWidth(), 0);
}
