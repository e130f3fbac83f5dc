// The framework's VST3 client, compiled here rather than from the framework's own unit so that
// its factory function becomes juceGetPluginFactory: the module's GetPluginFactory is ours
// (Vst3Entry.cpp) and hands out the framework's classes behind our guards. The SDK marks its
// factory function for export; unmarked, the framework's one stays inside the module on every
// system (on Windows a marked function would be exported beside ours whatever else the link says).

#include <pluginterfaces/base/fplatform.h>

#undef SMTG_EXPORT_SYMBOL
#define SMTG_EXPORT_SYMBOL
#define GetPluginFactory juceGetPluginFactory

#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
