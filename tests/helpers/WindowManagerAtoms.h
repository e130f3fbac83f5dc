#pragma once

// A window shown under a bare X server (Xvfb, no window manager) can take the whole process down
// with a BadAtom error: the framework looks up the window manager's atoms without creating them,
// once, when it first talks to the display, and uses the "none" it gets back; only a real
// application installs its tolerant error handler. Creating the atoms first makes such a window
// behave as under any desktop.
//
// Every test executable that shows windows links this file, and it does its work while the
// executable loads, before any test or test environment can start the framework: so each test
// passes alone as well as in the suite. It also keeps its own connection to the display open for
// the life of the process, because a server started without -noreset (plain xvfb-run) forgets
// every atom whenever its last client disconnects.

namespace tavrel::test
{

/** True when there is a display to show windows on; the atoms are there from then on. */
bool prepareDisplayForWindows();

} // namespace tavrel::test
