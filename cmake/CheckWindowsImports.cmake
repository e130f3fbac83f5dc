# Fails when a Windows program or module imports a DLL outside the list of those every Windows 10
# and 11 has: the C++ runtime, libgcc and winpthread must be linked in, and nothing else may be
# needed beside the files we ship.
#   cmake -DOBJDUMP=<objdump> -DBINARIES=<exe or dll files> -P CheckWindowsImports.cmake
cmake_minimum_required(VERSION 3.22)
set(system_dlls
    advapi32 comctl32 comdlg32 crypt32 d2d1 dwrite dxgi gdi32 imm32 kernel32 msvcrt ole32 oleaut32
    rpcrt4 shell32 shlwapi user32 uxtheme version wininet winmm ws2_32 wsock32)
foreach(binary IN LISTS BINARIES)
    execute_process(COMMAND "${OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE headers RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "could not read the headers of ${binary}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
    set(names)
    set(foreign)
    foreach(line IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
        string(STRIP "${dll}" dll)
        list(APPEND names "${dll}")
        string(TOLOWER "${dll}" lower)
        string(REGEX REPLACE "\\.dll$" "" lower "${lower}")
        if(NOT lower IN_LIST system_dlls)
            list(APPEND foreign "${dll}")
        endif()
    endforeach()
    if(foreign)
        message(FATAL_ERROR "${binary} imports DLLs that Windows does not have: ${foreign}")
    endif()
    message(STATUS "${binary} imports: ${names}")
endforeach()
