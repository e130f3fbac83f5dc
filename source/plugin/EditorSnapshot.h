/* A picture of an instance's plug-in window, for programs that host the plug-in module and want
   to show what a user would see (renderers, test hosts). A hosted VST3 window draws into an X
   window of its own, which a program cannot read back; the module can draw the same window
   into memory instead.

   The module exports one C function, tavrelDrawEditorSnapshot. A host that has loaded the bundle
   resolves it from the very same module (dlopen of the already-loaded binary with RTLD_NOLOAD,
   then dlsym). It draws the window of the live instance with the given member ID at the given
   logical size (within the window's limits, 1000..1600 by 760..1100) and scale 1 into the
   caller's buffer of width x height premultiplied ARGB pixels (one 32-bit word each, alpha in
   the top byte, rows top to bottom without padding). The instance must stay alive during the
   call. The work is done on the module's message thread; the caller waits for it.

   Returns 1 when drawn, 0 when no live instance has that member ID, -1 for bad arguments or
   when the module cannot run the work.

   tavrelDrawEditorSnapshotScaled draws the same window as a display of that scale shows it (a
   scale of 200 percent: a 1200 x 800 window in 2400 x 1600 pixels), into a buffer of
   round(width * scalePercent / 100) x round(height * scalePercent / 100) pixels; scalePercent is
   100 to 300. */

#ifndef TAVREL_EDITOR_SNAPSHOT_H
#define TAVREL_EDITOR_SNAPSHOT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAVREL_EDITOR_SNAPSHOT_FUNCTION "tavrelDrawEditorSnapshot"
#define TAVREL_EDITOR_SNAPSHOT_SCALED_FUNCTION "tavrelDrawEditorSnapshotScaled"

typedef int32_t (*TavrelDrawEditorSnapshotFunction) (int32_t memberId, int32_t width, int32_t height, uint32_t* argbPixels);
typedef int32_t (*TavrelDrawEditorSnapshotScaledFunction) (int32_t memberId, int32_t width, int32_t height, int32_t scalePercent,
                                                           uint32_t* argbPixels);

#ifdef __cplusplus
}
#endif

#endif
