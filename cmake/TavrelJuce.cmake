# Compiles the JUCE modules we use exactly once, into two static libraries that every target
# (plug-in, tests, benchmarks, tools) links:
#
#   tavrel_juce_base  juce_core + juce_audio_basics   (engine, registry, their tests and benches)
#   tavrel_juce_ui    everything the processor, editor and VST3 and LV2 hosting need on top
#
# JUCE's own CMake API adds the module sources to every consumer, which would compile the big
# GUI and processor modules once per test binary and tool. Compiling them here keeps a clean
# build on two cores in a few minutes.


get_target_property(TAVREL_JUCE_MODULES_DIR juce::juce_core INTERFACE_JUCE_MODULE_PATH)
if(NOT TAVREL_JUCE_MODULES_DIR)
    set(TAVREL_JUCE_MODULES_DIR /usr/share/juce/modules)
endif()

set(TAVREL_BASE_MODULES juce_core juce_audio_basics)
set(TAVREL_UI_MODULES juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
                      juce_audio_processors)

# Settings shared by every translation unit that includes a JUCE header, so the modules and
# their users always see the same configuration.
add_library(tavrel_juce_config INTERFACE)
target_include_directories(tavrel_juce_config SYSTEM INTERFACE
    "${TAVREL_JUCE_MODULES_DIR}"
    "${TAVREL_JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK")
target_compile_features(tavrel_juce_config INTERFACE cxx_std_17)
target_compile_definitions(tavrel_juce_config INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_PLUGINHOST_VST3=1
    # LV2 is a Linux format here: the Windows build has no LV2 bundle and hosts none.
    JUCE_PLUGINHOST_LV2=$<IF:$<PLATFORM_ID:Windows>,0,1>
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_USE_XRANDR=0
    JUCE_USE_XINERAMA=0
    # Tests and tools pump the message loop for a bounded time (runDispatchLoopUntil); the
    # plug-in itself never runs a modal loop.
    JUCE_MODAL_LOOPS_PERMITTED=1
    $<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1>)
foreach(module IN LISTS TAVREL_BASE_MODULES TAVREL_UI_MODULES)
    target_compile_definitions(tavrel_juce_config INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

# The LV2 headers and the LV2 host's libraries (lilv, serd, sord, sratom) as the framework ships
# them: for the modules themselves (LV2 hosting, which the tests and tools use) and for the LV2
# client the plug-in's LV2 bundle compiles. Not part of tavrel_juce_config, so their generically
# named private headers never meet our own sources.
set(TAVREL_LV2_SDK_DIR "${TAVREL_JUCE_MODULES_DIR}/juce_audio_processors/format_types/LV2_SDK")
add_library(tavrel_lv2_headers INTERFACE)
target_include_directories(tavrel_lv2_headers SYSTEM INTERFACE
    "${TAVREL_LV2_SDK_DIR}" "${TAVREL_LV2_SDK_DIR}/lv2" "${TAVREL_LV2_SDK_DIR}/serd" "${TAVREL_LV2_SDK_DIR}/sord"
    "${TAVREL_LV2_SDK_DIR}/sord/src" "${TAVREL_LV2_SDK_DIR}/sratom" "${TAVREL_LV2_SDK_DIR}/lilv"
    "${TAVREL_LV2_SDK_DIR}/lilv/src")

function(tavrel_add_juce_library name)
    set(sources)
    foreach(module IN LISTS ARGN)
        list(APPEND sources "${TAVREL_JUCE_MODULES_DIR}/${module}/${module}.cpp")
    endforeach()
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC tavrel_juce_config)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
    # Third-party code: its warnings are not ours to fix.
    target_compile_options(${name} PRIVATE -w)
endfunction()

