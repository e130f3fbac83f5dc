#pragma once

#include "plugin/EditorSnapshot.h"
#include "group/GroupSnapshot.h"
#include "hosting/LoadedModules.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace tavrel::hosting
{

/** Reads the group registry of a Tavrel module that this process has already loaded through the
    framework's VST3 hosting.

    The registry lives in the module's own static storage, so only the module the instances run
    in can tell about them: a second copy loaded from elsewhere would show an empty registry. The
    reader therefore never loads anything itself; it asks the dynamic linker for the module that
    is already there and refuses when there is none.

    It holds its own reference to the module, so the function stays callable while the reader
    lives, even after the host has dropped every instance. Destroy it before the framework shuts
    down its hosting, like any other object that refers to the module. */
class GroupSnapshotReader
{
public:
    /** Null (and error says why) when the binary is not loaded in this process or does not export
        the snapshot function. */
    static std::unique_ptr<GroupSnapshotReader> open (const juce::File& moduleBinary, juce::String& error);

    ~GroupSnapshotReader();

    GroupSnapshotReader (const GroupSnapshotReader&) = delete;
    GroupSnapshotReader& operator= (const GroupSnapshotReader&) = delete;

    /** Copies group 1..8 (Group A..H) into out; false when the module refused, and then out is as
        it was apart from the version and size fields, which this call sets. Any thread. */
    bool read (int group, TavrelGroupSnapshot& out) const;

    /** The exported function itself, for callers that need to hand it a record of their own. */
    TavrelCopyGroupSnapshotFunction function() const noexcept { return copySnapshot; }

    /** The plug-in window of the member as it looks now, drawn by the module at this logical
        size as a display of this scale shows it (100 to 300 percent: the image has the logical
        size times the scale); an invalid image when the module cannot draw it (no such member,
        or a module without the function, or only the unscaled one and a scale other than 100).
        The caller's message thread waits while the module draws. */
    juce::Image drawEditor (int32_t memberId, int width, int height, int scalePercent = 100) const;

private:
    GroupSnapshotReader (void* handle, TavrelCopyGroupSnapshotFunction copyFunction, TavrelDrawEditorSnapshotFunction editorFunction,
                         TavrelDrawEditorSnapshotScaledFunction scaledEditorFunction) noexcept;

    void* moduleHandle;
    TavrelCopyGroupSnapshotFunction copySnapshot;
    TavrelDrawEditorSnapshotFunction drawEditorSnapshot; // null for a module without it
    TavrelDrawEditorSnapshotScaledFunction drawScaledEditorSnapshot; // null for a module without it
};


} // namespace tavrel::hosting
