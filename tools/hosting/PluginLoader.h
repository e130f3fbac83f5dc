#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace tavrel::hosting
{

/** Loads a VST3 bundle the way a DAW does: scan the bundle for its classes, then create an
    instance of the first one through the framework's format manager. Fails unless the module
    then running is the bundle's own binary file.

    Must be called on the message thread (a ScopedJuceInitialiser_GUI must exist). On failure
    the result is null and error says why. */
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double sampleRate,
                                                     int blockSize, juce::String& error,
                                                     juce::PluginDescription* descriptionOut = nullptr);

#if JUCE_PLUGINHOST_LV2
/** Loads the plug-in `uri` of an LV2 bundle the way an LV2 host does: find it in the host's LV2
    world (loading the bundle's folder into it when it is not there yet), then create an
    instance of the plug-in through the framework's format manager.

    Like every LV2 host, the framework first loads the bundles of the usual LV2 folders (~/.lv2,
    /usr/lib/lv2, /usr/local/lib/lv2); where two bundles describe the same plug-in, the first
    loaded wins. So the load fails, saying which file it found, unless every module serving `uri`
    in this process is the bundle's own binary. Message thread only; on failure the result is
    null and error says why. */
std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::File& bundle, const juce::String& uri, double sampleRate,
                                                    int blockSize, juce::String& error,
                                                    juce::PluginDescription* descriptionOut = nullptr);
#endif

/** The hosted plug-in's parameter with this name, as a host lists it, or null: hosts and their
    users know parameters by name, and the index a format gives one is not the plug-in's own. */
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& plugin, const juce::String& name);

/** The bundle directory that contains a module binary (…/X.vst3/Contents/<arch>/X.so). */
juce::File bundleOfBinary (const juce::File& moduleBinary);

/** The Tavrel.vst3 bundles a tool takes when it is not told which, in the order it tries them:
    the one installed with the tool, the one built with it (builtBundleFromTool, relative to the
    tool's folder; empty outside a build tree), then the folders VST3 hosts search.
    On Linux: <prefix>/lib/vst3 beside <prefix>/bin/tool, wherever the package or the tarball put
    them; then ~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3.
    On Windows: Tavrel.vst3 beside the tool, as the zip has it; then the user's
    %LOCALAPPDATA%\Programs\Common\VST3 and the common %CommonProgramFiles%\VST3. */
juce::Array<juce::File> bundleCandidates (const juce::File& toolExecutable, const juce::String& builtBundleFromTool = {});

/** The first of bundleCandidates that is a folder, else the first candidate (so that a message
    can name where the bundle was looked for). */
juce::File defaultBundle (const juce::File& toolExecutable, const juce::String& builtBundleFromTool = {});

} // namespace tavrel::hosting
