#pragma once

#include <juce_core/juce_core.h>

namespace quillmerefx::platform
{

/** The per-user folders, looked up and never created: a folder that is not there stays absent,
    and whoever needs it decides whether to make it. An empty path when the system names none.
    Any thread.

    On Windows these are the shell's personal (documents) and roaming application-data folders;
    on Linux the XDG documents folder (else ~/Documents) and the per-user configuration folder
    ($XDG_CONFIG_HOME, else ~/.config), where Linux programs keep the data that follows a user. */
juce::File documentsFolder();
juce::File roamingDataFolder();

} // namespace quillmerefx::platform
