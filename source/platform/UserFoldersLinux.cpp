#include "platform/UserFolders.h"

namespace quillmerefx::platform
{

// The framework reads the XDG user folders (and falls back to the home folder) without creating
// anything.
juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File roamingDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

} // namespace quillmerefx::platform
