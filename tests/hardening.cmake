# Hardening: the processor under concurrent threads and under load (also built with ThreadSanitizer
# by scripts/test-sanitizers), and the fuzz targets.
find_package (X11 REQUIRED)

# The load suite measures heap growth; glibc's per-thread caches keep freed blocks counted as in use,
# so its tests run without them (sanitizer builds count exactly anyway).
set (CMAKE_CROSSCOMPILING_EMULATOR env GLIBC_TUNABLES=glibc.malloc.tcache_count=0)
quib_add_gtest (quib_hardening_tests JUCE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/hardening_concurrency_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/hardening_load_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/hardening_state_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/support/XCloseRequest.cpp
    LIBS X11::X11)
unset (CMAKE_CROSSCOMPILING_EMULATOR)

include (${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz.cmake)
