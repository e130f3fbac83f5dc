// The window as a whole: what it is made of and in which order, its size limits, the UI scale
// with the host's own scale and a screen too small for it, the sections and overlays, Escape,
// what it copies each tick, and what it leaves behind when it closes.

#include "editor/EditorArtwork.h"
#include "editor/EditorTestHelpers.h"
#include "group/GroupRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    // Lists direct children only, in JUCE's order from back to front, so the result shows the
    // stacking as well as the presence of each child. A child without an ID is left out and would
    // go unnoticed here.
    juce::StringArray childIds (const juce::Component& c)
    {
        juce::StringArray ids;
        for (auto* child : c.getChildren())
            if (child->getComponentID().isNotEmpty())
                ids.add (child->getComponentID());
        return ids;
    }

    // Finds a button by ID and never returns null. A missing one is recorded as a failure and
    // replaced by a shared dummy, so the test runs on to its other checks instead of crashing on a
    // null pointer.
    juce::TextButton& button (TavrelAudioProcessorEditor& e, const char* id)
    {
        auto* b = childWithId<juce::TextButton> (e, id);
        EXPECT_NE (b, nullptr) << id;
        static juce::TextButton none;
        return b != nullptr ? *b : none;
    }

    juce::KeyPress escape (juce::ModifierKeys mods = {}) { return juce::KeyPress (juce::KeyPress::escapeKey, mods, 0); }

    // Runs the blocks on the calling thread, so their analysis input is complete before the next
    // tick() of a test. The sine keeps its phase from block to block within one call and starts
    // again at zero in the next.
    void processSomeAudio (TavrelAudioProcessor& p, int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            // The buffer is filled anew for each block because processBlock writes its output into
            // the same buffer.
            for (int i = 0; i < 512; ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.3f * (float) std::sin (0.02 * (b * 512 + i)));
            p.processBlock (buffer, midi);
        }
    }
} // namespace

//==============================================================================
TEST (EditorShell, HoldsEveryChildInItsOrderWithItsIdAndText)
{
    // Objects go in reverse order of declaration: the window closes first, then its processor,
    // then the screen. The other tests rely on the same order.
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);

    // The role field's mouse lies under every control, the overlays and the reminder above all.
    const juce::StringArray expected { "role-field", "preset-box", "group-box", "role-box", "leader-button", "solo-button", "group-rename-button",
                                       "group-name-editor", "name-editor", "compare-a-button", "compare-b-button", "copy-button",
                                       "help-button", "settings-button", "analyze-button", "gain-match-button", "delta-button",
                                       "bypass-button", "advanced-button", "role-lock-button", "complement-slider", "preserve-slider",
                                       "analysis-confidence-label", "analysis-sync-label", "analysis-timing-label", "help-overlay",
                                       "settings-overlay", "scale-75-button", "scale-100-button", "scale-125-button",
                                       "scale-150-button", "scale-200-button", "tooltip-overlay", "release.reminder" };
    EXPECT_EQ (childIds (*e).joinIntoString (" "), expected.joinIntoString (" "));
    // Looks at the real last child, so it also catches one without an ID, which childIds() would
    // skip.
    EXPECT_EQ (e->getChildren().getLast()->getComponentID(), "release.reminder") << "the reminder lies above everything";
    // The help card and the save button are children of their overlays and so are missing from the
    // list above. The scale buttons belong to the window itself, stacked over the settings
    // overlay, and their visibility has to be switched along with it.
    EXPECT_NE (childWithId (*childWithId (*e, "help-overlay"), "help-card"), nullptr);
    EXPECT_NE (childWithId (*childWithId (*e, "settings-overlay"), "save-preset-button"), nullptr);

    const std::pair<const char*, const char*> texts[] {
        { "compare-a-button", "A" }, { "compare-b-button", "B" }, { "copy-button", "COPY" }, { "help-button", "?" },
        { "settings-button", "SET" }, { "analyze-button", "ANALYZE AGAIN" }, { "gain-match-button", "GAIN MATCH" },
        { "delta-button", "DELTA" }, { "bypass-button", "BYPASS" }, { "advanced-button", "ADVANCED" },
        { "role-lock-button", "ROLE LOCK" }, { "leader-button", "L" }, { "solo-button", "S" }, { "group-rename-button", "NAME" },
        { "save-preset-button", "SAVE PRESET..." }, { "scale-75-button", "75%" }, { "scale-200-button", "200%" },
    };
    for (const auto& [id, text] : texts)
        EXPECT_EQ (button (*e, id).getButtonText(), text) << id;

    // Opening state: the defaults, the ADVANCED controls, overlays, rename fields and scale
    // buttons hidden; the tooltip overlay shown but letting every click through.
    EXPECT_EQ (e->getWidth(), 1200);
    EXPECT_EQ (e->getHeight(), 800);
    for (const char* hidden : { "preserve-slider", "role-lock-button", "analysis-confidence-label", "analysis-sync-label",
                                "analysis-timing-label", "help-overlay", "settings-overlay", "scale-100-button", "name-editor",
                                "group-name-editor" })
        EXPECT_FALSE (childWithId (*e, hidden)->isVisible()) << hidden;
    auto* tooltip = childWithId (*e, "tooltip-overlay");
    EXPECT_TRUE (tooltip->isVisible());
    // Both start as true so that the check fails if the call leaves them untouched.
    bool selfClicks = true, childClicks = true;
    tooltip->getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks || childClicks);
    EXPECT_FALSE (e->isAdvancedOpen() || e->isHelpVisible() || e->areSettingsVisible());

    auto* roleBox = childWithId<juce::ComboBox> (*e, "role-box");
    // getItemText counts from 0, while the item IDs used with setSelectedId start at 1.
    EXPECT_EQ (roleBox->getItemText (0), "AUTO ROLE");
    EXPECT_EQ (roleBox->getItemText (3), "TAIL");
    auto* groupBox = childWithId<juce::ComboBox> (*e, "group-box");
    EXPECT_EQ (groupBox->getNumItems(), 8);
}

