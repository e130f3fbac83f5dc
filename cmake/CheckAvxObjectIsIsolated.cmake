# Fails when the object built for AVX defines any symbol the linker may share with code built
# for plain x86-64 (weak or unique symbols from inline functions and templates): the linker
# could then pick the AVX copy for callers that run on processors without AVX.
#   cmake -DNM=<nm> -DOBJECTS=<objects> -P CheckAvxObjectIsIsolated.cmake
foreach(object IN LISTS OBJECTS)
    execute_process(COMMAND "${NM}" -C "${object}" OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "could not list the symbols of ${object}")
    endif()
    string(REGEX MATCHALL "[^\n]* [WVu] [^\n]*" shared "${symbols}")
    list(FILTER shared EXCLUDE REGEX "DW\\.ref\\.__gxx_personality_v0")
    # Type descriptions of function types (UndefinedBehaviorSanitizer's call checks ask for them):
    # data, not code, and the same whichever copy the linker keeps.
    list(FILTER shared EXCLUDE REGEX " V typeinfo (name )?for ")
    if(shared)
        string(REPLACE ";" "\n" shared "${shared}")
        message(FATAL_ERROR "${object} defines shareable symbols:\n${shared}")
    endif()
    message(STATUS "${object}: only its own entry points")
endforeach()
