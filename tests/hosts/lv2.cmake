find_package (PkgConfig REQUIRED)
pkg_check_modules (LILV REQUIRED IMPORTED_TARGET lilv-0)

add_executable (quib_lv2_host_test ${CMAKE_CURRENT_LIST_DIR}/lv2_host_test.cpp)
find_package (Threads REQUIRED)
target_include_directories (quib_lv2_host_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries (quib_lv2_host_test PRIVATE PkgConfig::LILV Threads::Threads)
add_dependencies (quib_lv2_host_test Quib_LV2)
add_test (NAME LV2Host.LoadRunAndStateThroughLilv
          COMMAND quib_lv2_host_test $<TARGET_FILE_DIR:Quib_LV2>)

# The bundle's metadata must satisfy the LV2 schemas installed with the LV2 headers.
add_test (NAME LV2Host.MetadataValidates
          COMMAND ${CMAKE_COMMAND} -D BUNDLE=$<TARGET_FILE_DIR:Quib_LV2>
                  -P ${PROJECT_SOURCE_DIR}/cmake/ValidateLV2.cmake)