TEST (EditorShell, ResizesWithinItsLimitsAndLaysOutAgain)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);

    auto* constrainer = e->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1000);
    EXPECT_EQ (constrainer->getMinimumHeight(), 760);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1600);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1100);

    // A plain setSize does not pass through the constrainer; it tests the layout alone. The two
    // rectangles are those EditorLayoutTests.cpp expects for 1000 x 760 with ADVANCED closed.
    e->setSize (1000, 760);
    EXPECT_EQ (childWithId (*e, "preset-box")->getBounds(), juce::Rectangle<int> (420, 14, 282, 34));
    EXPECT_EQ (childWithId (*e, "complement-slider")->getBounds(), juce::Rectangle<int> (796, 206, 116, 116));

    // This call does go through the constrainer. Width and height are limited separately, 3000 to
    // 1600 and 300 to 760, so no fixed proportion is kept between them.
    e->setBoundsConstrained ({ 0, 0, 3000, 300 });
    EXPECT_EQ (e->getWidth(), 1600);
    EXPECT_EQ (e->getHeight(), 760);
}

// The second click must undo all of the first: the controls hide again and the knob returns from
// 120 to 156, so the layout is worked out anew in both directions.
TEST (EditorShell, AdvancedOpensTheProtectionControlsAndShrinksTheKnob)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);

    click (button (*e, "advanced-button"));
    EXPECT_TRUE (e->isAdvancedOpen());
    for (const char* shown : { "preserve-slider", "role-lock-button", "analysis-confidence-label", "analysis-sync-label", "analysis-timing-label" })
        EXPECT_TRUE (childWithId (*e, shown)->isVisible()) << shown;
    EXPECT_EQ (childWithId (*e, "complement-slider")->getBounds(), juce::Rectangle<int> (964, 198, 120, 120));
    EXPECT_EQ (e->getLayout().advanced, juce::Rectangle<int> (885, 392, 279, 150));

    click (button (*e, "advanced-button"));
    EXPECT_FALSE (e->isAdvancedOpen());
    EXPECT_FALSE (childWithId (*e, "preserve-slider")->isVisible());
    EXPECT_EQ (childWithId (*e, "complement-slider")->getBounds().getWidth(), 156);
}

//==============================================================================
TEST (EditorScale, AStoredScaleOpensSnappedAndAChosenOneIsStoredAndLitAlone)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    // Written straight into the tree, past setUiScale, so the window meets a value that none of
    // its buttons offers. 1.1 lies 0.1 from 1.0 and 0.15 from 1.25, and opens as 1.0.
    p.getValueTreeState().state.setProperty ("uiScale", 1.1, nullptr); // as an older or hand-edited project may hold it
    OpenEditor e (p);
    EXPECT_EQ (e->getScale(), 1.0f);
    EXPECT_EQ (e->getTransform(), juce::AffineTransform::scale (1.0f));
    EXPECT_TRUE (button (*e, "scale-100-button").getToggleState());

    click (button (*e, "settings-button"));
    click (button (*e, "scale-150-button"));
    EXPECT_EQ (p.getUiScale(), 1.5f);
    EXPECT_EQ (e->getScale(), 1.5f);
    EXPECT_EQ (e->getTransform(), juce::AffineTransform::scale (1.5f));
    // Exactly one button may be lit, so the four others are checked as well. The scales compare
    // exactly because 0.75, 1, 1.25, 1.5 and 2 have exact float values.
    for (const char* id : { "scale-75-button", "scale-100-button", "scale-125-button", "scale-150-button", "scale-200-button" })
        EXPECT_EQ (button (*e, id).getToggleState(), juce::String (id) == "scale-150-button") << id;
}

