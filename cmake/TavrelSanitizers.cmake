# Builds of this project for checking rather than shipping, each in a tree of its own:
#
#   address  AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (every finding fatal)
#            over the whole test suite, the hosted bundle and the tools included; with clang, also
#            the libFuzzer targets of tests/fuzz, sharing the same instrumented objects.
#   thread   ThreadSanitizer over the tests that run several threads (see tests/CMakeLists.txt).
#
# The address tree links the JUCE modules of the shipping tree (TAVREL_PREBUILT_JUCE_DIR) rather
# than compiling them again: the modules are third-party code and by far the longest compile, and
# AddressSanitizer still sees every allocation, copy and free they make through its interceptors.
# The thread tree compiles them itself: ThreadSanitizer only sees the ordering that atomics give in
# code it instrumented, and without that every string shared between threads reads as a race.
# Both keep the shipping tree's module configuration (Release, NDEBUG) and build at -O1 with the
# debug information a report needs.

set(TAVREL_BUILD_FUZZERS OFF)

# Gives an executable of a sanitizer tree its sanitizer options (tests/sanitizers/DefaultOptions.cpp):
# built in rather than set in the environment, so the test runner, the scripts, a person at the
# shell and the processes a test starts all run it the same way. Nothing in the shipping tree.
function(tavrel_use_sanitizer_options target)
    if(TARGET tavrel_sanitizer_options)
        target_link_libraries(${target} PRIVATE tavrel_sanitizer_options)
    endif()
endfunction()

if(TAVREL_SANITIZER STREQUAL "none")
    return()
endif()

if(NOT TAVREL_SANITIZER MATCHES "^(address|thread)$")
    message(FATAL_ERROR "TAVREL_SANITIZER must be none, address or thread, not '${TAVREL_SANITIZER}'")
endif()

# NDEBUG as in the shipping tree: it decides the framework's debug mode, which changes the layout
# of its classes, so our code and the prebuilt modules must agree on it.
# A report needs file and line for every frame, not variables and types: with clang, line
# tables alone build these trees markedly faster than full debug information.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(TAVREL_SANITIZER_DEBUG_INFO -gline-tables-only)
else()
    set(TAVREL_SANITIZER_DEBUG_INFO -g)
endif()
set(CMAKE_C_FLAGS_RELEASE "-O1 ${TAVREL_SANITIZER_DEBUG_INFO} -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O1 ${TAVREL_SANITIZER_DEBUG_INFO} -DNDEBUG")

if(TAVREL_SANITIZER STREQUAL "address")
    set(TAVREL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # The fuzz targets link against the same objects as the tests, so those objects carry
        # the coverage the fuzzer steers by; a test binary simply ignores it.
        add_compile_options(-fsanitize=fuzzer-no-link)
        set(TAVREL_BUILD_FUZZERS ON)
    endif()
else()
    set(TAVREL_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC warns that it cannot model the sequence counters' fences; every word they guard is
        # an atomic, so there is nothing for it to miss.
        add_compile_options(-Wno-tsan)
    endif()
endif()

add_compile_options(${TAVREL_SANITIZER_FLAGS})
add_link_options(${TAVREL_SANITIZER_FLAGS})

# A report names functions only through the symbolizer of the compiler's own LLVM, and the
# suppressions in tests/sanitizers match those names: without it every suppression silently
# misses and third-party leaks read as ours. Its path is built into the options below, so no
# PATH decides which one (or whether one) is found.
string(REGEX MATCH "^[0-9]+" TAVREL_COMPILER_MAJOR "${CMAKE_CXX_COMPILER_VERSION}")
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    find_program(TAVREL_SYMBOLIZER NAMES llvm-symbolizer HINTS /usr/lib/llvm-${TAVREL_COMPILER_MAJOR}/bin NO_DEFAULT_PATH)
endif()
find_program(TAVREL_SYMBOLIZER NAMES llvm-symbolizer-${TAVREL_COMPILER_MAJOR} llvm-symbolizer)
if(NOT TAVREL_SYMBOLIZER)
    message(FATAL_ERROR "llvm-symbolizer is missing (Debian: llvm-${TAVREL_COMPILER_MAJOR}); sanitizer reports would name no function and no suppression would match")
endif()

add_library(tavrel_sanitizer_options OBJECT ${PROJECT_SOURCE_DIR}/tests/sanitizers/DefaultOptions.cpp)
target_compile_definitions(tavrel_sanitizer_options PRIVATE
    TAVREL_SYMBOLIZER="${TAVREL_SYMBOLIZER}"
    TAVREL_ASAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/sanitizers/asan.supp"
    TAVREL_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp"
    TAVREL_TSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan.supp")
