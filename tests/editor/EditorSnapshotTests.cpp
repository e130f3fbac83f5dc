// The window of an instance in a group of three, rendered to PNG files at 100 % and 200 % (kept
// as test artefacts for a person to look at, not compared pixel by pixel), with the pixels
// checked that must hold whatever the artwork: the black background, the orange line under the
// header, the group bar's colour.

#include "editor/EditorTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace tavrel;
using namespace tavrel::test;

namespace
{
    const juce::File artifacts { TAVREL_TEST_ARTIFACTS };

    /** Layers of a kick in Group C that have played for two seconds: a click, a held bass, a
        boom that falls away and, with four, a snare with a short decay. */
    struct PlayingGroup
    {
        explicit PlayingGroup (int count)
        {
            const char* const names[] { "CLICK", "BASS", "BOOM", "SNARE" };
            for (int i = 0; i < count; ++i)
            {
                layers.push_back (std::make_unique<TavrelAudioProcessor>());
                auto& p = *layers.back();
                p.setParameterById (ParamIDs::groupId, 2.0f);
                p.setParameterById (ParamIDs::complement, 0.7f);
                p.setMemberAlias (names[i]);
                p.prepareToPlay (48000.0, 512);
            }
            layers[1]->setLeader (true);
            play (190);
        }

        ~PlayingGroup() { layers[1]->setLeader (false); }

        /** Some more blocks of every layer, as the host plays them. */
        void play (int blocks)
        {
            constexpr double twoPi = juce::MathConstants<double>::twoPi;
            for (int b = 0; b < blocks; ++b, ++block)
                for (size_t i = 0; i < layers.size(); ++i)
                {
                    for (int n = 0; n < 512; ++n)
                    {
                        const int t = block * 512 + n, inBeat = t % 24000, inHalf = t % 12000;
                        float x = 0.0f;
                        if (i == 0)
                            x = inBeat < 96 ? 0.5f * (2.0f * random.nextFloat() - 1.0f) : 0.0f;
                        else if (i == 1)
                            x = 0.3f * (float) std::sin (twoPi * 55.0 * t / 48000.0);
                        else if (i == 2)
                            x = 0.6f * (float) std::exp (-inBeat / 4000.0) * (float) std::sin (twoPi * 48.0 * inBeat / 48000.0);
                        else
                            x = 0.4f * (float) std::exp (-inHalf / 1500.0) * (2.0f * random.nextFloat() - 1.0f);
                        buffer.setSample (0, n, x);
                        buffer.setSample (1, n, x);
                    }
                    layers[i]->processBlock (buffer, midi);
                }
        }

        juce::AudioBuffer<float> buffer { 2, 512 };
        juce::MidiBuffer midi;
        juce::Random random { 3 };
        int block = 0;
        std::vector<std::unique_ptr<TavrelAudioProcessor>> layers;
    };

    /** A window that has been open a while as the group plays. */
    void watch (PlayingGroup& group, TavrelAudioProcessorEditor& e)
    {
        for (int t = 0; t < 40; ++t)
        {
            group.play (3); // about one tick's worth of audio
            e.tick();
        }
    }

    juce::Image snapshot (TavrelAudioProcessorEditor& e, float scale, const juce::String& name)
    {
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, scale);
        artifacts.createDirectory();
        const auto file = artifacts.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
        std::printf ("[ snapshot ] %s\n", file.getFullPathName().toRawUTF8());
        return image;
    }

    void expectColour (const juce::Image& image, float scale, int x, int y, juce::Colour expected, const char* what)
    {
        const auto c = image.getPixelAt (juce::roundToInt ((float) x * scale), juce::roundToInt ((float) y * scale));
        EXPECT_EQ (c.getARGB(), expected.getARGB()) << what << " at (" << x << ", " << y << ") x " << scale << ": "
                                                    << c.toDisplayString (true) << " instead of " << expected.toDisplayString (true);
    }
} // namespace

TEST (EditorSnapshot, AnInstanceInAGroupOfThreeAt100And200Percent)
{
    LargeScreen screen;
    PlayingGroup group (3);
    OpenEditor e (*group.layers[0]);
    watch (group, *e);
    ASSERT_EQ (e->getReadouts().groupView.memberCount, 3);

    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        e->applyScale (scale);
        const auto image = snapshot (*e, scale, "editor-group-of-three-" + juce::String (juce::roundToInt (scale * 100)) + ".png");
        ASSERT_EQ (image.getWidth(), juce::roundToInt (1200 * scale));
        ASSERT_EQ (image.getHeight(), juce::roundToInt (800 * scale));

        expectColour (image, scale, 600, 65, juce::Colour (0xfff8701c), "the orange line under the header");
        expectColour (image, scale, 600, 64, juce::Colour (0xfff8701c), "the orange line under the header");
        expectColour (image, scale, 600, 40, juce::Colour (0xff0b0b0c), "the header");
        expectColour (image, scale, 534, 300, juce::Colour (0xff000000), "the background between role field and members");
        expectColour (image, scale, 6, 600, juce::Colour (0xff000000), "the background left of the spectra");
        expectColour (image, scale, 700, 70, juce::Colour (0xff161617), "the group bar");
        expectColour (image, scale, 700, 121, juce::Colour (0xff2a2a2e), "the line under the group bar");
    }
}

