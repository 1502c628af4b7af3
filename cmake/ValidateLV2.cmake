# Runs sord_validate over the bundle's metadata together with the LV2 schema bundles (cmake -P, with
# BUNDLE set). Only bundles whose manifest gives a resource in the LV2 project's own namespace
# (http://lv2plug.in/ns/) an LV2 core class, or declares an OWL ontology, take part: other plug-ins'
# metadata on the LV2 path is theirs to keep, and a single fault in it would fail the check of ours.
if (NOT BUNDLE)
    message (FATAL_ERROR "BUNDLE not set")
endif ()

# The directories hosts search, as lilv reads them.
if (DEFINED ENV{LV2_PATH})
    string (REPLACE ":" ";" lv2_path "$ENV{LV2_PATH}")
else ()
    set (lv2_path "$ENV{HOME}/.lv2" /usr/lib/x86_64-linux-gnu/lv2 /usr/lib/lv2 /usr/local/lib/lv2)
endif ()

set (rdf_type "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>")
set (schemas)
foreach (directory ${lv2_path})
    file (GLOB manifests "${directory}/*/manifest.ttl")
    foreach (manifest ${manifests})
        # A manifest that does not parse declares nothing.
        execute_process (COMMAND sordi -i turtle -o ntriples "${manifest}" "file://${manifest}"
                         RESULT_VARIABLE parsed OUTPUT_VARIABLE triples ERROR_QUIET)
        if (NOT parsed EQUAL 0 OR NOT triples MATCHES
            "<http://lv2plug\\.in/ns/[^>]*> ${rdf_type} <http://lv2plug\\.in/ns/lv2core#|${rdf_type} <http://www\\.w3\\.org/2002/07/owl#Ontology>")
            continue ()
        endif ()
        get_filename_component (schema_bundle "${manifest}" DIRECTORY)
        file (GLOB files "${schema_bundle}/*.ttl")
        list (FILTER files EXCLUDE REGEX "/manifest\\.ttl$")
        list (APPEND schemas ${files})
    endforeach ()
endforeach ()
if (NOT schemas)
    message (FATAL_ERROR "no LV2 schema bundles on the LV2 path (${lv2_path})")
endif ()

file (GLOB bundle_files ${BUNDLE}/*.ttl)
list (LENGTH bundle_files count)
if (NOT count EQUAL 3)
    message (FATAL_ERROR "expected manifest.ttl, dsp.ttl and ui.ttl in ${BUNDLE}, found ${bundle_files}")
endif ()
execute_process (COMMAND sord_validate ${schemas} ${bundle_files}
                 RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
message ("${out}")
# A file that does not parse is reported and skipped, and the count of errors stays 0.
if (NOT result EQUAL 0 OR NOT out MATCHES "Found 0 errors" OR out MATCHES "(^|\n)error")
    message (FATAL_ERROR "LV2 metadata does not validate")
endif ()
