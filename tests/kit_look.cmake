# The editor kit's look-and-feel, glyph text, editor base, about panel and knob.
quib_add_gtest (kit_look_tests JUCE
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/kit_look_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/kit_editor_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/kit_knob_test.cpp)
if (TARGET JWArt)
    target_compile_definitions (kit_look_tests PRIVATE QUIB_HAS_JWART=1)
endif ()
