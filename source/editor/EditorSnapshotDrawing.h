#pragma once

#include <cstdint>

namespace tavrel
{

/** Draws the window of the live instance with this member ID at this logical size, as a display
    of this scale (100 to 300 percent) shows it; the module's exports call it. */
int32_t drawEditorSnapshot (int32_t memberId, int32_t width, int32_t height, int32_t scalePercent, uint32_t* argbPixels);

/** The pixels along one side of a logical length at a scale. */
int32_t scaledEditorPixels (int32_t logical, int32_t scalePercent);

} // namespace tavrel
