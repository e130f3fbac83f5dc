# The tests of the Windows build above the platform room, run under Wine in the tree's own prefix
# (cmake/TavrelWindows.cmake): the processor with its parameters, state, presets and the readers
# of outside text; the support store; the window; the built bundle hosted through the framework's
# Windows VST3 hosting; and tavrel-render.exe.

tavrel_add_test_executable(tavrel_processor_tests
    params/ParameterTests.cpp
    processor/ProcessorPropertyTests.cpp
    processor/AudioCallbackTests.cpp
    processor/InstanceStatusTests.cpp
    state/CompareSnapshotTests.cpp
    state/PresetTests.cpp
    untrusted/OutsideNumberTests.cpp
    state/StateFormatTests.cpp)
target_link_libraries(tavrel_processor_tests PRIVATE tavrel_plugin)

# The support reminder's shared store: the state file, the lock held by a second process, the
# links and reparse points it refuses, the replacing move.
tavrel_add_test_executable(tavrel_support_tests support/SupportStoreTests.cpp)
target_link_libraries(tavrel_support_tests PRIVATE tavrel_support)
