#include "platform/UserFolders.h"

#include <windows.h>
#include <shlobj.h>

namespace quillmerefx::platform
{

namespace
{
    /** A shell folder by its CSIDL, without creating it (the last argument). The path is UTF-16
        as the shell gives it, so user names with any letters survive. */
    juce::File shellFolder (int csidl)
    {
        WCHAR path[MAX_PATH + 1] {};
        if (! SHGetSpecialFolderPathW (nullptr, path, csidl, FALSE) || path[0] == 0)
            return {};
        return juce::File (juce::String (path));
    }
} // namespace

juce::File documentsFolder()
{
    return shellFolder (CSIDL_PERSONAL);
}

juce::File roamingDataFolder()
{
    return shellFolder (CSIDL_APPDATA);
}

} // namespace quillmerefx::platform
