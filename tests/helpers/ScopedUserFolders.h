#pragma once

// The user's documents and roaming application-data folders pointed at a fresh temporary folder
// while this object lives, so that lookups of the product's folders (presets, the support store)
// never see or touch the user's own. The folders are named, not made: roaming() exists only when
// asked for, documents() never does until a test makes it.
//
// On Linux through HOME, the way the desktop's folders are found. On Windows through the shell's
// per-user folder settings (HKCU ...\Explorer\User Shell Folders, AppData and Personal), which the
// shell reads again at every lookup; the Windows tests run only in a Wine prefix of their build
// tree's own, and the settings are put back when the object goes. Those settings are one for
// every process of the prefix, and CTest runs tests side by side: an object holds a named mutex
// of the session while it lives, so that two tests never point them at their folders at once.

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace tavrel::test
{

class ScopedUserFolders
{
public:
    explicit ScopedUserFolders (bool makeRoaming = true)
    {
        top.createDirectory();
       #if JUCE_WINDOWS
        turn = CreateMutexW (nullptr, FALSE, L"Local\\TavrelTestsUserFolders");
        if (turn != nullptr)
            WaitForSingleObject (turn, 120000); // a test that died holding it leaves it abandoned, which is ours then
        RegCreateKeyExW (HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", 0,
                         nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
        savedRoaming = read (L"AppData");
        savedDocuments = read (L"Personal");
        write (L"AppData", roaming().getFullPathName().toWideCharPointer());
        write (L"Personal", documents().getFullPathName().toWideCharPointer());
       #else
        if (const char* home = std::getenv ("HOME"))
            savedHome = std::string (home);
        if (const char* config = std::getenv ("XDG_CONFIG_HOME"))
            savedConfig = std::string (config);
        ::setenv ("HOME", top.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
       #endif
        if (makeRoaming)
            roaming().createDirectory();
    }

    ~ScopedUserFolders()
    {
       #if JUCE_WINDOWS
        restore (L"AppData", savedRoaming);
        restore (L"Personal", savedDocuments);
        RegCloseKey (key);
        if (turn != nullptr)
        {
            ReleaseMutex (turn);
            CloseHandle (turn);
        }
       #else
        restore ("HOME", savedHome);
        restore ("XDG_CONFIG_HOME", savedConfig);
       #endif
        top.deleteRecursively();
    }

    ScopedUserFolders (const ScopedUserFolders&) = delete;
    ScopedUserFolders& operator= (const ScopedUserFolders&) = delete;

    /** The temporary folder that holds both. */
    juce::File folder() const { return top; }

   #if JUCE_WINDOWS
    juce::File roaming() const { return top.getChildFile ("AppData").getChildFile ("Roaming"); }
   #else
    juce::File roaming() const { return top.getChildFile (".config"); }
   #endif
    juce::File documents() const { return top.getChildFile ("Documents"); }

    /** A path below the roaming folder, written with forward slashes on every system. */
    juce::File inRoaming (const juce::String& relative) const { return roaming().getChildFile (relative); }

private:
    const juce::File top = juce::File::createTempFile ("tavrel-user");

   #if JUCE_WINDOWS
    std::optional<std::wstring> read (const wchar_t* name) const
    {
        DWORD type = 0, bytes = 0;
        if (RegQueryValueExW (key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
            return std::nullopt;
        std::wstring value (bytes / sizeof (wchar_t) + 1, L'\0');
        if (RegQueryValueExW (key, name, nullptr, &type, reinterpret_cast<BYTE*> (value.data()), &bytes) != ERROR_SUCCESS)
            return std::nullopt;
        value.resize (wcsnlen (value.c_str(), value.size()));
        return value;
    }

    void write (const wchar_t* name, const std::wstring& value) const
    {
        RegSetValueExW (key, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*> (value.c_str()),
                        (DWORD) ((value.size() + 1) * sizeof (wchar_t)));
    }

    void restore (const wchar_t* name, const std::optional<std::wstring>& value) const
    {
        if (value)
            write (name, *value);
        else
            RegDeleteValueW (key, name);
    }

    HKEY key = nullptr;
    HANDLE turn = nullptr; // the named mutex held while this object lives
    std::optional<std::wstring> savedRoaming, savedDocuments;
   #else
    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    std::optional<std::string> savedHome, savedConfig;
   #endif
};

} // namespace tavrel::test
