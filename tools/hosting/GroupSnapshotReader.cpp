#include "hosting/GroupSnapshotReader.h"

#include <cstring>
#include <vector>

namespace tavrel::hosting
{

std::unique_ptr<GroupSnapshotReader> GroupSnapshotReader::open (const juce::File& moduleBinary, juce::String& error)
{
    // Only a module already loaded: a binary that is not yet in the process would be loaded here
    // as a fresh copy with a registry of its own, and every read would quietly show no instances.
    juce::String reason;
    void* handle = referToLoadedModule (moduleBinary, reason);
    if (handle == nullptr)
    {
        error = "the module is not loaded in this process (load the plug-in first): " + moduleBinary.getFullPathName()
                + (reason.isNotEmpty() ? " (" + reason + ")" : juce::String());
        return nullptr;
    }

    auto* symbol = exportedFunction (handle, TAVREL_GROUP_SNAPSHOT_FUNCTION);
    if (symbol == nullptr)
    {
        // A module of another product or an older build: nothing to read, and no reason to keep it.
        error = juce::String ("the module does not export ") + TAVREL_GROUP_SNAPSHOT_FUNCTION + ": "
                + moduleBinary.getFullPathName();
        releaseModuleReference (handle);
        return nullptr;
    }

    auto* editorSymbol = exportedFunction (handle, TAVREL_EDITOR_SNAPSHOT_FUNCTION);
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
    releaseModuleReference (moduleHandle);
}

bool GroupSnapshotReader::read (int group, TavrelGroupSnapshot& out) const
{
    out.structVersion = TAVREL_GROUP_SNAPSHOT_VERSION;
    out.structSize = sizeof (TavrelGroupSnapshot);
    return copySnapshot (group, &out) == 1;
}

} // namespace tavrel::hosting
