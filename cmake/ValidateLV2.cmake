# Runs sord_validate over the bundle's metadata together with every LV2 schema on the system.
file (GLOB_RECURSE schemas /usr/lib/lv2/*.ttl)
list (FILTER schemas EXCLUDE REGEX "/manifest\\.ttl$")
file (GLOB bundle_files ${BUNDLE}/*.ttl)
list (LENGTH bundle_files count)
if (NOT count EQUAL 3)
    message (FATAL_ERROR "expected manifest.ttl, dsp.ttl and ui.ttl in ${BUNDLE}, found ${bundle_files}")
endif ()
execute_process (COMMAND sord_validate ${schemas} ${bundle_files}
                 RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
message ("${out}")
if (NOT result EQUAL 0 OR NOT out MATCHES "Found 0 errors")
    message (FATAL_ERROR "LV2 metadata does not validate")
endif ()
