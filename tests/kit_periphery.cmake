quib_add_gtest (kit_periphery_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/kit_periphery_lamp_lane_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/kit_periphery_choice_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/kit_periphery_group_test.cpp
    JUCE)

# Radio-group ids count per process, so their first values need a program of their own.
quib_add_gtest (kit_periphery_radio_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/kit_periphery_radio_test.cpp
    JUCE)
