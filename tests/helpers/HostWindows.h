#pragma once

// What the hosting tests need to show plug-in windows and use them as a person does: a host's
// window around an editor, and a hand on the X server's own input path.

#include <juce_gui_basics/juce_gui_basics.h>

// Xlib's Display, declared as Xlib declares it: Xlib's macros (None, Bool, Status...) would
// break headers included after this one, GoogleTest's among them.
struct _XDisplay;

namespace tavrel::test
{
/** A host's top-level window around a plug-in editor. Closing it is the test's business, not
    the close button's. Message thread. */
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (const juce::String& title) : juce::DocumentWindow (title, juce::Colours::black, 0, true) {}
    void closeButtonPressed() override {}
};

/** Fakes a hand through the X server (XTest), so events take the same path as a real mouse's:
    through the server, the plug-in's own X connection and its run loop. Message thread. */
class XHand
{
public:
    XHand();
    ~XHand();

    XHand (const XHand&) = delete;
    XHand& operator= (const XHand&) = delete;

    /** Brings a window to the front as a user does. Without a window manager that is the
        server's own raise: the framework only asks a window manager to do it. */
    void raise (juce::Component& window);

    /** The pointer arrives first, as a hand's does: the window must know the mouse is over the
        button before the press. Returns once the press and release are sent. */
    void click (juce::Point<int> p);

    /** Waits for what a click should have done, keeping the hand moving as a real one does.
        The plug-in reads its X connection when the host's run loop finds the connection
        readable; events the connection has already queued wait for the next ones to arrive. So
        the pointer is nudged a pixel back and forth while the dispatch loop runs, until `seen`
        says the click has landed or `timeoutMs` passes. A plug-in that has stopped reading its
        connection stays deaf to the nudges too. Returns what `seen` said last. */
    bool nudgeUntil (const std::function<bool()>& seen, int timeoutMs = 2000);

    _XDisplay* const display; // Xlib's Display
    bool usable = false;
};
} // namespace tavrel::test