// The transform is the host's factor times the user's: 1 x 1.5, then 2 x 1.5 = 3. JUCE's own
// setScaleFactor sets the transform to the host's factor alone, which would lose the user's 1.5 at
// the first call.
TEST (EditorScale, TheHostsScaleMultipliesTheUsersInsteadOfReplacingIt)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    p.setUiScale (1.5);
    OpenEditor e (p);

    // As the VST3 wrapper does right after opening the window, and again when the host's scale changes.
    e->setScaleFactor (1.0f);
    EXPECT_EQ (e->getScale(), 1.5f);
    EXPECT_EQ (e->getTransform(), juce::AffineTransform::scale (1.5f));
    e->setScaleFactor (2.0f);
    EXPECT_EQ (e->getTransform(), juce::AffineTransform::scale (3.0f));
    EXPECT_EQ (p.getUiScale(), 1.5f) << "the project keeps the user's choice only";

    click (button (*e, "settings-button"));
    click (button (*e, "scale-75-button"));
    EXPECT_EQ (e->getTransform(), juce::AffineTransform::scale (1.5f)) << "host 2 x user 0.75";
}

// Two values are kept apart: getScale() is the user's choice, which is also what the project
// stores, and getAppliedScale() is what the screen allows. Storing the second would make a project
// opened once on a small screen stay small on a large one.
TEST (EditorScale, OnAScreenTooSmallTheWindowOpensAtTheLargestScaleThatFitsAndKeepsTheChoice)
{
    // 1920 x 1080: the smallest window is 1520 high at 200 % and 1140 at 150 %; 950 at 125 % fits.
    LargeScreen screen ({ 0, 0, 1920, 1080 });
    TavrelAudioProcessor p;
    p.setUiScale (2.0);
    OpenEditor e (p);

    EXPECT_EQ (e->getAppliedScale(), 1.25f);
    EXPECT_EQ (e->getTransform(), juce::AffineTransform::scale (1.25f));
    EXPECT_EQ (e->getScale(), 2.0f);
    EXPECT_EQ (p.getUiScale(), 2.0f);
    // The lit button follows the choice, not the scale in use.
    EXPECT_TRUE (button (*e, "scale-200-button").getToggleState());
    EXPECT_FALSE (button (*e, "scale-125-button").getToggleState());
    // At 1.25 the window may be at most 1080 / 1.25 = 864 units high.
    EXPECT_LE (e->getHeight() * 1.25f, 1080.0f) << "the window itself fits the screen too";

    // 100 % fits as chosen.
    click (button (*e, "settings-button"));
    click (button (*e, "scale-100-button"));
    EXPECT_EQ (e->getAppliedScale(), 1.0f);
}

