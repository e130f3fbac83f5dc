# Cross-building for Windows x64 on Debian with mingw-w64 (GCC 12, POSIX threads):
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake
# scripts/build-windows.sh does this with the codecs of scripts/windows-deps.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(TAVREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAVREL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVREL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVREL_MINGW_TRIPLE}-windres)
find_program(CMAKE_AR ${TAVREL_MINGW_TRIPLE}-gcc-ar-posix)
find_program(CMAKE_RANLIB ${TAVREL_MINGW_TRIPLE}-gcc-ranlib-posix)

# Libraries and headers for Windows only from the MinGW root and the cross-built codecs; programs
# (the framework's native juceaide among them) and CMake packages (the framework's, as Debian
# installs it) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TAVREL_MINGW_TRIPLE} ${TAVREL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The framework's CMake package lies in the build machine's multiarch folder, where a search for a
# Windows target does not look.
if(NOT JUCE_DIR)
    file(GLOB TAVREL_HOST_JUCE_PACKAGES /usr/lib/*/cmake/JUCE-* /usr/lib/cmake/JUCE-*)
    if(TAVREL_HOST_JUCE_PACKAGES)
        list(GET TAVREL_HOST_JUCE_PACKAGES 0 JUCE_DIR)
    endif()
endif()
