/*
 * Sends window raises and faked pointer input over its own X connection, flushing each batch
 * because Xlib would otherwise hold the requests in its buffer.
 */
#include "helpers/HostWindows.h"

#include "helpers/MessageLoop.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tavrel::test
{
XHand::XHand() : display (XOpenDisplay (nullptr))
{
    int event = 0, error = 0, major = 0, minor = 0;
    // The null test must come first, since the query needs an open connection; the other methods
    // use `display` unchecked, so callers test `usable` beforehand.
    usable = display != nullptr && XTestQueryExtension (display, &event, &error, &major, &minor);
}

XHand::~XHand()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

void XHand::raise (juce::Component& window)
{
    XRaiseWindow (display, (::Window) (juce::pointer_sized_int) window.getPeer()->getNativeHandle());
    XFlush (display);
}

void XHand::click (juce::Point<int> p)
{
    // Screen -1 means the pointer's current one; CurrentTime is 0, here a delay of none.
    XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
    XFlush (display);
    pump (50);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}

bool XHand::nudgeUntil (const std::function<bool()>& seen, int timeoutMs)
{
    int nudges = 0;
    return pumpUntil ([&]
    {
        if (seen())
            return true;
        // Offsets run -1, +1, -1, so the pointer stays within a pixel of its start.
        XTestFakeRelativeMotionEvent (display, (nudges++ & 1) != 0 ? 1 : -1, 0, CurrentTime);
        XFlush (display);
        return false;
    }, timeoutMs, 50);
}
} // namespace tavrel::test
