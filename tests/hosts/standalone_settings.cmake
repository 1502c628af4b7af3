# The standalone program started on damaged and good settings files and stopped by the desktop's
# signals, under X with a private HOME; and started without an X display.
find_package (X11 REQUIRED)

add_executable (quib_standalone_settings_tests ${CMAKE_CURRENT_LIST_DIR}/standalone_settings_test.cpp
                                               ${PROJECT_SOURCE_DIR}/tests/support/XCloseRequest.cpp)
target_include_directories (quib_standalone_settings_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries (quib_standalone_settings_tests PRIVATE GTest::gtest_main X11::X11)
target_compile_definitions (quib_standalone_settings_tests
    PRIVATE QUIB_STANDALONE_PATH="$<TARGET_FILE:Quib_Standalone>")
add_dependencies (quib_standalone_settings_tests Quib_Standalone)

gtest_discover_tests (quib_standalone_settings_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
