#include "support/WindowManagerAtoms.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status...) must stay out of every other translation unit.
#include <X11/Xlib.h>

#include <cstdlib>
#include <initializer_list>

namespace tavrel::test
{

bool prepareDisplayForWindows()
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == '\0')
        return false;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
                              "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_ALLOWED_ACTIONS",
                              "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION",
                              "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" })
        XInternAtom (display, atom, False);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

} // namespace tavrel::test

namespace
{
    // The framework reads the atoms once, when it first talks to the display, so they must exist
    // before any test makes a window or asks about the screens.
    class WindowManagerAtomsEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { tavrel::test::prepareDisplayForWindows(); }
    };

    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new WindowManagerAtomsEnvironment());
} // namespace
