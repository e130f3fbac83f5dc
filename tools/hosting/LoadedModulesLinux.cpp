/*
 * Answers which shared objects are in this process and hands out references to them, through the
 * dynamic linker. Files are compared by device and inode rather than by path text. The lookups
 * walk a list of paths copied from the linker, while the reference functions pair each dlopen with
 * a later dlclose.
 */
#include "hosting/LoadedModules.h"

#include <dlfcn.h>
#include <link.h>
#include <lv2/core/lv2.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel::hosting
{
namespace
{
std::vector<std::string> loadedObjectPaths()
{
    std::vector<std::string> paths;
    // The linker takes a plain C callback, so the lambda captures nothing and reaches the vector
    // through the out pointer. Names are copied into strings, since the linker's own text need not
    // outlive the object. Returning 0 continues the walk; another value would end it.
    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* out)
        {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*> (out)->emplace_back (info->dlpi_name);
            return 0;
        },
        &paths);
    return paths;
}

bool sameInode (const char* a, const char* b)
{
    struct stat sa {}, sb {};
    // Inode numbers are unique only within one device, so both fields must match. stat follows
    // links, and a path that cannot be read makes the result false.
    return ::stat (a, &sa) == 0 && ::stat (b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
} // namespace

bool isSameFile (const juce::File& a, const juce::File& b)
{
    return sameInode (a.getFullPathName().toRawUTF8(), b.getFullPathName().toRawUTF8());
}

bool isLoadedModule (const juce::File& binary)
{
    for (const auto& path : loadedObjectPaths())
        if (sameInode (path.c_str(), binary.getFullPathName().toRawUTF8()))
            return true;
    return false;
}

juce::Array<juce::File> modulesServingLv2Uri (const juce::String& uri)
{
    juce::Array<juce::File> serving;
    for (const auto& path : loadedObjectPaths())
    {
        // RTLD_NOLOAD hands out the object already loaded, or nothing: nothing new is loaded here.
        void* handle = ::dlopen (path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (handle == nullptr)
            continue;
        if (auto* entry = reinterpret_cast<LV2_Descriptor_Function> (::dlsym (handle, "lv2_descriptor")))
        {
            // Descriptors are numbered from 0 and end at the first null. If the URI sits at index
            // 1, index 0 is passed over and index 1 adds the file once. Both breaks leave just
            // this loop, so the dlclose below still runs.
            for (uint32_t i = 0;; ++i)
            {
                const auto* descriptor = entry (i);
                if (descriptor == nullptr)
                    break;
                if (descriptor->URI != nullptr && uri == juce::String::fromUTF8 (descriptor->URI))
                {
                    serving.add (juce::File (juce::String::fromUTF8 (path.c_str())));
                    break;
                }
            }
        }
        ::dlclose (handle);
    }
    return serving;
}

void* referToLoadedModule (const juce::File& binary, juce::String& reason)
{
    // RTLD_NOLOAD hands out the object already loaded, with a reference of its own, or nothing.
    ::dlerror();
    void* handle = ::dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    // dlopen can return null without an error text when the object is simply not loaded; reason
    // then stays as the caller passed it. Clearing dlerror beforehand keeps an older failure out
    // of it.
    if (handle == nullptr)
        if (const char* why = ::dlerror())
            reason = juce::String (why);
    return handle;
}

void* exportedFunction (void* module, const char* name)
{
    ::dlerror();
    return ::dlsym (module, name);
}

void releaseModuleReference (void* module)
{
    if (module != nullptr)
        ::dlclose (module);
}

juce::File moduleBinaryOfBundle (const juce::File& bundle)
{
    // The same rule as the framework's VST3 hosting on Linux, including uname's machine name, so
    // the path names the file the host really loaded.
    struct utsname machine {};
    const juce::String machineName = ::uname (&machine) == 0 ? juce::String (machine.machine) : juce::String ("x86_64");

    // Only the last extension is dropped: on x86_64, My.Plug.vst3 gives
    // My.Plug.vst3/Contents/x86_64-linux/My.Plug.so.
    return bundle.getChildFile ("Contents")
        .getChildFile (machineName + "-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

} // namespace tavrel::hosting
