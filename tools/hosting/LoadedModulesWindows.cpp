/*
 * Answers the same questions through the Windows module functions. A file is identified by its
 * volume serial number and file index, read from a briefly opened handle, and isLoadedModule()
 * compares that identity with each module in the process. Both name and module queries retry with
 * a larger buffer until the result fits.
 */
#include "hosting/LoadedModules.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

namespace tavrel::hosting
{
namespace
{
    /** The file's identity on its volume, which every path and link to it shares. */
    bool identityOf (const juce::File& file, BY_HANDLE_FILE_INFORMATION& info)
    {
        // Access 0 is enough to query the file's identity, and the full sharing flags let the open
        // succeed beside other users of the file. Backup semantics allow a folder to be opened
        // too.
        const HANDLE h = CreateFileW (file.getFullPathName().toWideCharPointer(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        const bool ok = GetFileInformationByHandle (h, &info) != 0;
        CloseHandle (h);
        return ok;
    }

    std::vector<HMODULE> loadedModules()
    {
        // K32EnumProcessModules is the kernel's own since Windows 7 (psapi.dll only forwards to it).
        std::vector<HMODULE> modules (256);
        for (;;)
        {
            DWORD needed = 0;
            if (! K32EnumProcessModules (GetCurrentProcess(), modules.data(), (DWORD) (modules.size() * sizeof (HMODULE)), &needed))
                return {};
            // needed is in bytes and covers all modules, even those that did not fit. With 300
            // modules and 8-byte handles it is 2400, so count is 300, above 256; the buffer grows
            // to 316 and the query runs again. The spare 16 leave room for modules loaded in
            // between.
            const auto count = needed / sizeof (HMODULE);
            if (count <= modules.size())
            {
                modules.resize (count);
                return modules;
            }
            modules.resize (count + 16);
        }
    }

    juce::File fileOfModule (HMODULE module)
    {
        std::vector<WCHAR> path (MAX_PATH);
        for (;;)
        {
            const auto length = GetModuleFileNameW (module, path.data(), (DWORD) path.size());
            if (length == 0)
                return {};
            // A cut-off name returns the full buffer size, so only a shorter length proves the
            // path complete. Otherwise 260 characters become 520, and so on.
            if (length < path.size())
                return juce::File (juce::String (path.data(), (size_t) length));
            path.resize (path.size() * 2);
        }
    }
} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    BY_HANDLE_FILE_INFORMATION ia {}, ib {};
    // The file index is unique only within a volume, so the serial number has to match as well. A
    // file that cannot be opened equals nothing, not even itself.
    return identityOf (a, ia) && identityOf (b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber
           && ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool isLoadedModule (const juce::File& binary)
{
    for (auto* module : loadedModules())
        if (isSameFile (fileOfModule (module), binary))
            return true;
    return false;
}

void* referToLoadedModule (const juce::File& binary, juce::String& reason)
{
    // Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT the module gets a reference of ours,
    // given back by FreeLibrary; a module not in the process is not loaded.
    HMODULE module = nullptr;
    // The lookup here goes by path, not by the file identity that isLoadedModule() uses.
    if (! GetModuleHandleExW (0, binary.getFullPathName().toWideCharPointer(), &module))
    {
        reason = "error " + juce::String ((juce::int64) GetLastError());
        return nullptr;
    }
    return module;
}

void* exportedFunction (void* module, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (module), name));
}

void releaseModuleReference (void* module)
{
    if (module != nullptr)
        FreeLibrary (static_cast<HMODULE> (module));
}

juce::File moduleBinaryOfBundle (const juce::File& bundle)
{
    // The module repeats the bundle's whole name, extension included, so getFileName() is used
    // here.
    return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
}

} // namespace tavrel::hosting
