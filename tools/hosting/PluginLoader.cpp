#include "hosting/PluginLoader.h"

namespace tavrel::hosting
{

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (const juce::File& bundle, double sampleRate,
                                                     int blockSize, juce::String& error,
                                                     juce::PluginDescription* descriptionOut)
{
    if (! bundle.isDirectory())
    {
        error = "no VST3 bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());

    juce::OwnedArray<juce::PluginDescription> found;
    formats.getFormat (0)->findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = "the bundle holds no plug-in class: " + bundle.getFullPathName();
        return nullptr;
    }

    if (descriptionOut != nullptr)
        *descriptionOut = *found.getFirst();

    return formats.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::File& bundle, const juce::String& uri, double sampleRate,
                                                    int blockSize, juce::String& error,
                                                    juce::PluginDescription* descriptionOut)
{
    if (! bundle.getChildFile ("manifest.ttl").existsAsFile())
    {
        error = "no LV2 bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    // Each instance keeps the LV2 world it was made in, so the format may go once it is made.
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::LV2PluginFormat());
    auto& format = *formats.getFormat (0);
    format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);

    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, uri);
    if (found.isEmpty())
    {
        error = "no LV2 plug-in " + uri + " in " + bundle.getParentDirectory().getFullPathName();
        return nullptr;
    }

    if (descriptionOut != nullptr)
        *descriptionOut = *found.getFirst();

    return formats.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}

juce::File bundleOfBinary (const juce::File& moduleBinary)
{
    return moduleBinary.getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::File installedBundle()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Tavrel.vst3");
}

} // namespace tavrel::hosting
