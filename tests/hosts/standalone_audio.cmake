# The standalone program's audio through ALSA devices defined in a private configuration, against
# the processor driven directly.
quib_add_gtest (quib_standalone_audio_tests JUCE SOURCES ${CMAKE_CURRENT_LIST_DIR}/standalone_audio_test.cpp)
target_include_directories (quib_standalone_audio_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions (quib_standalone_audio_tests
    PRIVATE QUIB_STANDALONE_PATH="$<TARGET_FILE:Quib_Standalone>")
add_dependencies (quib_standalone_audio_tests Quib_Standalone)
