// The support reminder in real windows on the display: it shows in one editor only (in one
// process, and across two), its answers, offline rendering, and its place in a narrow window.
// The user folders are a temporary folder's; the build's addresses are replaced by example ones.

#include "editor/EditorTestHelpers.h"
#include "support/Links.h"
#include "editor/SupportIdentity.h"
#include "support/Reminder.h"
#include "support/ReleaseSettings.h"
#include "helpers/Environment.h"
#include "helpers/WindowManagerAtoms.h"

#include <gtest/gtest.h>

using namespace quillmerefx::support;
using namespace tavrel;
using namespace tavrel::test;

namespace
{
    // The reminder's own quiet interval, in milliseconds. The tests add it to stored or current
    // times, so they follow the constant if it changes.
    constexpr int64_t week = supportQuietIntervalMs;

    // Runs the message loop for the given time so that pending window and component messages are
    // delivered; call it on the message thread.
    void pump (int ms = 100) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Swaps process-wide settings for the life of the object. It must outlive the editors that use
    // it, and the link callback captures its address, so it has to stay where it was built.
    struct ReminderSetting
    {
        ReminderSetting()
        {
            ReleaseSettings s;
            s.website = "https://example.com";
            s.supportEmail = "support@example.com";
            ReleaseSettings::overrideForTesting (s);
            setLinkOpenerForTesting ([this] (const juce::String& link) { opened.add (link); return true; });
        }
        ~ReminderSetting()
        {
            ReleaseSettings::overrideForTesting (std::nullopt);
            // Clears the callback before `opened` goes, since it would otherwise append to a
            // destroyed array.
            setLinkOpenerForTesting ({});
        }
        juce::StringArray opened;
    };