TEST (EditorSnapshot, FourMembersOfDistinctRolesWithAdvancedClosedAndOpen)
{
    LargeScreen screen;
    PlayingGroup group (4);
    OpenEditor e (*group.layers[3]);
    watch (group, *e);
    const auto& view = e->getReadouts().groupView;
    ASSERT_EQ (view.memberCount, 4);
    int valid = 0;
    for (const auto& m : view.members)
        valid += m.role.valid ? 1 : 0;
    EXPECT_EQ (valid, 4);

    snapshot (*e, 1.0f, "editor-four-members-100.png");
    childWithId<juce::Button> (*e, "advanced-button")->setToggleState (true, juce::sendNotificationSync);
    watch (group, *e);
    const auto open = snapshot (*e, 1.0f, "editor-four-members-advanced-100.png");
    // The LOCAL PROTECTION panel's title line in orange.
    bool orange = false;
    const auto title = e->getLayout().advanced.reduced (10, 6).withHeight (18);
    for (int x = title.getX(); x < title.getX() + 130 && ! orange; ++x)
        for (int y = title.getY(); y < title.getBottom() && ! orange; ++y)
            orange = open.getPixelAt (x, y).getRed() > 200 && open.getPixelAt (x, y).getBlue() < 100;
    EXPECT_TRUE (orange);
}

TEST (EditorSnapshot, AMemberLeavingFreesItsRowAsAWindowDrawnAfreshShowsIt)
{
    // The rows' cards and free slots are kept with the window's background: when a member leaves,
    // its card must give way to a free slot at once, exactly as a window opened afresh has it.
    LargeScreen screen;
    PlayingGroup group (4);
    juce::Image withFour, afterLeaving, fresh;
    juce::Rectangle<int> row;
    {
        OpenEditor e (*group.layers[0]);
        watch (group, *e);
        ASSERT_EQ (e->getReadouts().groupView.memberCount, 4);
        withFour = snapshot (*e, 1.0f, "editor-four-members-before-one-leaves.png");

        group.layers[3]->setParameterById (ParamIDs::groupId, 5.0f);
        watch (group, *e);
        ASSERT_EQ (e->getReadouts().groupView.memberCount, 3);
        afterLeaving = snapshot (*e, 1.0f, "editor-a-member-left.png");
        row = e->getLayout().memberRows[3];
    }
    {
        OpenEditor e (*group.layers[0]);
        e->tick();
        ASSERT_EQ (e->getReadouts().groupView.memberCount, 3);
        fresh = e->createComponentSnapshot (e->getLocalBounds(), true, 1.0f);
    }

    bool rowChanged = false;
    for (int y = row.getY(); y < row.getBottom(); ++y)
        for (int x = row.getX(); x < row.getRight(); ++x)
        {
            rowChanged = rowChanged || withFour.getPixelAt (x, y) != afterLeaving.getPixelAt (x, y);
            ASSERT_EQ (afterLeaving.getPixelAt (x, y).getARGB(), fresh.getPixelAt (x, y).getARGB()) << x << ", " << y;
        }
    EXPECT_TRUE (rowChanged) << "the leaving member's row shows a free slot";
}

TEST (EditorSnapshot, TheSmallestWindowWithAdvancedOpen)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);
    e->setSize (1000, 760);
    childWithId<juce::Button> (*e, "advanced-button")->setToggleState (true, juce::sendNotificationSync);
    e->tick();
    const auto image = snapshot (*e, 1.0f, "editor-smallest-advanced.png");
    expectColour (image, 1.0f, 500, 65, juce::Colour (0xfff8701c), "the orange line under the header");
}

TEST (EditorSnapshot, TheHelpCardOnItsFirstAndAboutTabsAndTheSettingsCard)
{
    LargeScreen screen;
    TavrelAudioProcessor p;
    OpenEditor e (p);
    e->tick();

    click (*childWithId<juce::Button> (*e, "help-button"));
    auto* card = childWithId<juce::Component> (*e, "help-card");
    ASSERT_NE (card, nullptr);
    ASSERT_TRUE (childWithId<juce::Component> (*e, "help-overlay")->isVisible());
    snapshot (*e, 1.0f, "editor-help-card-guide.png");
    const auto cardArea = card->getBoundsInParent();
    auto* about = childWithId<juce::Button> (*card, "help-tab-3");
    ASSERT_NE (about, nullptr);
    click (*about);
    const auto image = snapshot (*e, 1.0f, "editor-help-card-about.png");
    // The card is opaque: its own base, not the window behind it, at the top left inside the border.
    expectColour (image, 1.0f, cardArea.getX() + 8, cardArea.getY() + 8, juce::Colour (0xff0b0b0c), "the help card's base");
    click (*childWithId<juce::Button> (*card, "help-close-button"));

    click (*childWithId<juce::Button> (*e, "settings-button"));
    snapshot (*e, 1.0f, "editor-settings-card.png");
    EXPECT_TRUE (childWithId<juce::Component> (*e, "settings-overlay")->isVisible());
}
