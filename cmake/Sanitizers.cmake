# Sanitizer builds. QUIB_SANITIZE is a list of:
#   address  AddressSanitizer with UndefinedBehaviorSanitizer and LeakSanitizer
#   thread   ThreadSanitizer
#   fuzzer   libFuzzer's coverage instrumentation (clang only); the fuzz targets then link libFuzzer
# The flags are added for the whole directory tree before any target exists, so every target of the
# project is instrumented, the JUCE module code compiled into the shared code included. Link flags carry
# the same -fsanitize, or the plug-in modules would miss the run-time. Only system libraries (and
# Debian's prebuilt GoogleTest) stay uninstrumented. scripts/test-sanitizers drives these builds and
# sets the run-time options.
set (QUIB_SANITIZE "" CACHE STRING "Sanitizers for every target: a list of address, thread, fuzzer")
set_property (CACHE QUIB_SANITIZE PROPERTY STRINGS "" address thread "address;fuzzer")

if (QUIB_SANITIZE)
    set (quib_sanitize_flags "")
    foreach (kind ${QUIB_SANITIZE})
        if (kind STREQUAL "address")
            # Any undefined behaviour fails the run rather than printing a line nobody reads.
            list (APPEND quib_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
        elseif (kind STREQUAL "thread")
            list (APPEND quib_sanitize_flags -fsanitize=thread)
        elseif (kind STREQUAL "fuzzer")
            if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
                message (FATAL_ERROR "QUIB_SANITIZE=fuzzer needs clang (CC=clang CXX=clang++)")
            endif ()
            list (APPEND quib_sanitize_flags -fsanitize=fuzzer-no-link)
        else ()
            message (FATAL_ERROR "QUIB_SANITIZE: unknown sanitizer '${kind}' (address, thread, fuzzer)")
        endif ()
    endforeach ()
    if ("address" IN_LIST QUIB_SANITIZE AND "thread" IN_LIST QUIB_SANITIZE)
        message (FATAL_ERROR "QUIB_SANITIZE: address and thread cannot be combined")
    endif ()

    # Whole stacks in the reports; the libFuzzer engine itself is linked only into the fuzz targets.
    add_compile_options (${quib_sanitize_flags} -fno-omit-frame-pointer -g)
    list (REMOVE_ITEM quib_sanitize_flags -fsanitize=fuzzer-no-link)
    add_link_options (${quib_sanitize_flags})
    message (STATUS "Sanitizers: ${QUIB_SANITIZE}")
endif ()
