find_package (X11 REQUIRED)

add_executable (quib_standalone_test ${CMAKE_CURRENT_LIST_DIR}/standalone_test.cpp
                                    ${PROJECT_SOURCE_DIR}/tests/support/XCloseRequest.cpp)
target_include_directories (quib_standalone_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries (quib_standalone_test PRIVATE X11::X11)
add_dependencies (quib_standalone_test Quib_Standalone)
add_test (NAME Standalone.WindowOpensClosesAndSavesState
          COMMAND quib_standalone_test $<TARGET_FILE:Quib_Standalone>)
