# The Windows binaries' own resources: a version resource from project(VERSION), which Explorer
# shows under Properties > Details, and for programs the product's icon.
#
#   tavrel_add_windows_resources(target DESCRIPTION "..." FILENAME name.exe [ICON])
function(tavrel_add_windows_resources target)
    cmake_parse_arguments(RC "ICON" "DESCRIPTION;FILENAME" "" ${ARGN})
    set(TAVREL_RC_DESCRIPTION "${RC_DESCRIPTION}")
    set(TAVREL_RC_FILENAME "${RC_FILENAME}")
    get_filename_component(TAVREL_RC_INTERNAL "${RC_FILENAME}" NAME_WE)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(TAVREL_RC_FILETYPE VFT_APP)
    else()
        set(TAVREL_RC_FILETYPE VFT_DLL)
    endif()
    set(TAVREL_RC_ICON "")
    if(RC_ICON)
        # Resource 1: the icon Explorer shows for the program.
        set(TAVREL_RC_ICON "1 ICON \"${TAVREL_ICON_FILE}\"")
    endif()
    set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/TavrelVersion.rc.in" "${rc}" @ONLY)
    target_sources(${target} PRIVATE "${rc}")
    if(RC_ICON)
        # The icon is written when the window's artwork is rendered.
        set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${TAVREL_ICON_FILE}")
        add_dependencies(${target} tavrel_artwork)
    endif()
endfunction()
