# What a Debian package and the release tarball need beside the installed files, written into
# <build>/package at configure time from the build's own settings: the version from
# project(VERSION), the maker from the plug-in target, the support address and the web site from
# the release settings. scripts/release.sh adds what only the built files can tell (the
# dependencies and the installed size) and packs.
#
# CMake's string(TIMESTAMP) follows SOURCE_DATE_EPOCH, which scripts/release.sh sets to the
# commit's time, so the changelog's date is the commit's and two builds write the same bytes.

get_target_property(TAVREL_PACKAGE_MAKER Tavrel JUCE_COMPANY_NAME)
if(TAVREL_SUPPORT_EMAIL STREQUAL "")
    # A package names a maintainer with an address. Without the maker's, the package says
    # plainly that none was configured rather than invent one.
    set(TAVREL_PACKAGE_MAINTAINER "${TAVREL_PACKAGE_MAKER} <no-support-address@invalid>")
else()
    set(TAVREL_PACKAGE_MAINTAINER "${TAVREL_PACKAGE_MAKER} <${TAVREL_SUPPORT_EMAIL}>")
endif()
if(TAVREL_WEBSITE STREQUAL "")
    set(TAVREL_PACKAGE_HOMEPAGE_LINE "")
else()
    set(TAVREL_PACKAGE_HOMEPAGE_LINE "Homepage: ${TAVREL_WEBSITE}\n")
endif()
# What the binaries need that dpkg-shlibdeps cannot see: the framework opens libX11, libXext and
# libXcursor at run time for the window (the build leaves out its XRandR and Xinerama use). The
# window's faces are embedded, so it needs no font package.
set(TAVREL_PACKAGE_RUNTIME_DEPENDS "libx11-6, libxext6, libxcursor1")
string(TIMESTAMP TAVREL_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP TAVREL_PACKAGE_YEAR "%Y" UTC)

set(TAVREL_PACKAGE_DIR "${CMAKE_BINARY_DIR}/package")
configure_file(${PROJECT_SOURCE_DIR}/packaging/control.in "${TAVREL_PACKAGE_DIR}/control" @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in "${TAVREL_PACKAGE_DIR}/copyright" @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in "${TAVREL_PACKAGE_DIR}/changelog" @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/INSTALL.in "${TAVREL_PACKAGE_DIR}/INSTALL" @ONLY)
file(WRITE "${TAVREL_PACKAGE_DIR}/version" "${PROJECT_VERSION}\n")

# Compressed as Debian's tools compress them (gzip -9n: no name, no time), so the bytes depend
# on the text alone.
function(tavrel_gzip_for_install source target_name destination)
    get_filename_component(name "${source}" NAME)
    set(compressed "${TAVREL_PACKAGE_DIR}/${name}.gz")
    add_custom_command(OUTPUT "${compressed}"
        COMMAND gzip -9n -c "${source}" > "${compressed}"
        DEPENDS "${source}" VERBATIM)
    add_custom_target(${target_name} ALL DEPENDS "${compressed}")
    install(FILES "${compressed}" DESTINATION "${destination}" COMPONENT docs)
endfunction()

tavrel_gzip_for_install("${TAVREL_PACKAGE_DIR}/changelog" tavrel_changelog_gz share/doc/tavrel)
install(FILES "${TAVREL_PACKAGE_DIR}/copyright" DESTINATION share/doc/tavrel COMPONENT docs)
if(TAVREL_BUILD_TOOLS)
    tavrel_gzip_for_install("${PROJECT_SOURCE_DIR}/docs/tavrel-render.1" tavrel_render_manual share/man/man1)
    tavrel_gzip_for_install("${PROJECT_SOURCE_DIR}/docs/tavrel-inspect.1" tavrel_inspect_manual share/man/man1)
endif()
