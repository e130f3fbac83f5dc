// Windows has a desktop with its window manager whenever a program can show a window at all (under
// Wine, its X11 driver brings one to the X server), so there is nothing to prepare.

#include "helpers/WindowManagerAtoms.h"

namespace tavrel::test
{

bool prepareDisplayForWindows()
{
    return true;
}

} // namespace tavrel::test
