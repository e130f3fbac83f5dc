// The about panel: its text before and inside the plug-in's editor, the bug report byte for
// byte, the mail link's encoding, what each action leaves in the status line, the cells at 400
// pixels, and the actions disabled when the build names no addresses.

#include "editor/EditorTestHelpers.h"
#include "editor/SupportIdentity.h"
#include "support/AboutActions.h"
#include "support/Links.h"
#include "support/ReleaseSettings.h"

#include <gtest/gtest.h>

using namespace quillmerefx::support;
using namespace tavrel::test;

namespace
{
    /** Addresses of our own for the test (reserved example names), and the links seen instead
        of opened. */
    struct ExampleAddresses
    {
        // The settings and the link opener are shared by the whole process, so this object must
        // exist before the panel is built and outlive the clicks. The opener keeps a pointer to
        // this object, which therefore must not be copied or moved.
        explicit ExampleAddresses (bool withAddresses = true)
        {
            // Without addresses the empty settings still replace the build's own, so the result
            // does not depend on how the tests were built.
            ReleaseSettings s;
            if (withAddresses)
            {
                s.website = "https://example.com";
                s.supportEmail = "support@example.com";
            }
            ReleaseSettings::overrideForTesting (s);
            setLinkOpenerForTesting ([this] (const juce::String& link)
            {
                opened.add (link);
                // Read anew at each call, so a test can switch between success and failure with
                // the panel already open.
                return launches;
            });
        }
        ~ExampleAddresses()
        {
            ReleaseSettings::overrideForTesting (std::nullopt);
            // Removes the opener that points into this object before the object is gone.
            setLinkOpenerForTesting ({});
        }

        juce::StringArray opened;
        bool launches = true;
    };

    juce::Button& buttonOf (AboutActions& a, const char* id)
    {
        auto* b = childWithId<juce::Button> (a, id);
        EXPECT_NE (b, nullptr) << id;
        return *b;
    }
} // namespace

TEST (AboutActions, SaysFormatUnavailableUntilItSitsInsideTheVst3Editor)
{
    ExampleAddresses addresses;
    // Has no parent, so there is no editor from which it could learn the plug-in format.
    AboutActions loose { tavrel::supportIdentity() };
    EXPECT_EQ (loose.getAboutText(), "Tavrel " TAVREL_VERSION "  |  Format unavailable  |  x86_64\nShape complementary layers across linked tracks.\n"
                                     "QUILLMEREFX  |  Free to create. Pay if you love it.");

    // JUCE records the format while a processor is being constructed, so the type is set just
    // before and put back right after. Left at VST3, it would also mark processors created later.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    tavrel::TavrelAudioProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    LargeScreen screen;
    OpenEditor e (p);
    auto* about = childWithId<AboutActions> (*e, "release.about");
    // Stops the test if the panel is missing, since the next check reads through the pointer.
    ASSERT_NE (about, nullptr) << "the help card's ABOUT page holds the panel";
    EXPECT_TRUE (about->getAboutText().startsWith ("Tavrel " TAVREL_VERSION "  |  VST3  |  x86_64\n")) << about->getAboutText();
    EXPECT_EQ (AboutActions::formatName (juce::AudioProcessor::wrapperType_AudioUnit), "AUv2");
}

TEST (AboutActions, TheBugReportIsExactlyItsLinesWithCarriageReturnsAndLineFeeds)
{
    const auto report = AboutActions::buildBugReport (tavrel::supportIdentity(), juce::AudioProcessor::wrapperType_VST3);
    // The system name depends on the machine, so the expected report is put together at run time.
    const auto os = juce::SystemStats::getOperatingSystemName();
    EXPECT_EQ (report, "Plugin: Tavrel\r\nVersion/build: " TAVREL_VERSION "\r\nOperating system: " + os
                           + "\r\nArchitecture: x86_64\r\nPlugin format: VST3\r\nHost and version: [fill in]\r\n"
                             "Type: [Feedback / Bug report]\r\n\r\nMessage:\r\n\r\nSteps to reproduce (optional):\r\n"
                             "Expected behaviour:\r\nActual behaviour:\r\n");
    // No bare line feed anywhere.
    for (int i = 0; i < report.length(); ++i)
    {
        if (report[i] == '\n')
        {
            ASSERT_EQ (report[i - 1], '\r') << "at " << i;
        }
    }
}

TEST (AboutActions, PercentEncodingAndTheMailLink)
{
    // Hyphen, point, underscore and tilde stay as they are. A space becomes %20 and not a plus
    // sign, which mail programs may show literally.
    EXPECT_EQ (AboutActions::percentEncode ("a-b.c_d~e f"), "a-b.c_d~e%20f");
    EXPECT_EQ (AboutActions::percentEncode ("[x]\r\n"), "%5Bx%5D%0D%0A");
    // Each of the character's three UTF-8 bytes is escaped separately.
    EXPECT_EQ (AboutActions::percentEncode (juce::String::fromUTF8 ("\xe2\x80\x93")), "%E2%80%93");
    // These characters have a meaning inside a link. An unescaped & in the subject, for example,
    // would end it and start another field.
    EXPECT_EQ (AboutActions::percentEncode ("/?&=+@"), "%2F%3F%26%3D%2B%40");

    ExampleAddresses addresses;
    AboutActions about { tavrel::supportIdentity() };
    const auto link = about.feedbackMailLink();
    // Only the subject and the body are encoded. The address keeps its @, which percentEncode
    // would turn into %40.
    EXPECT_TRUE (link.startsWith ("mailto:support@example.com?subject=%5BQUILLMEREFX%5D%20Tavrel%20" TAVREL_VERSION "%20%E2%80%93%20Feedback%20%2F%20Bug%20report&body=Plugin%3A%20Tavrel%0D%0A"))
        << link;
    EXPECT_TRUE (link.endsWith ("Actual%20behaviour%3A%0D%0A"));
}

