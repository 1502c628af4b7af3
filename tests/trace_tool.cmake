# quib_trace run as a developer runs it: input it must refuse with one line, and the rates at the ends.
if (TARGET quib_trace)
    foreach (case folder endless_device empty_device pipe huge_file unreadable missing not_wav wav_rate seconds
                  rate lowest_rates highest_rate wav)
        add_test (NAME QuibTrace.${case}
                  COMMAND ${CMAKE_CURRENT_LIST_DIR}/trace_tool_test.sh $<TARGET_FILE:quib_trace> ${case})
        set_tests_properties (QuibTrace.${case} PROPERTIES TIMEOUT 300)
    endforeach ()
endif ()
