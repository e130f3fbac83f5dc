#pragma once

#include <juce_core/juce_core.h>

namespace tavrel::hosting
{

/** True when this very file (the same file on disk, whatever the path or link that named it) is
    loaded into this process as a shared object. A host that was handed a bundle by path can
    check with it that the module it runs is that bundle's and not a namesake installed elsewhere. */
bool isLoadedModule (const juce::File& binary);

#if JUCE_PLUGINHOST_LV2
/** Every shared object loaded into this process whose LV2 entry point lists the plug-in `uri`:
    which modules an LV2 host actually took that plug-in from. LV2 hosts find plug-ins by URI in
    every bundle of the usual folders, so an installed copy can serve the URI in place of the
    bundle a caller meant. Asking an entry point for its descriptors is what every LV2 host does
    when it scans, and it has no other effect. */
juce::Array<juce::File> modulesServingLv2Uri (const juce::String& uri);
#endif

/** True when both name the same file on disk (links followed); false when either is missing. */
bool isSameFile (const juce::File& a, const juce::File& b);

/** A counted reference to a module that this process has already loaded, or null (and reason
    says why) when it is not loaded: nothing is ever loaded here, since a fresh copy of a module
    would bring a registry of its own. On Linux dlopen with RTLD_NOLOAD, on Windows
    GetModuleHandleExW. Give it back with releaseModuleReference. */
void* referToLoadedModule (const juce::File& binary, juce::String& reason);

/** The exported function of that name in a module referred to above, or null. */
void* exportedFunction (void* module, const char* name);

void releaseModuleReference (void* module);

/** The module binary inside a bundle, where the framework's VST3 hosting loads it from on this
    system: …/X.vst3/Contents/<machine>-linux/X.so on Linux, …/X.vst3/Contents/x86_64-win/X.vst3
    on Windows. */
juce::File moduleBinaryOfBundle (const juce::File& bundle);

} // namespace tavrel::hosting
