#pragma once

#include <cstdint>

namespace tavrel
{

/** Draws the window of the live instance with this member ID; the module export of the same
    name calls it. */
int32_t drawEditorSnapshot (int32_t memberId, int32_t width, int32_t height, uint32_t* argbPixels);

} // namespace tavrel