    /** A plug-in as the VST3 wrapper makes it (the reminder shows only inside a plug-in format). */
    std::unique_ptr<TavrelAudioProcessor> pluginInstance()
    {
        // JUCE's AudioProcessor constructor reads this value, so it is set just before
        // construction. Putting it back to undefined afterwards keeps processors made later from
        // counting as VST3.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto p = std::make_unique<TavrelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    /** An editor in a window on the display, as a host shows it. */
    struct ShownEditor
    {
        explicit ShownEditor (TavrelAudioProcessor& p) : editor (p)
        {
            // The window only borrows the editor, and `true` makes it take the editor's size. The
            // destructor therefore detaches the content. `editor` is declared before `window`
            // because the window is built first around nothing, then filled here, and is destroyed
            // before the editor.
            window.setContentNonOwned (editor.editor.get(), true);
            window.setVisible (true);
            pump();
        }
        ~ShownEditor()
        {
            window.setVisible (false);
            window.clearContentComponent();
        }

        // Finds the panel by component ID and dereferences it at once, so the editor must contain
        // the panel even while it is hidden.
        Reminder& reminder() const { return *childWithId<Reminder> (*editor, "release.reminder"); }

        OpenEditor editor;
        juce::DocumentWindow window { "host", juce::Colours::black, 0, true };
    };

    // A missing file reads as an empty string, so a comparison with expected text fails instead of
    // crashing.
    juce::String stateText (const ScopedHome& home) { return home.sharedFolder().getChildFile ("support-v1.txt").loadFileAsString(); }

    void writeDueState (const ScopedHome& home)
    {
        const auto shared = home.sharedFolder();
        shared.createDirectory();
        shared.getChildFile ("support-v1.txt").replaceWithText ("1\n1000\n2000\n2000\n0\n", false, false, "\n");
    }

    bool withDisplay() { return prepareDisplayForWindows(); }

    // A home of its own, a large screen and a web site to ask for support on.
    struct ReminderWithAHome : ::testing::Test
    {
        void SetUp() override
        {
            // Skipping in SetUp also keeps the test body from running.
            if (! withDisplay())
                GTEST_SKIP() << "needs a display";
        }

        // Members are destroyed in reverse order, so the home outlasts the screen and the
        // settings.
        ScopedHome home;
        LargeScreen screen;
        ReminderSetting setting;
    };
} // namespace

TEST_F (ReminderWithAHome, FirstUseWritesAQuietWeekAndShowsNothing)
{
    auto p = pluginInstance();
    const auto before = supportNowMs();
    ShownEditor shown (*p);
    EXPECT_FALSE (shown.reminder().isVisible());
    // Without trimEnd the final newline would yield a sixth, empty line.
    const auto lines = juce::StringArray::fromLines (stateText (home).trimEnd());
    ASSERT_EQ (lines.size(), 5) << stateText (home);
    const auto first = lines[1].getLargeIntValue();
    EXPECT_GE (first, before);
    EXPECT_EQ (lines[2].getLargeIntValue(), first + week);
    EXPECT_EQ (lines[4], "0");
}

TEST_F (ReminderWithAHome, TwoEditorsWithADueStateShowThePanelInOneOnly)
{
    writeDueState (home);
    auto a = pluginInstance();
    auto b = pluginInstance();

    ShownEditor first (*a);
    ShownEditor second (*b);
    EXPECT_TRUE (first.reminder().isVisible());
    EXPECT_FALSE (second.reminder().isVisible());
    // JUCE draws children in list order, so the last child is the topmost.
    EXPECT_EQ (first.editor->getChildren().getLast(), &first.reminder()) << "on top of every child";
    {
        const juce::File artifacts (TAVREL_TEST_ARTIFACTS);
        artifacts.createDirectory();
        const auto file = artifacts.getChildFile ("editor-support-reminder.png");
        // FileOutputStream appends to an existing file, so an earlier picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        EXPECT_TRUE (out.openedOk() && png.writeImageToStream (first.editor->createComponentSnapshot (first.editor->getLocalBounds()), out));
    }

    // "Not now": hidden, postponed a week from now; the other editor stays as it is.
    const auto now = supportNowMs();
    click (*childWithId<juce::Button> (first.reminder(), "release.reminder.not-now"));
    EXPECT_FALSE (first.reminder().isVisible());
    EXPECT_FALSE (second.reminder().isVisible());
    const auto lines = juce::StringArray::fromLines (stateText (home).trimEnd());
    // `now` was read before the click, so the stored time may be slightly later than `now + week`
    // but not earlier.
    EXPECT_GE (lines[2].getLargeIntValue(), now + week);
    EXPECT_EQ (lines[4], "0");
}

TEST_F (ReminderWithAHome, DontShowAgainWritesItForGoodAndSupportOpensThePage)
{
    writeDueState (home);
    auto p = pluginInstance();
    {
        ShownEditor shown (*p);
        ASSERT_TRUE (shown.reminder().isVisible());
        click (*childWithId<juce::Button> (shown.reminder(), "release.reminder.dont-show"));
        EXPECT_FALSE (shown.reminder().isVisible());
    }
    // The last line has changed from 0 to 1.
    EXPECT_TRUE (stateText (home).endsWith ("\n1\n"));
    {
        ShownEditor again (*p);
        // The due time alone would let the panel show; the stored flag is what keeps it hidden.
        EXPECT_FALSE (again.reminder().isVisible());
    }

    // Writes the flag back to 0, so the same processor's next editor can show the panel for the
    // Support button.
    writeDueState (home);
    ShownEditor shown (*p);
    ASSERT_TRUE (shown.reminder().isVisible());
    click (*childWithId<juce::Button> (shown.reminder(), "release.reminder.support"));
    EXPECT_FALSE (shown.reminder().isVisible());
    EXPECT_EQ (setting.opened.strings.getLast(), "https://example.com/support");
}

TEST_F (ReminderWithAHome, ADontShowAgainThatCannotBeStoredSaysSoAndStaysOpen)
{
    writeDueState (home);
    auto p = pluginInstance();
    ShownEditor shown (*p);
    ASSERT_TRUE (shown.reminder().isVisible());

    // The state lock is busy (another instance is writing): the answer cannot be stored.
    auto busy = openLockFile (home.sharedFolder().getChildFile ("support-state.lock"));
    // If the lock were not really held, the click would succeed and the test would prove nothing.
    ASSERT_TRUE (busy.isHeld());
    auto& dontShow = *childWithId<juce::TextButton> (shown.reminder(), "release.reminder.dont-show");
    click (dontShow);
    EXPECT_TRUE (shown.reminder().isVisible());
    EXPECT_EQ (dontShow.getButtonText(), "Could not save");
    busy.release();
    click (dontShow);
    EXPECT_FALSE (shown.reminder().isVisible());
}

TEST_F (ReminderWithAHome, OfflineRenderingShowsNothingAndWritesNothing)
{
    writeDueState (home);
    auto p = pluginInstance();
    // Set before the editor opens, because the state is due and the panel would otherwise appear.
    p->setNonRealtime (true);
    ShownEditor shown (*p);
    EXPECT_FALSE (shown.reminder().isVisible());
    EXPECT_EQ (stateText (home), "1\n1000\n2000\n2000\n0\n");
}

// Does not use the fixture, whose settings supply a web site. The override is undone by hand once
// the editor has closed.
TEST (Reminder, WithoutAWebSiteItNeverShows)
{
    if (! withDisplay())
        GTEST_SKIP() << "needs a display";
    ScopedHome home;
    LargeScreen screen;
    ReleaseSettings::overrideForTesting (ReleaseSettings {});
    writeDueState (home);
    auto p = pluginInstance();
    {
        ShownEditor shown (*p);
        EXPECT_FALSE (shown.reminder().isVisible());
    }
    ReleaseSettings::overrideForTesting (std::nullopt);
    EXPECT_EQ (stateText (home), "1\n1000\n2000\n2000\n0\n");
}

TEST (Reminder, ItsPlaceInANarrowWindowAndItsButtons)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);
    e->setSize (1000, 760);
    auto& panel = *childWithId<Reminder> (*e, "release.reminder");
    // 14 pixels from the right and bottom edges: x = 568, y = 642. The bounds are checked whether
    // or not the panel is visible.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (1000 - 14 - 418, 760 - 14 - 104, 418, 104));

    // The placement rule at 300 pixels wide: 272 wide, 14 from the left.
    struct Editorless : juce::AudioProcessorEditor
    {
        explicit Editorless (juce::AudioProcessor& proc) : juce::AudioProcessorEditor (proc) { setSize (300, 200); }
    } narrow (p);
    Reminder inNarrow { tavrel::supportIdentity().sharedFolder };
    inNarrow.attachToEditor (narrow);
    // The full 418 plus two margins of 14 needs 446 pixels, so at 300 the width becomes 300 - 28 =
    // 272; y is 82.
    EXPECT_EQ (inNarrow.getBounds(), juce::Rectangle<int> (14, 200 - 14 - 104, 272, 104));
    EXPECT_EQ (inNarrow.getTitle(), "Support QUILLMEREFX");
    EXPECT_EQ (childWithId<juce::Button> (inNarrow, "release.reminder.close")->getTitle(), "Dismiss support reminder");
    narrow.removeChildComponent (&inNarrow);
}

