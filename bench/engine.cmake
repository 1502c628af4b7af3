# quib_engine_bench: engine throughput on a stereo bass program at 48 kHz in 512-sample blocks.
add_executable (quib_engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_link_libraries (quib_engine_bench PRIVATE quib_engine benchmark::benchmark benchmark::benchmark_main)
target_include_directories (quib_engine_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
quib_set_warnings (quib_engine_bench)
