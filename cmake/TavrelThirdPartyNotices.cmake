# Writes THIRD-PARTY-NOTICES.txt into the build tree: the licences of everything compiled into the
# modules and the tools that is not ours, taken from the framework as Debian installs it (nothing
# is copied into the repository), so the notices always match the sources the build compiled.
# Installed with the docs.

set(TAVREL_JUCE_COPYRIGHT /usr/share/doc/juce-modules-source/copyright)
set(TAVREL_NOTICE_SDK "${TAVREL_JUCE_MODULES_DIR}/juce_audio_processors/format_types")

# name | where it comes from in the build | licence file
set(TAVREL_NOTICES
    "JUCE 7.0.5 (Debian package juce-modules-source), compiled into the plug-in and the tools|${TAVREL_JUCE_COPYRIGHT}"
    "VST3 SDK (as the framework ships it), compiled into Tavrel.vst3 and the tools' VST3 hosting|${TAVREL_NOTICE_SDK}/VST3_SDK/LICENSE.txt")
if(WIN32)
    # Linked into every Windows binary, which carries its own C++ runtime and codecs.
    set(deps_licenses "${TAVREL_WINDOWS_DEPS}/share/licenses")
    list(APPEND TAVREL_NOTICES
        "The GCC runtime libraries, libstdc++ and libgcc (Debian package gcc-mingw-w64-base), linked into the Windows binaries|/usr/share/doc/gcc-mingw-w64-base/copyright"
        "The MinGW-w64 runtime and winpthreads (Debian package mingw-w64-x86-64-dev), linked into the Windows binaries|/usr/share/doc/mingw-w64-x86-64-dev/copyright"
        "zlib (Debian package libz-mingw-w64), linked into the Windows binaries|/usr/share/doc/libz-mingw-w64/copyright"
        "libpng (Debian source package libpng1.6), linked into the Windows binaries|${deps_licenses}/libpng1.6.copyright"
        "libjpeg-turbo (Debian source package libjpeg-turbo), linked into the Windows binaries|${deps_licenses}/libjpeg-turbo.copyright"
        "FLAC (Debian source package flac), linked into the Windows tools|${deps_licenses}/flac.copyright"
        "Ogg (Debian source package libogg), linked into the Windows tools|${deps_licenses}/libogg.copyright"
        "Vorbis (Debian source package libvorbis), linked into the Windows tools|${deps_licenses}/libvorbis.copyright")
else()
    list(APPEND TAVREL_NOTICES
        "LV2 (as the framework ships it), compiled into Tavrel.lv2 and the tools' LV2 hosting|${TAVREL_NOTICE_SDK}/LV2_SDK/lv2/COPYING"
        "lilv (as the framework ships it), the LV2 hosting of the tools and tests|${TAVREL_NOTICE_SDK}/LV2_SDK/lilv/COPYING"
        "serd (as the framework ships it), LV2 data for the LV2 client and hosting|${TAVREL_NOTICE_SDK}/LV2_SDK/serd/COPYING"
        "sord (as the framework ships it), LV2 data for the LV2 client and hosting|${TAVREL_NOTICE_SDK}/LV2_SDK/sord/COPYING"
        "sratom (as the framework ships it), LV2 atoms for the LV2 client and hosting|${TAVREL_NOTICE_SDK}/LV2_SDK/sratom/COPYING")
endif()
list(APPEND TAVREL_NOTICES
    "DejaVu Sans and DejaVu Sans Bold (Debian package fonts-dejavu-core), embedded unchanged in the plug-in's window|/usr/share/doc/fonts-dejavu-core/copyright")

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
