# What hosts read from the bundle's metadata, and the metadata check itself.
add_executable (quib_lv2_metadata_test ${CMAKE_CURRENT_LIST_DIR}/lv2_metadata_test.cpp)
target_link_libraries (quib_lv2_metadata_test PRIVATE PkgConfig::LILV)
add_dependencies (quib_lv2_metadata_test Quib_LV2)
add_test (NAME LV2Host.FiledAsCompressorThroughLilv
          COMMAND quib_lv2_metadata_test $<TARGET_FILE_DIR:Quib_LV2>/..)

# The check answers for our bundle alone: faulty bundles of other plug-ins on the LV2 path change
# nothing, a fault in a copy of ours fails it.
foreach (mode foreign broken)
    add_test (NAME LV2Host.MetadataCheck_${mode}
              COMMAND ${CMAKE_CURRENT_LIST_DIR}/lv2_metadata_test.sh ${mode} $<TARGET_FILE_DIR:Quib_LV2>
                      ${PROJECT_SOURCE_DIR}/cmake/ValidateLV2.cmake)
endforeach ()
