# Several instances of the built bundle driven as hosts drive them, in every tree: see
# host/HostTortureTests.cpp. The window's layout is compiled in so the test can find the Solo
# button in the hosted window as a user would.
tavrel_add_test_executable(tavrel_host_torture_tests host/HostTortureTests.cpp helpers/AudioPathAttribution.cpp helpers/HostWindows.cpp helpers/WindowManagerAtoms.cpp
    ${PROJECT_SOURCE_DIR}/source/editor/EditorLayout.cpp)
target_include_directories(tavrel_host_torture_tests PRIVATE ${PROJECT_SOURCE_DIR}/source)
target_link_libraries(tavrel_host_torture_tests PRIVATE tavrel_hosting X11::X11 X11::Xtst)
# What it does in each tree is in host/TortureProfile.h.
target_compile_definitions(tavrel_host_torture_tests PRIVATE TAVREL_VST3_BINARY="$<TARGET_FILE:Tavrel_VST3>")
add_dependencies(tavrel_host_torture_tests Tavrel_VST3)
