quib_add_gtest (quib_engine_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/engine_frame_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/engine_learning_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/engine_detector_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/engine_held_tone_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/engine_cell_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/engine_property_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/engine_golden_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/engine_math_test.cpp)

# The engine against its plain twin over hard signals.
quib_add_gtest (quib_engine_twin_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/engine_twin_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/engine_twin_run.cpp
    LIBS quib_engine_plain)
