# Installs a build tree into a staging folder (DESTDIR) under the prefix /usr, as a package build
# does, and checks that every file lands where Linux hosts and users look. Nothing is installed into
# the machine: the staging folder is made afresh under the build tree and removed on success.
#   cmake -DBUILD=<build tree> -DSTAGE=<folder> -P CheckInstall.cmake
if(NOT BUILD OR NOT STAGE)
    message(FATAL_ERROR "usage: cmake -DBUILD=<build tree> -DSTAGE=<staging folder> -P CheckInstall.cmake")
endif()

file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${STAGE}" ${CMAKE_COMMAND} --install "${BUILD}" --prefix /usr
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(expected
    usr/lib/vst3/Tavrel.vst3/Contents/x86_64-linux/Tavrel.so
    usr/lib/lv2/Tavrel.lv2/manifest.ttl
    usr/lib/lv2/Tavrel.lv2/dsp.ttl
    usr/lib/lv2/Tavrel.lv2/ui.ttl
    usr/lib/lv2/Tavrel.lv2/libTavrel.so
    usr/bin/tavrel-render
    usr/bin/tavrel-inspect
    usr/share/doc/tavrel/README.md
    usr/share/doc/tavrel/LICENSE
    usr/share/doc/tavrel/THIRD-PARTY-NOTICES.txt
    usr/share/doc/tavrel/copyright
    usr/share/doc/tavrel/changelog.gz
    usr/share/man/man1/tavrel-render.1.gz
    usr/share/man/man1/tavrel-inspect.1.gz)
foreach(path IN LISTS expected)
    if(NOT EXISTS "${STAGE}/${path}")
        message(FATAL_ERROR "the install did not put ${path} into place; it installed:\n${output}")
    endif()
endforeach()
foreach(program usr/bin/tavrel-render usr/bin/tavrel-inspect)
    execute_process(COMMAND test -x "${STAGE}/${program}" RESULT_VARIABLE notExecutable)
    if(notExecutable)
        message(FATAL_ERROR "${program} was installed without its execute permission")
    endif()
endforeach()

# The notices name every third-party part compiled in, each with its licence text.
file(READ "${STAGE}/usr/share/doc/tavrel/THIRD-PARTY-NOTICES.txt" notices)
foreach(part "JUCE 7.0.5" "VST3 SDK" "LV2 (" "lilv" "serd" "sord" "sratom" "License: GPL-3" "Steinberg Media Technologies" "Permission to use, copy, modify"
             "DejaVu Sans" "Bitstream Vera")
    string(FIND "${notices}" "${part}" at)
    if(at LESS 0)
        message(FATAL_ERROR "THIRD-PARTY-NOTICES.txt does not mention ${part}")
    endif()
endforeach()

# Nothing lands outside the prefix.
file(GLOB top RELATIVE "${STAGE}" "${STAGE}/*")
if(NOT top STREQUAL "usr")
    message(FATAL_ERROR "the install wrote outside the prefix: ${top}")
endif()

file(REMOVE_RECURSE "${STAGE}")
message(STATUS "installed and checked: ${expected}")
