# The tests of the Windows build above the platform room, run under Wine (cmake/TavrelWindows.cmake).
