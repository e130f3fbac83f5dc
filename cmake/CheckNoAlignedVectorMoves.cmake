# Fails when an object built for Windows holds an aligned vector move (vmovaps, vmovapd,
# vmovdqa, vmovdqa32/64): GCC for Win64 cannot align the stack beyond 16 bytes, so such a move of
# a 32- or 64-byte vector spilled to the stack faults whenever the slot is not aligned. The
# assembler's -muse-unaligned-vector-move writes them all unaligned (cmake/TavrelWindows.cmake).
#   cmake -DOBJDUMP=<objdump> -DOBJECTS=<objects> -P CheckNoAlignedVectorMoves.cmake
foreach(object IN LISTS OBJECTS)
    execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${object}" OUTPUT_VARIABLE code RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "could not disassemble ${object}")
    endif()
    string(REGEX MATCHALL "[^\n]*\tvmov(aps|apd|dqa|dqa32|dqa64) [^\n]*" aligned "${code}")
    if(aligned)
        list(LENGTH aligned count)
        list(SUBLIST aligned 0 5 first)
        string(REPLACE ";" "\n" first "${first}")
        message(FATAL_ERROR "${object} has ${count} aligned vector moves, such as:\n${first}")
    endif()
    string(REGEX MATCHALL "\tvmovu" unaligned "${code}")
    list(LENGTH unaligned moves)
    message(STATUS "${object}: ${moves} vector moves, all unaligned")
endforeach()
