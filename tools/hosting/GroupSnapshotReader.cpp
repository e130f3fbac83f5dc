/*
 * Binds to the functions that a loaded module exports and calls them to copy group snapshots and
 * draw editor windows. open() takes a counted module reference, looks up the symbols and passes
 * both to a new reader, which owns the reference until its destructor gives it back. read() and
 * drawEditor() then call through the stored pointers, which stay valid because that reference
 * keeps the module in the process.
 */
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

    // Unlike the snapshot function, these two may be missing: a null is stored as it is, and
    // drawEditor() tests it before each call.
    auto* editorSymbol = exportedFunction (handle, TAVREL_EDITOR_SNAPSHOT_FUNCTION);
    auto* scaledEditorSymbol = exportedFunction (handle, TAVREL_EDITOR_SNAPSHOT_SCALED_FUNCTION);
    // The constructor is private, so std::make_unique could not reach it. From here the reader
    // owns the handle, and open() must not release it.
    return std::unique_ptr<GroupSnapshotReader> (new GroupSnapshotReader (handle, reinterpret_cast<TavrelCopyGroupSnapshotFunction> (symbol),
                                                                          reinterpret_cast<TavrelDrawEditorSnapshotFunction> (editorSymbol),
                                                                          reinterpret_cast<TavrelDrawEditorSnapshotScaledFunction> (scaledEditorSymbol)));
}

GroupSnapshotReader::GroupSnapshotReader (void* handle, TavrelCopyGroupSnapshotFunction copyFunction,
                                          TavrelDrawEditorSnapshotFunction editorFunction,
                                          TavrelDrawEditorSnapshotScaledFunction scaledEditorFunction) noexcept
    : moduleHandle (handle), copySnapshot (copyFunction), drawEditorSnapshot (editorFunction), drawScaledEditorSnapshot (scaledEditorFunction)
{
}

juce::Image GroupSnapshotReader::drawEditor (int32_t memberId, int width, int height, int scalePercent) const
{
    if (width <= 0 || height <= 0 || scalePercent < 100 || scalePercent > 300)
        return {};
    // The image size is rounded per side: 801 x 600 at 125 percent gives 1001.25 and 750, so 1001
    // x 750 pixels. The module gets the logical size and the scale, so its own rounding has to
    // agree with this for the rows to line up.
    const int pixelWidth = juce::roundToInt ((double) width * scalePercent / 100.0);
    const int pixelHeight = juce::roundToInt ((double) height * scalePercent / 100.0);
    std::vector<uint32_t> pixels ((size_t) pixelWidth * (size_t) pixelHeight);
    // The scaled function is preferred even at 100 percent. With only the unscaled one, a scale of
    // 150 falls through to 0 and ends in an invalid image.
    const auto drawn = drawScaledEditorSnapshot != nullptr ? drawScaledEditorSnapshot (memberId, width, height, scalePercent, pixels.data())
                     : drawEditorSnapshot != nullptr && scalePercent == 100 ? drawEditorSnapshot (memberId, width, height, pixels.data())
                     : 0;
    if (drawn != 1)
        return {};

    juce::Image image (juce::Image::ARGB, pixelWidth, pixelHeight, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    // Copied row by row because the image's line stride may be wider than pixelWidth * 4 bytes.
    // The loop fills every pixel, so the image is created uncleared.
    for (int y = 0; y < pixelHeight; ++y)
        std::memcpy (bitmap.getLinePointer (y), pixels.data() + (size_t) y * (size_t) pixelWidth, (size_t) pixelWidth * sizeof (uint32_t));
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
