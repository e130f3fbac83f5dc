# Configures the project for processors it has no kernels for and expects the configure step to
# stop at once with its one line. Run with -DSOURCE=<project> -DWORK=<scratch folder>.

foreach(processor IN ITEMS aarch64 i686)
    set(build "${WORK}/${processor}")
    file(REMOVE_RECURSE "${build}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${build}" -G Ninja
                -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=${processor}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    file(REMOVE_RECURSE "${build}")
    if(result EQUAL 0)
        message(FATAL_ERROR "a build for ${processor} was configured:\n${output}")
    endif()
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
    if(NOT flat MATCHES "Tavrel builds for x86-64 only, not for ${processor}")
        message(FATAL_ERROR "a build for ${processor} failed without saying why:\n${output}")
    endif()
endforeach()
