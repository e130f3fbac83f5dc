#pragma once

// A window shown under a bare X server (Xvfb, no window manager) can take the whole process down
// with a BadAtom error: the framework looks up the window manager's atoms without creating them
// and uses the "none" it gets back, and only a real application installs its tolerant error
// handler. Creating the atoms first, on a server that keeps them (-noreset), makes such a window
// behave as under any desktop.

namespace tavrel::test
{

/** True when there is a display to show windows on; creates the atoms there. */
bool prepareDisplayForWindows();

} // namespace tavrel::test
