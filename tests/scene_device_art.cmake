# The scene editor's pictures kept at device resolution: true to the scene through every change, and
# placed where the pieces' transforms put them on scaled displays; and the scene with its real art as a
# window shows it. Built from the embedded art.
if (TARGET JWArt)
    quib_add_gtest (quib_scene_device_art_tests SOURCES scene_device_art_test.cpp scene_screen_test.cpp JUCE)
endif ()
