quib_add_gtest (quib_processor_tests JUCE
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/processor_test.cpp ${CMAKE_CURRENT_LIST_DIR}/state_test.cpp)

# Replaces the global allocator, so it lives in a binary of its own.
quib_add_gtest (quib_realtime_tests JUCE SOURCES ${CMAKE_CURRENT_LIST_DIR}/realtime_alloc_test.cpp)
