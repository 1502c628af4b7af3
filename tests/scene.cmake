# The scene editor: shell and fallback face, geometry, painting and animation. The suites build
# tables of their own from the embedded art, so they need it.
if (TARGET JWArt)
    quib_add_gtest (quib_scene_tests
        SOURCES scene_shell_test.cpp scene_fallback_test.cpp scene_geometry_test.cpp scene_paint_test.cpp
                scene_animation_test.cpp
        JUCE)
endif ()

# The editor in the LV2 deliverable, opened through the bundle's UI descriptor as a host does.
if (TARGET Quib_LV2)
    find_package (PkgConfig REQUIRED)
    find_package (X11 REQUIRED)
    pkg_check_modules (SCENE_LILV REQUIRED IMPORTED_TARGET lilv-0)
    add_executable (quib_scene_lv2_ui_test ${CMAKE_CURRENT_LIST_DIR}/scene_lv2_ui_test.cpp)
    target_link_libraries (quib_scene_lv2_ui_test PRIVATE PkgConfig::SCENE_LILV X11::X11 ${CMAKE_DL_LIBS})
    add_dependencies (quib_scene_lv2_ui_test Quib_LV2)
    add_test (NAME SceneHosts.LV2UiOpensAndClosesManyTimes
              COMMAND quib_scene_lv2_ui_test $<TARGET_FILE_DIR:Quib_LV2>)
endif ()