# A checking build (cmake/TavrelSanitizers.cmake) may link the modules of a shipping tree instead
# of compiling them again; the configuration above is the same, so the objects fit.
function(tavrel_import_juce_library name)
    set(archive "${TAVREL_PREBUILT_JUCE_DIR}/lib${name}.a")
    if(NOT EXISTS "${archive}")
        message(FATAL_ERROR "${archive} is missing: build ${TAVREL_PREBUILT_JUCE_DIR} first")
    endif()
    add_library(${name} STATIC IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${archive}")
    target_link_libraries(${name} INTERFACE tavrel_juce_config)
endfunction()

if(WIN32)
    # zlib from Debian's libz-mingw-w64-dev, the codecs cross-built from Debian's sources by
    # scripts/windows-deps.sh (TAVREL_WINDOWS_DEPS), and the system libraries the modules name
    # for MinGW (each module header's mingwLibs). Everything static: only system DLLs are imported.
    function(tavrel_find_windows_library variable name)
        find_library(${variable} NAMES lib${name}.a ${name} REQUIRED)
    endfunction()
    set(TAVREL_WINDOWS_LIBRARIES z png16 jpeg FLAC vorbisenc vorbisfile vorbis ogg)
    # A changed recipe builds the libraries into a new prefix: what was found in the old one is
    # looked up again.
    if(NOT "${TAVREL_WINDOWS_DEPS}" STREQUAL "${TAVREL_WINDOWS_DEPS_SEARCHED}")
        foreach(library IN LISTS TAVREL_WINDOWS_LIBRARIES)
            unset(TAVREL_WINDOWS_LIB_${library} CACHE)
        endforeach()
        unset(TAVREL_WINDOWS_DEPS_INCLUDE CACHE)
        unset(benchmark_DIR CACHE)
        set(TAVREL_WINDOWS_DEPS_SEARCHED "${TAVREL_WINDOWS_DEPS}" CACHE INTERNAL "")
    endif()
    foreach(library IN LISTS TAVREL_WINDOWS_LIBRARIES)
        tavrel_find_windows_library(TAVREL_WINDOWS_LIB_${library} ${library})
    endforeach()
    find_path(TAVREL_WINDOWS_DEPS_INCLUDE jpeglib.h REQUIRED)

    tavrel_add_juce_library(tavrel_juce_base ${TAVREL_BASE_MODULES})
    target_link_libraries(tavrel_juce_base PUBLIC Threads::Threads ${TAVREL_WINDOWS_LIB_z}
        uuid wsock32 wininet version ole32 ws2_32 oleaut32 imm32 comdlg32 shlwapi rpcrt4 winmm)
    if(NOT TAVREL_BUILD_PLUGIN)
        return()
    endif()

    tavrel_add_juce_library(tavrel_juce_ui ${TAVREL_UI_MODULES})
    target_include_directories(tavrel_juce_ui SYSTEM PRIVATE "${TAVREL_WINDOWS_DEPS_INCLUDE}")
    target_link_libraries(tavrel_juce_ui PUBLIC tavrel_juce_base ${TAVREL_WINDOWS_LIB_png16} ${TAVREL_WINDOWS_LIB_jpeg}
        ${TAVREL_WINDOWS_LIB_z} dxgi)

    # The codecs are static libraries: their headers must not declare their functions as imported.
    tavrel_add_juce_library(tavrel_juce_formats juce_audio_formats)
    target_include_directories(tavrel_juce_formats SYSTEM PRIVATE "${TAVREL_WINDOWS_DEPS_INCLUDE}")
    target_compile_definitions(tavrel_juce_formats PRIVATE FLAC__NO_DLL PUBLIC JUCE_MODULE_AVAILABLE_juce_audio_formats=1)
    target_link_libraries(tavrel_juce_formats PUBLIC tavrel_juce_base ${TAVREL_WINDOWS_LIB_FLAC} ${TAVREL_WINDOWS_LIB_vorbisenc}
        ${TAVREL_WINDOWS_LIB_vorbisfile} ${TAVREL_WINDOWS_LIB_vorbis} ${TAVREL_WINDOWS_LIB_ogg})
    return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(TAVREL_SYSTEM_LIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg freetype2)

if(TAVREL_PREBUILT_JUCE_DIR)
    tavrel_import_juce_library(tavrel_juce_base)
    tavrel_import_juce_library(tavrel_juce_ui)
    target_link_libraries(tavrel_juce_base INTERFACE PkgConfig::TAVREL_SYSTEM_LIBS Threads::Threads ${CMAKE_DL_LIBS} rt)
    target_link_libraries(tavrel_juce_ui INTERFACE tavrel_juce_base PkgConfig::TAVREL_SYSTEM_LIBS)
else()
    tavrel_add_juce_library(tavrel_juce_base ${TAVREL_BASE_MODULES})
    target_link_libraries(tavrel_juce_base PUBLIC PkgConfig::TAVREL_SYSTEM_LIBS Threads::Threads ${CMAKE_DL_LIBS} rt)

    tavrel_add_juce_library(tavrel_juce_ui ${TAVREL_UI_MODULES})
    # The LV2 host's own libraries are a separate unit of the processors module.
    target_sources(tavrel_juce_ui PRIVATE "${TAVREL_JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors_lv2_libs.cpp")
    target_link_libraries(tavrel_juce_ui PUBLIC tavrel_juce_base PkgConfig::TAVREL_SYSTEM_LIBS PRIVATE tavrel_lv2_headers)
endif()

# Audio file reading and writing (WAV, FLAC) for the command-line tools only. The plug-in never
# touches files, so the module stays out of tavrel_juce_config: its availability flag travels
# with this library to whoever links it, and no other module is recompiled for it. Debian builds
# the codecs against the system FLAC and Vorbis libraries.
pkg_check_modules(TAVREL_AUDIO_FORMAT_LIBS REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)
if(TAVREL_PREBUILT_JUCE_DIR)
    tavrel_import_juce_library(tavrel_juce_formats)
    target_compile_definitions(tavrel_juce_formats INTERFACE JUCE_MODULE_AVAILABLE_juce_audio_formats=1)
    target_link_libraries(tavrel_juce_formats INTERFACE tavrel_juce_base PkgConfig::TAVREL_AUDIO_FORMAT_LIBS)
else()
    tavrel_add_juce_library(tavrel_juce_formats juce_audio_formats)
    target_compile_definitions(tavrel_juce_formats PUBLIC JUCE_MODULE_AVAILABLE_juce_audio_formats=1)
    target_link_libraries(tavrel_juce_formats PUBLIC tavrel_juce_base PkgConfig::TAVREL_AUDIO_FORMAT_LIBS)
endif()
