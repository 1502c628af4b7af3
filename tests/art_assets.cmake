quib_add_gtest (quib_art_assets_tests
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/art_assets_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/art_assets_manifest_test.cpp
    JUCE
    LIBS JWArt)
