quib_add_gtest (kit_art_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/kit_art_names_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/kit_art_image_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/kit_art_manifest_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/kit_art_store_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/kit_art_table_test.cpp
    JUCE)
