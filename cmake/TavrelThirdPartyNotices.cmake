# Writes THIRD-PARTY-NOTICES.txt into the build tree: the licences of everything compiled into the
# modules and the tools that is not ours, taken from the framework as Debian installs it (nothing
# is copied into the repository), so the notices always match the sources the build compiled.
# Installed with the docs.

set(TAVREL_JUCE_COPYRIGHT /usr/share/doc/juce-modules-source/copyright)
set(TAVREL_NOTICE_SDK "${TAVREL_JUCE_MODULES_DIR}/juce_audio_processors/format_types")

# name | where it comes from in the build | licence file
set(TAVREL_NOTICES
    "JUCE 7.0.5 (Debian package juce-modules-source), compiled into both modules and the tools|${TAVREL_JUCE_COPYRIGHT}"
    "VST3 SDK (as the framework ships it), compiled into Tavrel.vst3 and the tools' VST3 hosting|${TAVREL_NOTICE_SDK}/VST3_SDK/LICENSE.txt"
    "LV2 (as the framework ships it), compiled into Tavrel.lv2 and the tools' LV2 hosting|${TAVREL_NOTICE_SDK}/LV2_SDK/lv2/COPYING"
    "lilv (as the framework ships it), the LV2 hosting of the tools and tests|${TAVREL_NOTICE_SDK}/LV2_SDK/lilv/COPYING"
    "serd (as the framework ships it), LV2 data for the LV2 client and hosting|${TAVREL_NOTICE_SDK}/LV2_SDK/serd/COPYING"
    "sord (as the framework ships it), LV2 data for the LV2 client and hosting|${TAVREL_NOTICE_SDK}/LV2_SDK/sord/COPYING"
    "sratom (as the framework ships it), LV2 atoms for the LV2 client and hosting|${TAVREL_NOTICE_SDK}/LV2_SDK/sratom/COPYING")

set(TAVREL_NOTICES_TEXT "Tavrel ${PROJECT_VERSION}: third-party notices\n\nTavrel itself is distributed under the GNU General Public License version 3 (LICENSE).\nIt is built from the following third-party sources, under the licences that follow.\n")
foreach(entry IN LISTS TAVREL_NOTICES)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 heading)
    list(GET parts 1 licenceFile)
    if(NOT EXISTS "${licenceFile}")
        message(FATAL_ERROR "the licence of a third-party part is missing: ${licenceFile}")
    endif()
    file(READ "${licenceFile}" licence)
    string(APPEND TAVREL_NOTICES_TEXT "\n================================================================================\n${heading}\n(${licenceFile})\n================================================================================\n\n${licence}\n")
endforeach()
file(WRITE "${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt" "${TAVREL_NOTICES_TEXT}")
