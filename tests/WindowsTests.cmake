# The tests of the Windows build above the platform room, run under Wine in the tree's own prefix
# (cmake/TavrelWindows.cmake): the processor with its parameters, state, presets and the readers
# of outside text; the support store; the window; the built bundle hosted through the framework's
# Windows VST3 hosting; and tavrel-render.exe.

tavrel_add_test_executable(tavrel_processor_tests ${TAVREL_PROCESSOR_TEST_SOURCES})
target_link_libraries(tavrel_processor_tests PRIVATE tavrel_plugin)

# The support reminder's shared store: the state file, the lock held by a second process, the
# links and reparse points it refuses, the replacing move.
tavrel_add_test_executable(tavrel_support_tests support/SupportStoreTests.cpp)
target_link_libraries(tavrel_support_tests PRIVATE tavrel_support)

# Loads the built Windows bundle through the framework's Windows VST3 hosting, as a DAW does: what
# a host sees, processing, state saved and restored, groups of instances in one process.
tavrel_add_test_executable(tavrel_host_tests host/Vst3HostingTests.cpp host/GroupHostingTests.cpp host/GroupSeparationTests.cpp)
target_include_directories(tavrel_host_tests PRIVATE ${PROJECT_SOURCE_DIR}/source)
target_link_libraries(tavrel_host_tests PRIVATE tavrel_hosting tavrel_render)
target_compile_definitions(tavrel_host_tests PRIVATE TAVREL_VST3_BINARY="$<TARGET_FILE:Tavrel_VST3>")
add_dependencies(tavrel_host_tests Tavrel_VST3)

# tavrel-render.exe run as a child process on the built bundle, as a user runs it, and its parts.
tavrel_add_test_executable(tavrel_render_tests tools/RenderToolTests.cpp tools/RenderReportTests.cpp
    tools/StackInputTests.cpp tools/BundleCandidatesTests.cpp tools/VersionResourceTests.cpp)
target_link_libraries(tavrel_render_tests PRIVATE tavrel_render tavrel_juce_formats tavrel_juce_ui version)
target_compile_definitions(tavrel_render_tests PRIVATE
    TAVREL_RENDER_BINARY="$<TARGET_FILE:tavrel-render>"
    TAVREL_VST3_BINARY="$<TARGET_FILE:Tavrel_VST3>")
add_dependencies(tavrel_render_tests tavrel-render tavrel-inspect Tavrel_VST3)

# The plug-in window under Wine (on the X server Wine's driver draws on): layout, scale, overlays,
# ticks, painting, the help card, the about actions and the reminder; the snapshots at 100 % and
# 200 % are kept in test-artifacts/ for a person to look at beside the Linux ones.
tavrel_add_test_executable(tavrel_editor_tests ${TAVREL_EDITOR_TEST_SOURCES} helpers/WindowManagerAtomsWindows.cpp)
target_link_libraries(tavrel_editor_tests PRIVATE tavrel_plugin)
target_compile_definitions(tavrel_editor_tests PRIVATE TAVREL_TEST_ARTIFACTS="${CMAKE_BINARY_DIR}/test-artifacts")

# The Windows binaries import only DLLs that every Windows 10 and 11 has (the C++ runtime, libgcc,
# winpthread and the codecs are linked in); the plug-in module opens no console in its host and
# exports only its entry points and our functions.
set(windows_binaries "$<TARGET_FILE:Tavrel_VST3>" "$<TARGET_FILE:tavrel-render>" "$<TARGET_FILE:tavrel-inspect>")
foreach(target IN ITEMS tavrel_engine_tests tavrel_registry_stress_tests tavrel_platform_tests tavrel_processor_tests
                        tavrel_support_tests tavrel_host_tests tavrel_render_tests tavrel_editor_tests)
    list(APPEND windows_binaries "$<TARGET_FILE:${target}>")
endforeach()
if(TAVREL_BUILD_BENCH)
    list(APPEND windows_binaries "$<TARGET_FILE:tavrel_bench>" "$<TARGET_FILE:tavrel_editor_bench>") # defined after the tests
endif()
add_test(NAME WindowsProgramsImportOnlySystemDlls
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} "-DBINARIES=${windows_binaries}" "-DGUI_BINARIES=$<TARGET_FILE:Tavrel_VST3>"
            "-DEXPORTS=GetPluginFactory;InitDll;ExitDll;tavrelCopyGroupSnapshot;tavrelDrawEditorSnapshot;tavrelDrawEditorSnapshotScaled"
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckWindowsImports.cmake)

# tavrel-render.exe against the Linux tree's tavrel-render on the demo stack and a stack of
# recorded samples: sample for sample, roles, onsets and cut bands; the windows both draw at 100 %
# and 200 % kept in test-artifacts/. Skipped when the Linux tree (TAVREL_LINUX_TREE) is not built.
set(TAVREL_LINUX_TREE "${PROJECT_SOURCE_DIR}/build" CACHE PATH "The Linux build tree whose renders the Windows ones are compared with")
add_test(NAME WindowsRendersMatchTheLinuxRenders
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tools/compare-windows-render.sh "${TAVREL_LINUX_TREE}" "${CMAKE_BINARY_DIR}")
set_tests_properties(WindowsRendersMatchTheLinuxRenders PROPERTIES SKIP_RETURN_CODE 77 LABELS hosting)

# The Windows release of this commit (scripts/release.sh makes it into the Linux tree's
# release/a, as scripts/test.sh does first) under Wine, in prefixes of its own: the silent
# installer, the installed tool through the installed bundle, installing again and over an older
# build, the silent uninstall leaving nothing of its own and everything else, the zip's files.
add_test(NAME WindowsReleaseInstallsUpgradesAndUninstallsCleanly
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/release/check-windows-release.sh "${TAVREL_LINUX_TREE}/release/a" "${CMAKE_BINARY_DIR}")
set_tests_properties(WindowsReleaseInstallsUpgradesAndUninstallsCleanly PROPERTIES SKIP_RETURN_CODE 77 LABELS hosting)
