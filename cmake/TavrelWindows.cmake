# The Windows x64 build, cross-compiled on Debian with mingw-w64 (cmake/MinGW-w64.cmake) and
# tested under Wine. scripts/build-windows.sh configures it with the codecs of
# scripts/windows-deps.sh.

# The framework's larger units have more sections than the default object format allows.
add_compile_options(-Wa,-mbig-obj)

# Self-contained programs and modules: the C++ runtime, libgcc and winpthread are linked in, so
# they import only the system's own DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)

# The same bytes from the same sources: no link time in the binaries' headers.
add_link_options(-Wl,--no-insert-timestamp)

# Version resources and icons, compiled with the toolchain's windres.
enable_language(RC)
include(${CMAKE_CURRENT_LIST_DIR}/TavrelWindowsResources.cmake)

# GCC for Win64 keeps the stack 16-byte aligned and cannot realign it for a wider vector (its
# unwind tables forbid it), yet it spills 32- and 64-byte vectors to the stack with aligned
# moves, which fault whenever the slot happens not to be aligned. The assembler's
# -muse-unaligned-vector-move writes every aligned vector move as its unaligned twin: the same
# bits moved, at the same speed on aligned data, and no fault on a slot that is not.
add_compile_options(-Wa,-muse-unaligned-vector-move)

# Test programs run under Wine in a prefix of this build tree's own (never the user's ~/.wine),
# made on first use; the Windows console programs need no display.
find_program(TAVREL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(TAVREL_WINE64 NAMES wine64)
if(NOT TAVREL_WINE64)
    message(WARNING "wine64 is missing (scripts/setup-debian.sh windows installs it): the Windows tests cannot run here")
endif()
set(TAVREL_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in "${CMAKE_BINARY_DIR}/wine-run" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_BINARY_DIR}/wine-run")
