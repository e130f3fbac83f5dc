#include "hosting/PluginLoader.h"

#include "hosting/LoadedModules.h"

#include <algorithm>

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

    // The framework's hosting takes a bundle folder on Linux, and on Windows only the module file
    // inside it (the older layout of one file, which the bundle keeps in Contents/x86_64-win).
    const auto binary = moduleBinaryOfBundle (bundle);
   #if JUCE_WINDOWS
    const auto& scanned = binary;
   #else
    const auto& scanned = bundle;
   #endif
    juce::OwnedArray<juce::PluginDescription> found;
    formats.getFormat (0)->findAllTypesForFile (found, scanned.getFullPathName());
    if (found.isEmpty())
    {
        error = "the bundle holds no plug-in class: " + bundle.getFullPathName();
        return nullptr;
    }

    if (descriptionOut != nullptr)
        *descriptionOut = *found.getFirst();

    auto plugin = formats.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
    if (plugin == nullptr)
        return nullptr;

    // The framework keeps loaded modules by path; make sure the one now running is this bundle's
    // file, so a test or a tool never measures a namesake from a folder hosts search.
    if (! isLoadedModule (binary))
    {
        error = "the VST3 host did not run " + binary.getFullPathName();
        return nullptr;
    }
    return plugin;
}

#if JUCE_PLUGINHOST_LV2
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

    // The format has already loaded the usual LV2 folders. Loading the bundle's folder on top only
    // adds the plug-in when none of them had it (a second bundle with the same URI is ignored),
    // and every load of the world repeats lilv's small leaks, so it is done only when needed.
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, uri);
    if (found.isEmpty())
    {
        format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
        format.findAllTypesForFile (found, uri);
    }
    if (found.isEmpty())
    {
        error = "no LV2 plug-in " + uri + " in " + bundle.getParentDirectory().getFullPathName();
        return nullptr;
    }

    if (descriptionOut != nullptr)
        *descriptionOut = *found.getFirst();

    auto plugin = formats.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
    if (plugin == nullptr)
        return nullptr;

    // The host chose the bundle by URI: refuse the instance if any module serving that URI here is
    // not this bundle's, since then it may be an installed copy rather than the one asked for.
    juce::Array<juce::File> binaries;
    bundle.findChildFiles (binaries, juce::File::findFiles, false, "*.so");
    const auto serving = modulesServingLv2Uri (uri);
    if (serving.isEmpty())
    {
        error = "the LV2 host runs no module that serves " + uri;
        return nullptr;
    }
    for (const auto& module : serving)
    {
        const bool ours = std::any_of (binaries.begin(), binaries.end(), [&] (const juce::File& b) { return isSameFile (module, b); });
        if (! ours)
        {
            error = "the LV2 host took " + uri + " from " + module.getFullPathName() + ", not from " + bundle.getFullPathName()
                  + " (another bundle with this plug-in is installed where LV2 hosts look)";
            return nullptr;
        }
    }
    return plugin;
}
#endif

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

juce::Array<juce::File> bundleCandidates (const juce::File& toolExecutable, const juce::String& builtBundleFromTool)
{
    const auto toolFolder = toolExecutable.getParentDirectory();
    juce::Array<juce::File> candidates;
   #if JUCE_WINDOWS
    // The zip keeps the bundle beside the tools; the installer puts it where every Windows host
    // looks, as the framework's own hosting does: the user's and then the common VST3 folder.
    candidates.add (toolFolder.getChildFile ("Tavrel.vst3"));
    if (builtBundleFromTool.isNotEmpty())
        candidates.add (toolFolder.getChildFile (builtBundleFromTool));
    candidates.add (juce::File::getSpecialLocation (juce::File::windowsLocalAppData).getChildFile ("Programs\\Common\\VST3\\Tavrel.vst3"));
    candidates.add (juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory).getChildFile ("Common Files\\VST3\\Tavrel.vst3"));
   #else
    candidates.add (toolFolder.getSiblingFile ("lib").getChildFile ("vst3/Tavrel.vst3"));
    if (builtBundleFromTool.isNotEmpty())
        candidates.add (toolFolder.getChildFile (builtBundleFromTool));
    candidates.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Tavrel.vst3"));
    candidates.add (juce::File ("/usr/lib/vst3/Tavrel.vst3"));
    candidates.add (juce::File ("/usr/local/lib/vst3/Tavrel.vst3"));
   #endif
    return candidates;
}

juce::File defaultBundle (const juce::File& toolExecutable, const juce::String& builtBundleFromTool)
{
    const auto candidates = bundleCandidates (toolExecutable, builtBundleFromTool);
    for (const auto& c : candidates)
        if (c.isDirectory())
            return c;
    return candidates.getFirst();
}

} // namespace tavrel::hosting
