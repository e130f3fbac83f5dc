// The two guards the module puts in front of the framework's VST3 client, seen from a host:
// - a block larger than the host announced is processed, in pieces, exactly as the same audio in
//   blocks of the announced size (the framework's client alone would copy it past the end of its
//   scratch buffers);
// - with two windows open, closing one leaves the other answering the mouse (the framework's
//   client alone would stop reading its X connection until a window opens again). The S button,
//   clicked through the X server as a hand clicks it, shows it: Solo is claimed and released.

#include "helpers/HostedEditorClosing.h"
#include "helpers/HostWindows.h"
#include "helpers/MessageLoop.h"
#include "editor/EditorLayout.h"
#include "hosting/GroupSnapshotReader.h"
#include "hosting/HostedState.h"
#include "hosting/PluginLoader.h"
#include "helpers/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
const juce::File moduleBinary (TAVREL_VST3_BINARY);
const juce::File bundle = tavrel::hosting::bundleOfBinary (moduleBinary);

using tavrel::test::pump;

using tavrel::hosting::parameterNamed;

/** A plug-in window shown in a host window on the display. */
struct ShownWindow
{
    ShownWindow (juce::AudioPluginInstance& p, juce::Point<int> at) : plugin (p), editor (p.createEditorIfNeeded())
    {
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (at.x, at.y);
        window.setVisible (true);
    }

    ~ShownWindow() { close(); }

    void close()
    {
        if (editor == nullptr)
            return;
        tavrel::test::closeHostedEditor (plugin, editor);
        window.setVisible (false);
    }

    juce::AudioPluginInstance& plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    tavrel::test::HostWindow window { "Tavrel guard test" };
};

juce::Point<int> soloButtonOf (juce::AudioProcessorEditor& editor)
{
    const auto layout = tavrel::computeEditorLayout (editor.getWidth(), editor.getHeight(), false);
    return editor.localPointToGlobal (layout.soloButton.getCentre());
}

int soloOfGroup (const tavrel::hosting::GroupSnapshotReader& reader, int group)
{
    auto snapshot = std::make_unique<TavrelGroupSnapshot>();
    return reader.read (group, *snapshot) ? snapshot->soloId : -1;
}
} // namespace

TEST (Vst3Guard, ABlockLargerThanAnnouncedIsProcessedAsBlocksOfTheAnnouncedSize)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    constexpr int announced = 512, large = 4096 + 300;
    juce::String error;
    auto whole = tavrel::hosting::loadVst3 (bundle, 48000.0, announced, error);
    auto pieces = tavrel::hosting::loadVst3 (bundle, 48000.0, announced, error);
    ASSERT_NE (whole, nullptr) << error;
    ASSERT_NE (pieces, nullptr) << error;

    // Each alone in its group, listening to the Delta (silence, as nothing is cut), with Bypass
    // turned on as the large block starts: its 20 ms ramp back to the dry input runs across the
    // pieces, so any piece processed out of place would show.
    int group = 6;
    for (auto* p : { whole.get(), pieces.get() })
    {
        p->prepareToPlay (48000.0, announced);
        parameterNamed (*p, "Group")->setValueNotifyingHost ((float) (group++ - 1) / 7.0f);
        parameterNamed (*p, "Delta Listen")->setValueNotifyingHost (1.0f);
    }

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> input (2, large), a (2, large), b (2, announced);
    for (int i = 0; i < large; ++i)
    {
        input.setSample (0, i, 0.5f * std::sin (0.013f * (float) i));
        input.setSample (1, i, 0.4f * std::sin (0.021f * (float) i));
    }

    // A settling block for both, then Bypass on, then the large block: one call or many.
    juce::AudioBuffer<float> settle (2, announced);
    settle.clear();
    whole->processBlock (settle, midi);
    settle.clear();
    pieces->processBlock (settle, midi);
    parameterNamed (*whole, "Bypass")->setValueNotifyingHost (1.0f);
    parameterNamed (*pieces, "Bypass")->setValueNotifyingHost (1.0f);

    a.makeCopyOf (input);
    whole->processBlock (a, midi);

    juce::AudioBuffer<float> joined (2, large);
    for (int start = 0; start < large; start += announced)
    {
        const int n = std::min (announced, large - start);
        juce::AudioBuffer<float> block (2, n);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, start, n);
        pieces->processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            joined.copyFrom (c, start, block, c, 0, n);
    }

    int differing = 0;
    for (int c = 0; c < 2; ++c)
        differing += std::memcmp (a.getReadPointer (c), joined.getReadPointer (c), sizeof (float) * (size_t) large) != 0 ? 1 : 0;
    EXPECT_EQ (differing, 0) << "the large block differs from the same audio in blocks of " << announced;
    EXPECT_NE (a.getSample (0, 100), input.getSample (0, 100)) << "the Bypass ramp had begun";
    EXPECT_EQ (a.getSample (0, large - 1), input.getSample (0, large - 1)) << "and ended on the dry input";
}

TEST (Vst3Guard, TheSButtonClaimsSoloAndClosingAnotherWindowLeavesThisOneListening)
{
    if (! tavrel::test::prepareDisplayForWindows())
        GTEST_SKIP() << "no display to show the windows on";
    tavrel::test::XHand hand;
    if (! hand.usable)
        GTEST_SKIP() << "no XTEST to click with";

    const juce::ScopedJuceInitialiser_GUI gui;
    juce::String error;
    auto first = tavrel::hosting::loadVst3 (bundle, 48000.0, 512, error);
    auto second = tavrel::hosting::loadVst3 (bundle, 48000.0, 512, error);
    ASSERT_NE (first, nullptr) << error;
    ASSERT_NE (second, nullptr) << error;
    for (auto* p : { first.get(), second.get() })
        p->prepareToPlay (48000.0, 512);
    const auto member = tavrel::hosting::memberIdOf (*first, error);
    ASSERT_GT (member, 0) << error;
    auto reader = tavrel::hosting::GroupSnapshotReader::open (moduleBinary, error);
    ASSERT_NE (reader, nullptr) << error;

    {
        ShownWindow a (*first, { 40, 30 });
        ShownWindow b (*second, { 500, 200 });
        pump (400);
        hand.raise (a.window);
        pump (100);

        hand.click (soloButtonOf (*a.editor));
        hand.nudgeUntil ([&] { return soloOfGroup (*reader, 1) == member; });
        EXPECT_EQ (soloOfGroup (*reader, 1), member) << "the S button claims Solo";

        b.close();
        pump (200);
        hand.raise (a.window);
        pump (100);
        hand.click (soloButtonOf (*a.editor));
        hand.nudgeUntil ([&] { return soloOfGroup (*reader, 1) == 0; });
        EXPECT_EQ (soloOfGroup (*reader, 1), 0) << "after the other window closed, the S button still answers";
    }
    reader.reset();
}
