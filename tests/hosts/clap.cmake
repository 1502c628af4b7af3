# Our own CLAP test host: dlopens the built Quib.clap and drives it as a DAW does. It links the shared
# code only to drive a processor directly, as the reference the plug-in's output must equal.
if (TARGET Quib_CLAP)
    find_package (X11 REQUIRED)

    quib_add_gtest (quib_clap_host_tests JUCE
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/clap_host_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/clap_gui_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/clap_instances_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/clap_hostile_state_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/clap_test_host.cpp
        LIBS X11::X11 X11::Xcomposite X11::Xdamage ${CMAKE_DL_LIBS})
    target_include_directories (quib_clap_host_tests PRIVATE ${PROJECT_SOURCE_DIR}/clap)
    target_compile_definitions (quib_clap_host_tests PRIVATE QUIB_CLAP_PATH="$<TARGET_FILE:Quib_CLAP>")
    add_dependencies (quib_clap_host_tests Quib_CLAP)

    # Replaces the C allocator to count what process allocates, so it lives in a binary of its own;
    # not in sanitizer builds, whose run-time owns the allocator.
    if (NOT QUIB_SANITIZE)
        quib_add_gtest (quib_clap_realtime_tests
            SOURCES ${CMAKE_CURRENT_LIST_DIR}/clap_realtime_test.cpp ${CMAKE_CURRENT_LIST_DIR}/clap_test_host.cpp
            LIBS ${CMAKE_DL_LIBS})
        target_include_directories (quib_clap_realtime_tests PRIVATE ${PROJECT_SOURCE_DIR}/clap)
        target_compile_definitions (quib_clap_realtime_tests PRIVATE QUIB_CLAP_PATH="$<TARGET_FILE:Quib_CLAP>")
        add_dependencies (quib_clap_realtime_tests Quib_CLAP)
    endif ()
endif ()
