# Run after the framework writes the LV2 bundle's metadata (cmake -P, with BUNDLE set), to mend what
# the schemas reject:
# - the plug-in is a doap:Project, which its doap:maintainer and doap:release require, and an
#   lv2:CompressorPlugin, so hosts file it under compressors (lilv takes the first type it knows as a
#   plug-in class in URI order, and without it that is doap:Project);
# - the maintainer's empty foaf:mbox, which hosts read as the address of dsp.ttl itself, is dropped;
# - the UI lists ui:noUserResize (a feature) as extension data and opts:interface (extension data) as
#   a feature: both claims are dropped, the right ones stay;
# - the single unnamed program is offered as a preset with an undeclared property, which hosts would
#   list as an empty preset.
if (NOT BUNDLE)
    message (FATAL_ERROR "BUNDLE not set")
endif ()

file (READ "${BUNDLE}/dsp.ttl" dsp)
string (REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin , lv2:CompressorPlugin , doap:Project ;" dsp "${dsp}")
string (REPLACE "\t\tfoaf:mbox <> ;\n" "" dsp "${dsp}")
file (WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

file (READ "${BUNDLE}/ui.ttl" ui)
string (REPLACE "\t\tui:noUserResize ,\n" "" ui "${ui}")
string (REPLACE "\t\tui:resize ,\n\t\topts:interface ,\n" "\t\tui:resize ,\n" ui "${ui}")
file (WRITE "${BUNDLE}/ui.ttl" "${ui}")

file (READ "${BUNDLE}/manifest.ttl" manifest)
while (1)
    string (REGEX MATCH "\n<[^>\n]*:preset[0-9]+>" preset "${manifest}")
    if (NOT preset)
        break ()
    endif ()
    string (FIND "${manifest}" "${preset}" start)
    string (SUBSTRING "${manifest}" ${start} -1 rest)
    string (FIND "${rest}" "] .\n" length)
    math (EXPR length "${length} + 3")
    string (SUBSTRING "${rest}" 0 ${length} block)
    string (REPLACE "${block}" "" manifest "${manifest}")
endwhile ()
file (WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
