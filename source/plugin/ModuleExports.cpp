// C entry points of each plug-in module besides its format's own. Compiled straight into the module
// (not into a static library), so the linker cannot drop them.

#include "editor/EditorSnapshotDrawing.h"
#include "plugin/EditorSnapshot.h"
#include "plugin/ModuleExport.h"
#include "group/GroupSnapshotCopy.h"

#include <type_traits>

TAVREL_MODULE_EXPORT int32_t tavrelCopyGroupSnapshot (int32_t group,
                                                                                      TavrelGroupSnapshot* destination)
{
    return tavrel::copyGroupSnapshot (group, destination);
}

TAVREL_MODULE_EXPORT int32_t tavrelDrawEditorSnapshot (int32_t memberId, int32_t width, int32_t height,
                                                                                       uint32_t* argbPixels)
{
    return tavrel::drawEditorSnapshot (memberId, width, height, 100, argbPixels);
}

TAVREL_MODULE_EXPORT int32_t tavrelDrawEditorSnapshotScaled (int32_t memberId, int32_t width, int32_t height, int32_t scalePercent,
                                                             uint32_t* argbPixels)
{
    return tavrel::drawEditorSnapshot (memberId, width, height, scalePercent, argbPixels);
}

// A signature change must be a compile error here, not a crash in a host.
static_assert (std::is_same_v<decltype (&tavrelCopyGroupSnapshot), TavrelCopyGroupSnapshotFunction>);
static_assert (std::is_same_v<decltype (&tavrelDrawEditorSnapshot), TavrelDrawEditorSnapshotFunction>);
static_assert (std::is_same_v<decltype (&tavrelDrawEditorSnapshotScaled), TavrelDrawEditorSnapshotScaledFunction>);
