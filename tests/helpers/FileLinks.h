#pragma once

// Symbolic links and reparse points made by tests, to show that the product never follows one.
//
// On Linux a symbolic link. On Windows a symbolic link is a reparse point, which the system makes
// for a user without administrator rights only in developer mode. Wine (Debian 12's 8.0) reports
// success for CreateSymbolicLinkW and makes nothing; it shows a symbolic link of the Unix side to
// a folder as a reparse point, and one to a file as the plain file. So under Wine a link to a
// folder is made on the Unix side (Wine starts Unix programs as it starts Windows ones), and a
// link to a file cannot be made at all.

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <unistd.h>
#endif

namespace tavrel::test
{

#if JUCE_WINDOWS
namespace detail
{
    inline bool isReparsePoint (const juce::File& f)
    {
        const auto attributes = GetFileAttributesW (f.getFullPathName().toWideCharPointer());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    /** The Unix name of a Windows path under Wine; empty elsewhere. */
    inline juce::String unixNameUnderWine (const juce::File& f)
    {
        using UnixName = char* (CDECL*) (LPCWSTR);
        const auto unixName = reinterpret_cast<UnixName> (
            reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"kernel32.dll"), "wine_get_unix_file_name")));
        if (unixName == nullptr)
            return {};
        char* name = unixName (f.getFullPathName().toWideCharPointer());
        if (name == nullptr)
            return {};
        const auto result = juce::String::fromUTF8 (name);
        HeapFree (GetProcessHeap(), 0, name);
        return result;
    }

    /** `ln -s` of the Unix side, started through Wine; true once Wine shows the link. */
    inline bool makeUnixLinkUnderWine (const juce::File& target, const juce::File& link)
    {
        const auto from = unixNameUnderWine (target), at = unixNameUnderWine (link);
        if (from.isEmpty() || at.isEmpty())
            return false;
        std::wstring command (("Z:\\bin\\ln -s \"" + from + "\" \"" + at + "\"").toWideCharPointer());
        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        PROCESS_INFORMATION process {};
        if (! CreateProcessW (nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return false;
        WaitForSingleObject (process.hProcess, 10000);
        CloseHandle (process.hThread);
        CloseHandle (process.hProcess);
        // Wine may hand back a Unix program's handle before the program is done.
        for (int i = 0; i < 200 && ! isReparsePoint (link); ++i)
            Sleep (10);
        return isReparsePoint (link);
    }
} // namespace detail
#endif

/** A symbolic link at `link` to the file `target` (which need not exist); false when this system
    makes none for this user. */
inline bool makeFileLink (const juce::File& target, const juce::File& link)
{
   #if JUCE_WINDOWS
    return CreateSymbolicLinkW (link.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                                SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0
        && detail::isReparsePoint (link);
   #else
    return ::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
   #endif
}

/** A symbolic link at `link` to the existing folder `target`: a reparse point on Windows, made
    under Wine as described above; false when this system makes none for this user. */
inline bool makeFolderLink (const juce::File& target, const juce::File& link)
{
   #if JUCE_WINDOWS
    if (CreateSymbolicLinkW (link.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0
        && detail::isReparsePoint (link))
        return true;
    return detail::makeUnixLinkUnderWine (target, link);
   #else
    return ::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
   #endif
}

/** Each kind of link a test can put at a path: to a file that exists, and to a folder. `make`
    puts one at `link` whose target lies in `folder` and returns the target (an invalid file when
    this system makes no link of the kind). */
struct LinkKind
{
    const char* name;
    std::function<juce::File (const juce::File& folder, const juce::File& link)> make;
};

inline std::vector<LinkKind> linkKinds()
{
    return {
        { "a link to a file",
          [] (const juce::File& folder, const juce::File& link)
          {
              const auto target = folder.getChildFile ("link-target.txt");
              target.replaceWithText ("untouched", false, false, "\n");
              return makeFileLink (target, link) ? target : juce::File();
          } },
        { "a link to a folder",
          [] (const juce::File& folder, const juce::File& link)
          {
              const auto target = folder.getChildFile ("link-target-folder");
              target.createDirectory();
              target.getChildFile ("inside.txt").replaceWithText ("untouched", false, false, "\n");
              return makeFolderLink (target, link) ? target : juce::File();
          } },
    };
}

} // namespace tavrel::test