TEST (AboutActions, EachActionLeavesItsLineInTheStatusAndOpensItsLink)
{
    ExampleAddresses addresses;
    AboutActions about { tavrel::supportIdentity() };
    about.setSize (400, 140);
    EXPECT_EQ (about.getStatusText(), "Full functionality, offline. Take your sound higher.");

    click (buttonOf (about, "release.copy-report"));
    EXPECT_EQ (about.getStatusText(), "Report copied. Review it before sending.");
    // The panel stands alone here, so its report is the one for an undefined format. The clipboard
    // has to be read before the next click, which replaces the text with the address.
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), AboutActions::buildBugReport (tavrel::supportIdentity(), juce::AudioProcessor::wrapperType_Undefined));
    click (buttonOf (about, "release.email"));
    EXPECT_EQ (about.getStatusText(), "Support email address copied.");
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "support@example.com");

    click (buttonOf (about, "release.feedback"));
    EXPECT_EQ (about.getStatusText(), "If your mail app does not open, choose Copy bug report.");
    EXPECT_TRUE (addresses.opened.strings.getLast().startsWith ("mailto:support@example.com?subject="));

    click (buttonOf (about, "release.licenses"));
    // The version comes from the JUCE that is linked in, so updating the library does not break
    // this check.
    EXPECT_EQ (about.getStatusText(), "Built with " + juce::SystemStats::getJUCEVersion()
                                          + ". See the About text and the Third-Party Notices in the download.");
    EXPECT_EQ (addresses.opened.strings.getLast(), "https://example.com/legal/third-party/");

    click (buttonOf (about, "release.manual"));
    EXPECT_EQ (addresses.opened.strings.getLast(), "https://example.com/manuals/tavrel/#version-" TAVREL_VERSION);
    // The link opened, so the line from the licenses button stays. The fallback text appears only
    // when opening fails, which the second click brings about.
    EXPECT_NE (about.getStatusText(), "See the Guide here or the PDF in your download.") << "launched: unchanged";
    addresses.launches = false;
    click (buttonOf (about, "release.manual"));
    EXPECT_EQ (about.getStatusText(), "See the Guide here or the PDF in your download.");

    click (buttonOf (about, "release.website"));
    // Opening still fails from here on, but the requested link is recorded before the result is
    // returned, so it can be checked all the same.
    EXPECT_EQ (addresses.opened.strings.getLast(), "https://example.com");
    click (buttonOf (about, "release.support"));
    EXPECT_EQ (addresses.opened.strings.getLast(), "https://example.com/support");
}

TEST (AboutActions, CellsAt400Pixels)
{
    ExampleAddresses addresses;
    AboutActions about { tavrel::supportIdentity() };
    about.setSize (400, 140);
    // Cells: feedback 156, copy 95, e-mail 149; the second row 100 each; buttons 2 in, 4 narrower.
    EXPECT_EQ (buttonOf (about, "release.feedback").getBounds(), juce::Rectangle<int> (2, 52, 152, 26));
    // The copy cell starts at 156, so its button starts at 158 and is 95 - 4 = 91 wide. The e-mail
    // cell starts at 156 + 95 = 251, which gives 253 and 145.
    EXPECT_EQ (buttonOf (about, "release.copy-report").getBounds(), juce::Rectangle<int> (158, 52, 91, 26));
    EXPECT_EQ (buttonOf (about, "release.email").getBounds(), juce::Rectangle<int> (253, 52, 145, 26));
    EXPECT_EQ (buttonOf (about, "release.manual").getBounds(), juce::Rectangle<int> (2, 80, 96, 26));
    // The fourth cell starts at 300, so the button runs from 302 to 398, leaving the same 2 pixels
    // at the right edge as the first has at the left.
    EXPECT_EQ (buttonOf (about, "release.support").getBounds(), juce::Rectangle<int> (302, 80, 96, 26));
}

TEST (AboutActions, WithoutAddressesTheWebAndMailActionsAreOff)
{
    ExampleAddresses none (false);
    AboutActions about { tavrel::supportIdentity() };
    for (const char* id : { "release.feedback", "release.email", "release.manual", "release.licenses", "release.website", "release.support" })
        EXPECT_FALSE (buttonOf (about, id).isEnabled()) << id;
    // Copying the report needs no address, so this action stays available.
    EXPECT_TRUE (buttonOf (about, "release.copy-report").isEnabled());
    EXPECT_EQ (childWithId<juce::Button> (about, "release.email")->getTitle(), "Copy support email address");
}