//==============================================================================
TEST (EditorOverlays, HelpAndSettingsExcludeEachOtherAndEscapeClosesTheOneOpen)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);
    auto* help = childWithId (*e, "help-overlay");
    auto* settings = childWithId (*e, "settings-overlay");

    click (button (*e, "settings-button"));
    EXPECT_TRUE (e->areSettingsVisible() && settings->isVisible());
    // The scale buttons and the save button are checked one by one because they have different
    // parents: hiding the overlay hides the save button with it, but not the scale buttons.
    EXPECT_TRUE (button (*e, "scale-100-button").isVisible() && button (*e, "save-preset-button").isVisible());

    click (button (*e, "help-button"));
    EXPECT_TRUE (e->isHelpVisible() && help->isVisible());
    EXPECT_FALSE (e->areSettingsVisible() || settings->isVisible()) << "help closes the settings";
    EXPECT_FALSE (button (*e, "scale-100-button").isVisible());

    click (button (*e, "settings-button"));
    EXPECT_TRUE (e->areSettingsVisible());
    EXPECT_FALSE (e->isHelpVisible() || help->isVisible()) << "settings close help";

    // Escape with help open closes help and leaves the settings as they are (closed).
    click (button (*e, "help-button"));
    // Without help open, the Escape below would test nothing, so the test stops here.
    ASSERT_TRUE (e->isHelpVisible());
    EXPECT_TRUE (e->keyPressed (escape()));
    EXPECT_FALSE (e->isHelpVisible());
    EXPECT_FALSE (e->areSettingsVisible());

    // Escape with the settings open closes them; with nothing open it is not handled; with a
    // modifier it never is.
    click (button (*e, "settings-button"));
    EXPECT_FALSE (e->keyPressed (escape (juce::ModifierKeys::shiftModifier)));
    EXPECT_TRUE (e->areSettingsVisible());
    EXPECT_TRUE (e->keyPressed (escape()));
    EXPECT_FALSE (e->areSettingsVisible());
    // Returning false tells JUCE the key was not used, so it can go on to other handlers. An
    // Escape swallowed with nothing open would be lost to them.
    EXPECT_FALSE (e->keyPressed (escape()));
    EXPECT_FALSE (e->keyPressed (juce::KeyPress ('a')));

    // A press outside the settings card closes it; one inside does not.
    click (button (*e, "settings-button"));
    const auto card = e->getLayout().settings;
    // Calls the overlay's handler directly with a point in its own coordinates. The card's centre
    // lies inside; (5, 400) lies left of the card, which starts at 840, and below its end at 288.
    settings->mouseDown (mouseEventAt (*settings, card.getCentre().toFloat()));
    EXPECT_TRUE (e->areSettingsVisible());
    settings->mouseDown (mouseEventAt (*settings, { 5.0f, 400.0f }));
    EXPECT_FALSE (e->areSettingsVisible());
}

TEST (EditorShell, ClosingTheWindowReleasesThisLayersSolo)
{
    LargeScreen screen;
    TavrelAudioProcessor p, other;
    p.setSolo (true);
    // Establishes that the Solo was taken and that soloId holds the member's ID, or the later
    // check for 0 would pass without a release.
    ASSERT_EQ (p.getGroupView().soloId, p.getMemberHandle().memberId);
    {
        // The inner scope closes the window while the processor lives on, so its group view can
        // still be read afterwards. The tick is needed for the button to show a Solo set from
        // outside the window.
        OpenEditor e (p);
        e->tick();
        EXPECT_TRUE (button (*e, "solo-button").getToggleState());
    }
    EXPECT_EQ (p.getGroupView().soloId, 0);

    // Another member's Solo is not this window's to release.
    other.setSolo (true);
    {
        OpenEditor e (p);
    }
    EXPECT_EQ (other.getGroupView().soloId, other.getMemberHandle().memberId);
    // No window of this member closes here to release its Solo, so the test does it by hand.
    other.setSolo (false);
}

// Idleness is counted in ticks without new analysis: the seventh still shows the role, the eighth
// turns it invalid. The way back has no delay; one processed block and one tick are enough.
TEST (EditorShell, TheOwnAnalysisTurnsIdleAfterEightStillTicksAndReturnsAtOnce)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    // 40 blocks of 512 samples are 20480 samples, about 0.43 s at 48 kHz, so there is an analysis
    // to stand still.
    processSomeAudio (p, 40);
    OpenEditor e (p);

    // Not processing: the published analysis stands still.
    for (int t = 1; t <= 7; ++t)
    {
        e->tick();
        EXPECT_FALSE (e->isAnalysisIdle()) << "tick " << t;
    }
    e->tick();
    EXPECT_TRUE (e->isAnalysisIdle());
    EXPECT_FALSE (e->getReadouts().localRole.valid);

    processSomeAudio (p, 1);
    e->tick();
    EXPECT_FALSE (e->isAnalysisIdle());
    EXPECT_TRUE (e->getReadouts().localRole.valid);
}

// The test first waits for rest, then makes one change at a time and counts ticks that asked for a
// paint, not the paints themselves. The expected counts add up from one baseline, so a surplus
// paint in one step also fails the steps after it.
TEST (EditorShell, AStillWindowAsksForNoPaintUntilSomethingItShowsChanges)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    processSomeAudio (p, 40);
    OpenEditor e (p);

    // Once its own analysis has turned idle and its bubble has glided back to rest (a few
    // seconds), nothing changes any more.
    int quietTicks = 0;
    // Waits for ten ticks in a row without a paint; a single paint sets the count back to 0. The
    // limit of 600 ends the loop if the window never comes to rest, and the check after it then
    // fails.
    for (int t = 0; t < 600 && quietTicks < 10; ++t)
    {
        const int before = e->getPaintingTickCount();
        e->tick();
        quietTicks = e->getPaintingTickCount() == before ? quietTicks + 1 : 0;
    }
    ASSERT_EQ (quietTicks, 10) << "a still window is not painted again";
    const int still = e->getPaintingTickCount();

    // Each thing the painters show brings one paint.
    p.setParameterById (ParamIDs::complement, 0.3f);
    e->tick();
    e->tick();
    // Two ticks but one paint: a changed value must not go on asking for paints once it has been
    // shown.
    EXPECT_EQ (e->getPaintingTickCount(), still + 1) << "the Complement value";

    p.setMemberAlias ("BOOM");
    e->tick();
    EXPECT_EQ (e->getPaintingTickCount(), still + 2) << "the layer's name";

    // Both blocks arrive before the same tick, so they bring one paint together.
    processSomeAudio (p, 2);
    e->tick();
    EXPECT_EQ (e->getPaintingTickCount(), still + 3) << "new analysis";
}

