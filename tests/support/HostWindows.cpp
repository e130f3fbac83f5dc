/*
 * Moves and clicks the real X pointer through the XTest extension, so that tests can reach windows
 * as a user would. The constructor opens one connection that the other methods share, and usable
 * tells whether XTest answered on it. Requests are flushed at once, and the JUCE message loop runs
 * in between so that windows can react.
 */
#include "support/HostWindows.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tavrel::test
{
XHand::XHand() : display (XOpenDisplay (nullptr))
{
    int event = 0, error = 0, major = 0, minor = 0;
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
    XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
    XFlush (display);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}

bool XHand::nudgeUntil (const std::function<bool()>& seen, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    // The steps alternate between -1 and +1, so the pointer stays within a pixel. The condition is
    // tested before the deadline, so even a timeout of 0 gets one look.
    for (int nudge = 0;; ++nudge)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        if (seen())
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        XTestFakeRelativeMotionEvent (display, (nudge & 1) != 0 ? 1 : -1, 0, CurrentTime);
        XFlush (display);
    }
}
} // namespace tavrel::test
