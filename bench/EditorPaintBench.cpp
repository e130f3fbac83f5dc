// The whole plug-in window painted into an image, as one frame of its 30 Hz repaint: the
// panels, every control and the overlays, at 100 % and 200 %. The window belongs to an instance
// in a group of three that has played, so the group's views have something to show.
//
// Counter: fps_budget = the share of one core that painting at 30 frames a second takes.

#include "editor/TavrelAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <array>
#include <cmath>
#include <memory>

namespace
{
    struct Window
    {
        Window()
        {
            for (auto& p : layers)
            {
                p = std::make_unique<tavrel::TavrelAudioProcessor>();
                p->setParameterById (tavrel::ParamIDs::groupId, 2.0f);
                p->setParameterById (tavrel::ParamIDs::complement, 0.7f);
                p->prepareToPlay (48000.0, 512);
            }
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            for (int b = 0; b < 200; ++b)
                for (size_t i = 0; i < layers.size(); ++i)
                {
                    for (int n = 0; n < 512; ++n)
                        for (int c = 0; c < 2; ++c)
                            buffer.setSample (c, n, 0.3f * (float) std::sin ((0.01 + 0.02 * (double) i) * (b * 512 + n)));
                    layers[i]->processBlock (buffer, midi);
                }
            editor.reset (dynamic_cast<tavrel::TavrelAudioProcessorEditor*> (layers[0]->createEditorIfNeeded()));
            for (int t = 0; t < 10; ++t)
                editor->tick();
        }

        ~Window()
        {
            layers[0]->editorBeingDeleted (editor.get());
            editor.reset();
        }

        juce::ScopedJuceInitialiser_GUI gui;
        std::array<std::unique_ptr<tavrel::TavrelAudioProcessor>, 3> layers;
        std::unique_ptr<tavrel::TavrelAudioProcessorEditor> editor;
    };

    void paintWindow (benchmark::State& state, float scale)
    {
        Window window;
        auto& editor = *window.editor;
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                           juce::roundToInt ((float) editor.getHeight() * scale), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            editor.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelAt (1, 1));
        }

        state.counters["ms_per_frame"] = benchmark::Counter ((double) state.iterations() / 1000.0,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["fps_budget"] = benchmark::Counter ((double) state.iterations() / 30.0,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void BM_EditorPaint100 (benchmark::State& state) { paintWindow (state, 1.0f); }
    void BM_EditorPaint200 (benchmark::State& state) { paintWindow (state, 2.0f); }
} // namespace

BENCHMARK (BM_EditorPaint100)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorPaint200)->Unit (benchmark::kMillisecond);
