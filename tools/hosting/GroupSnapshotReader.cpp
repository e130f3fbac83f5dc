#include "hosting/GroupSnapshotReader.h"

#include <cstring>
#include <dlfcn.h>
#include <vector>
#include <sys/utsname.h>

namespace tavrel::hosting
{

std::unique_ptr<GroupSnapshotReader> GroupSnapshotReader::open (const juce::File& moduleBinary, juce::String& error)
{
    // RTLD_NOLOAD: without it a binary that is not yet in the process would be loaded here as a
    // fresh copy with a registry of its own, and every read would quietly show no instances.
    ::dlerror();
    void* handle = ::dlopen (moduleBinary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
    {
        const char* reason = ::dlerror();
        error = "the module is not loaded in this process (load the plug-in first): "
                + moduleBinary.getFullPathName()
                + (reason != nullptr ? " (" + juce::String (reason) + ")" : juce::String());
        return nullptr;
    }

    ::dlerror();
    auto* symbol = ::dlsym (handle, TAVREL_GROUP_SNAPSHOT_FUNCTION);
    if (symbol == nullptr)
    {
        // A module of another product or an older build: nothing to read, and no reason to keep it.
        error = juce::String ("the module does not export ") + TAVREL_GROUP_SNAPSHOT_FUNCTION + ": "
                + moduleBinary.getFullPathName();
        ::dlclose (handle);
        return nullptr;
    }

    auto* editorSymbol = ::dlsym (handle, TAVREL_EDITOR_SNAPSHOT_FUNCTION);
    return std::unique_ptr<GroupSnapshotReader> (new GroupSnapshotReader (handle, reinterpret_cast<TavrelCopyGroupSnapshotFunction> (symbol),
                                                                          reinterpret_cast<TavrelDrawEditorSnapshotFunction> (editorSymbol)));
}

GroupSnapshotReader::GroupSnapshotReader (void* handle, TavrelCopyGroupSnapshotFunction copyFunction,
                                          TavrelDrawEditorSnapshotFunction editorFunction) noexcept
    : moduleHandle (handle), copySnapshot (copyFunction), drawEditorSnapshot (editorFunction)
{
}

juce::Image GroupSnapshotReader::drawEditor (int32_t memberId, int width, int height) const
{
    if (drawEditorSnapshot == nullptr || width <= 0 || height <= 0)
        return {};
    std::vector<uint32_t> pixels ((size_t) width * (size_t) height);
    if (drawEditorSnapshot (memberId, width, height, pixels.data()) != 1)
        return {};

    juce::Image image (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        std::memcpy (bitmap.getLinePointer (y), pixels.data() + (size_t) y * (size_t) width, (size_t) width * sizeof (uint32_t));
    return image;
}

GroupSnapshotReader::~GroupSnapshotReader()
{
    ::dlclose (moduleHandle);
}

bool GroupSnapshotReader::read (int group, TavrelGroupSnapshot& out) const
{
    out.structVersion = TAVREL_GROUP_SNAPSHOT_VERSION;
    out.structSize = sizeof (TavrelGroupSnapshot);
    return copySnapshot (group, &out) == 1;
}

juce::File moduleBinaryOfBundle (const juce::File& bundle)
{
    // The same rule as the framework's VST3 hosting on Linux, including uname's machine name, so
    // the path names the file the host really loaded.
    struct utsname machine {};
    const juce::String machineName = ::uname (&machine) == 0 ? juce::String (machine.machine) : juce::String ("x86_64");

    return bundle.getChildFile ("Contents")
        .getChildFile (machineName + "-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

} // namespace tavrel::hosting