// Values set on the processor reach the readouts with the tick, hence the call before reading
// them. Tail puts the role target at x = 0.82.
TEST (EditorShell, EachTickCopiesTheReadoutsPaintingUses)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    p.setMemberAlias ("KICK");
    p.setRoleTargetFromRole ((int) LayerRole::Tail);
    OpenEditor e (p);
    e->tick();
    const auto& r = e->getReadouts();
    EXPECT_EQ (r.alias, "KICK");
    EXPECT_FLOAT_EQ ((float) r.roleTarget.x, 0.82f);
    EXPECT_EQ (r.ownMemberId, p.getMemberHandle().memberId);
    EXPECT_EQ (r.groupView.selfId, p.getMemberHandle().memberId);
    EXPECT_EQ (r.statusText, p.statusText());
    EXPECT_FALSE (r.statusLongText.isEmpty());
}

TEST (EditorShell, TheImagesAreDecodedOncePerProcess)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    {
        OpenEditor first (p);
    }
    // The count belongs to the process and tests run earlier may have raised it already, so it is
    // compared with itself later instead of with 1. It is read after the first window has closed,
    // so the images have to outlast the window that loaded them.
    const int decodes = EditorArtwork::decodeCount();
    EXPECT_GE (decodes, 1);
    for (int i = 0; i < 3; ++i)
    {
        OpenEditor again (p);
        EXPECT_TRUE (again->getTavrelLookAndFeel().getArtwork()->knobStrip.isValid());
    }
    // A second processor must share the same images, not load a set of its own.
    TavrelAudioProcessor another;
    OpenEditor elsewhere (another);
    EXPECT_EQ (EditorArtwork::decodeCount(), decodes);
}

TEST (EditorShell, TheWindowsTreeAccessWaitsForTheHostsStateCallsOnAnotherThread)
{
    // Hosts save and restore the state on a thread of their own while the window reads and writes
    // the same tree (scale, role target, names). Each side takes the processor's state lock, so
    // neither sees the other half-done; under the thread sanitizer this test shows a race where
    // one is missing.
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);
    juce::MemoryBlock saved;
    // Taken before the thread starts and only read from then on, so the block itself needs no
    // lock.
    p.getStateInformation (saved);

    std::atomic<bool> running { true };
    std::atomic<int> rounds { 0 };
    std::thread host ([&]
    {
        while (running.load())
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            p.setStateInformation (saved.getData(), (int) saved.getSize());
            rounds.fetch_add (1);
        }
    });

    auto* roleBox = childWithId<juce::ComboBox> (*e, "role-box");
    // At least 300 rounds here and 20 on the host's side. The second condition keeps the loop
    // going when the thread starts late, so the two sides really overlap.
    for (int i = 0; i < 300 || rounds.load() < 20; ++i)
    {
        e->applyScale (i % 2 == 0 ? 1.25f : 1.0f);
        // The synchronous notification runs the box's handler inside this call, so the role target
        // is written in this loop and not by a later message. The IDs go round from 1 to 4.
        roleBox->setSelectedId (1 + i % 4, juce::sendNotificationSync);
        p.setMemberAlias (i % 2 == 0 ? "KICK" : "BODY");
        e->tick();
    }
    // The flag must fall before join(), or the host's loop would never end.
    running = false;
    host.join();

    // Whatever interleaving happened, the tree still reads as valid values.
    EXPECT_TRUE (p.getUiScale() == 1.0f || p.getUiScale() == 1.25f);
    // Either thread may have written last, so the exact scale and target are unknown; only values
    // that one of the sides could have written are accepted for the scale, and finite ones for the
    // target.
    const auto target = p.getRoleTarget();
    EXPECT_TRUE (std::isfinite (target.x) && std::isfinite (target.y));
}
