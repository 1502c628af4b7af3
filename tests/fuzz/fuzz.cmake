# Fuzz targets for the state block (through the processor and through our CLAP layer's state
# extension), for block processing and for the engine against its plain twin. In a libFuzzer build
# (QUIB_SANITIZE=address;fuzzer, clang) each is a libFuzzer program and the test run fuzzes it for
# QUIB_FUZZ_RUNS inputs from its seed corpus; in every other build each replays its seed corpus once
# under a small main, so the ordinary and the sanitizer runs cover the same inputs.
set (QUIB_FUZZ_RUNS 20000 CACHE STRING "Inputs per fuzz target in a libFuzzer build's test run")
set (QUIB_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# quib_add_fuzz_target (<name> <source> <corpus folder> [ENGINE_ONLY]): ENGINE_ONLY leaves out JUCE.
function (quib_add_fuzz_target name source corpus)
    add_executable (${name} ${QUIB_FUZZ_DIR}/${source})
    if (NOT "ENGINE_ONLY" IN_LIST ARGN)
        quib_use_shared_code (${name})
    endif ()
    target_link_libraries (${name} PRIVATE quib_engine)
    target_include_directories (${name} PRIVATE ${QUIB_FUZZ_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
    set (seeds ${QUIB_FUZZ_DIR}/corpus/${corpus})
    if ("fuzzer" IN_LIST QUIB_SANITIZE)
        target_link_options (${name} PRIVATE -fsanitize=fuzzer)
        # New inputs go to the build folder; the committed seeds are only read.
        set (found ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus/${name})
        file (MAKE_DIRECTORY ${found})
        add_test (NAME Fuzz.${name}
                  COMMAND ${name} -runs=${QUIB_FUZZ_RUNS} -seed=1 -max_len=4096 -timeout=30 -rss_limit_mb=4096
                          -print_final_stats=1 ${found} ${seeds})
    else ()
        target_sources (${name} PRIVATE ${QUIB_FUZZ_DIR}/replay_main.cpp)
        add_test (NAME Fuzz.${name}.SeedCorpus COMMAND ${name} ${seeds})
    endif ()
endfunction ()

quib_add_fuzz_target (quib_fuzz_state fuzz_state.cpp state)
quib_add_fuzz_target (quib_fuzz_process fuzz_process.cpp process)

# The engine against its plain twin (engine_twin.h): a difference beyond the tolerance is a finding.
quib_add_fuzz_target (quib_fuzz_engine_twin fuzz_engine_twin.cpp engine_twin ENGINE_ONLY)
target_sources (quib_fuzz_engine_twin PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine_twin_run.cpp)
target_link_libraries (quib_fuzz_engine_twin PRIVATE quib_engine_plain)

# The CLAP layer linked in, its entry reached as a host reaches it; it reads the same seeds.
if (TARGET Quib_CLAP)
    quib_add_fuzz_target (quib_fuzz_clap_state fuzz_clap_state.cpp state)
    get_target_property (clap_sources Quib_CLAP SOURCES)
    list (TRANSFORM clap_sources PREPEND ${PROJECT_SOURCE_DIR}/clap/)
    target_sources (quib_fuzz_clap_state PRIVATE ${clap_sources})
    target_include_directories (quib_fuzz_clap_state PRIVATE ${PROJECT_SOURCE_DIR}/clap)
    target_compile_definitions (quib_fuzz_clap_state PRIVATE JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
endif ()

# Writes the seed corpora from real processors; run by hand (see make_seeds.cpp).
if (NOT "fuzzer" IN_LIST QUIB_SANITIZE)
    add_executable (quib_fuzz_seeds ${QUIB_FUZZ_DIR}/make_seeds.cpp)
    quib_use_shared_code (quib_fuzz_seeds)
    target_link_libraries (quib_fuzz_seeds PRIVATE quib_engine)
    target_include_directories (quib_fuzz_seeds PRIVATE ${QUIB_FUZZ_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
endif ()
