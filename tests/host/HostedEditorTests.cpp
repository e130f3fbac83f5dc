// The window of the built Tavrel.vst3, opened through the framework's VST3 hosting in a host
// window on the display, as a DAW shows it: it opens at its default size, follows the host's
// resizes within its limits, is held to them beyond, and closes cleanly.

#include "helpers/HostedEditorClosing.h"
#include "helpers/HostWindows.h"
#include "helpers/MessageLoop.h"
#include "hosting/PluginLoader.h"
#include "helpers/WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    const juce::File bundle = tavrel::hosting::bundleOfBinary (juce::File (TAVREL_VST3_BINARY));

    using tavrel::test::pump;
} // namespace

TEST (HostedEditor, OpensResizesWithinItsLimitsAndCloses)
{
    if (! tavrel::test::prepareDisplayForWindows())
        GTEST_SKIP() << "no display to show the window on";

    const juce::ScopedJuceInitialiser_GUI gui;
    juce::String error;
    auto plugin = tavrel::hosting::loadVst3 (bundle, 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasEditor());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 20; ++b)
    {
        for (int i = 0; i < 512; ++i)
        {
            const float x = 0.2f * std::sin (0.05f * (float) (b * 512 + i));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        plugin->processBlock (buffer, midi);
    }

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        {
            tavrel::test::HostWindow window { "Tavrel host test" };
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            pump (400);
            tavrel::test::pumpUntilSized (*editor, 1200, 800);
            EXPECT_EQ (editor->getWidth(), 1200);
            EXPECT_EQ (editor->getHeight(), 800);

            editor->setSize (1300, 900);
            tavrel::test::pumpUntilSized (*editor, 1300, 900);
            EXPECT_EQ (editor->getWidth(), 1300);
            EXPECT_EQ (editor->getHeight(), 900);

            // Beyond the limits the plug-in holds the host to them.
            editor->setSize (2400, 1500);
            tavrel::test::pumpUntilSized (*editor, 1600, 1100);
            EXPECT_EQ (editor->getWidth(), 1600);
            EXPECT_EQ (editor->getHeight(), 1100);
            editor->setSize (500, 300);
            tavrel::test::pumpUntilSized (*editor, 1000, 760);
            EXPECT_EQ (editor->getWidth(), 1000);
            EXPECT_EQ (editor->getHeight(), 760);

            // The audio goes on while the window is open.
            plugin->processBlock (buffer, midi);
            tavrel::test::closeHostedEditor (*plugin, editor);
        }
        pump (100);
    }
}