//==============================================================================
// Two processes: a child of this test binary shows its own editor with the same shared state.

TEST (ReminderChild, ShowsAnEditorUntilToldToStop)
{
    // Set only by the parent test, so an ordinary run of the whole binary skips this one.
    const char* dir = std::getenv ("TAVREL_REMINDER_CHILD");
    if (dir == nullptr)
        GTEST_SKIP() << "run by ReminderAcrossProcesses only";
    ASSERT_TRUE (withDisplay());
    const juce::File folder (dir);
    LargeScreen screen;
    ReminderSetting setting;
    auto p = pluginInstance();
    ShownEditor shown (*p);
    folder.getChildFile ("result").replaceWithText (shown.reminder().isVisible() ? "shown" : "hidden");
    // Keeps the editor open and its messages running until told to stop, for about 30 seconds at
    // most, so the child ends even if the parent never writes "stop".
    for (int i = 0; i < 300 && ! folder.getChildFile ("stop").exists(); ++i)
        pump (100);
}

TEST (ReminderAcrossProcesses, ThePanelShowsInOneProcessOnly)
{
    if (! withDisplay())
        GTEST_SKIP() << "needs a display";
    ScopedHome home;
    LargeScreen screen;
    ReminderSetting setting;
    writeDueState (home);
    const auto talk = home.folder().getChildFile ("child");
    talk.createDirectory();

    // The child (the user folders are already ours) shows its editor first...
    juce::ChildProcess child;
    {
        // The child inherits the environment when it starts; the scope then removes the variable
        // from this process.
        const ScopedEnvironmentVariable toldWhereToTalk ("TAVREL_REMINDER_CHILD", talk.getFullPathName());
        ASSERT_TRUE (child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                      "--gtest_filter=ReminderChild.ShowsAnEditorUntilToldToStop" },
                                  0));
    }
    // Waits up to about 15 seconds. If no result arrives, the comparison below sees an empty
    // string and fails.
    for (int i = 0; i < 300 && ! talk.getChildFile ("result").exists(); ++i)
        juce::Thread::sleep (50);
    EXPECT_EQ (talk.getChildFile ("result").loadFileAsString(), "shown");

    // ...so this one stays hidden while the child shows it.
    auto p = pluginInstance();
    {
        ShownEditor shown (*p);
        EXPECT_FALSE (shown.reminder().isVisible());
    }

    talk.getChildFile ("stop").create();
    // The 60 second limit is longer than the child's own 30 second loop.
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_EQ (child.getExitCode(), 0u);

    // The child has gone with its lock: the next editor shows it here.
    ShownEditor shown (*p);
    // Neither process answered the reminder, so the state is still due.
    EXPECT_TRUE (shown.reminder().isVisible());
}
