# quib_paint_bench: the scene editor's painting and animation step at 840 x 627 (UI scale 1.5).
add_executable (quib_paint_bench ${CMAKE_CURRENT_LIST_DIR}/paint_bench.cpp)
quib_use_shared_code (quib_paint_bench)
target_link_libraries (quib_paint_bench PRIVATE quib_engine benchmark::benchmark)
target_include_directories (quib_paint_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
quib_set_warnings (quib_paint_bench)
