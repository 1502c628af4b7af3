quib_add_gtest (quib_engine_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/engine_frame_test.cpp)
