# Quib.lv2 in a real LV2 host: jalv against a private JACK server with the dummy backend.
add_executable (quib_jalv_state_check ${CMAKE_CURRENT_LIST_DIR}/jalv_test.cpp)
add_dependencies (quib_jalv_state_check Quib_LV2)
add_test (NAME JalvHost.ControlLatencyAndStateThroughJalv
          COMMAND ${CMAKE_CURRENT_LIST_DIR}/jalv_test.sh $<TARGET_FILE_DIR:Quib_LV2>
                  $<TARGET_FILE:quib_jalv_state_check>)
# One JACK server and X windows of its own; a sanitizer build skips it (exit 77, see the script).
set_tests_properties (JalvHost.ControlLatencyAndStateThroughJalv PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
