#include "helpers/WindowManagerAtoms.h"

// Xlib's macros (None, Bool, Status...) must stay out of every other translation unit.
#include <X11/Xlib.h>

#include <cstdlib>
#include <initializer_list>

namespace tavrel::test
{
namespace
{
    Display* openDisplayWithAtoms()
    {
        const char* name = std::getenv ("DISPLAY");
        if (name == nullptr || *name == '\0')
            return nullptr;
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return nullptr;
        for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
                                  "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_ALLOWED_ACTIONS",
                                  "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION",
                                  "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" })
            XInternAtom (display, atom, False);
        XSync (display, False);
        // Left open on purpose: it keeps the server from resetting (and losing the atoms) between
        // the framework's connections. The system closes it when the process ends.
        return display;
    }
} // namespace

bool prepareDisplayForWindows()
{
    static Display* const display = openDisplayWithAtoms();
    return display != nullptr;
}

} // namespace tavrel::test

namespace
{
    // At load time, before main(): no test environment or static object of the framework has
    // talked to the display yet, whatever order the linker gave the files.
    [[maybe_unused]] const bool displayPrepared = tavrel::test::prepareDisplayForWindows();
} // namespace
