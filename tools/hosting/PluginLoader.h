#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tavrel::hosting
{

/** Loads a VST3 bundle the way a DAW does: scan the bundle for its classes, then create an
    instance of the first one through the framework's format manager.

    Must be called on the message thread (a ScopedJuceInitialiser_GUI must exist). On failure
    the result is null and error says why. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double sampleRate,
                                                     int blockSize, juce::String& error,
                                                     juce::PluginDescription* descriptionOut = nullptr);

/** The bundle directory that contains a module binary (…/X.vst3/Contents/<arch>/X.so). */
juce::File bundleOfBinary (const juce::File& moduleBinary);

/** Where the install step puts the bundle: ~/.vst3/Tavrel.vst3. */
juce::File installedBundle();

} // namespace tavrel::hosting
