#!/usr/bin/env bash
# The bundle's metadata check answers for our bundle alone:
#   foreign  other plug-ins' bundles on the LV2 path, with faults the validator reports and files that
#            do not parse, leave the check of ours passing;
#   broken   a copy of ours with one real fault at a time fails the check.
# Usage: lv2_metadata_test.sh foreign|broken <Quib.lv2 directory> <ValidateLV2.cmake>
set -euo pipefail

mode=$1
bundle=$(cd "$2" && pwd)
validator=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

default_path="$HOME/.lv2:/usr/lib/x86_64-linux-gnu/lv2:/usr/lib/lv2:/usr/local/lib/lv2"

validate() { # <bundle> [LV2_PATH]
    LV2_PATH=${2:-$default_path} cmake -D BUNDLE="$1" -P "$validator" >"$work/validate.log" 2>&1
}

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/validate.log" ] && tail -n 20 "$work/validate.log" >&2
    exit 1
}

case "$mode" in
foreign)
    # A plug-in bundle shaped like ours, as careless metadata writes it: undeclared class and port
    # property, a port index that is no number, a port without a name.
    mkdir -p "$work/path/careless.lv2" "$work/path/unreadable.lv2"
    cat >"$work/path/careless.lv2/manifest.ttl" <<'EOF'
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<urn:example:careless> a lv2:Plugin ; lv2:binary <careless.so> ; rdfs:seeAlso <dsp.ttl> , <ui.ttl> .
EOF
    cat >"$work/path/careless.lv2/dsp.ttl" <<'EOF'
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
<urn:example:careless> a lv2:Plugin , lv2:CompresorPlugin ;
    lv2:port [ a lv2:InputPort , lv2:ControlPort ; lv2:index "first" ; lv2:symbol "gain" ;
               lv2:portProperty lv2:notAProperty ] .
EOF
    printf '@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n' >"$work/path/careless.lv2/ui.ttl"
    # A bundle whose files are not Turtle at all.
    printf '@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n<urn:example:unreadable> a lv2:Plugin ;\n' \
        >"$work/path/unreadable.lv2/manifest.ttl"
    printf '<urn:example:unreadable lv2:port [ .\n' >"$work/path/unreadable.lv2/plugin.ttl"

    # The fixture must be what it claims: its faults are reported when it is validated as ours would be.
    if validate "$work/path/careless.lv2" 2>/dev/null; then
        fail "the careless fixture validates; it no longer shows anything"
    fi
    grep -q "Found [1-9][0-9]* errors" "$work/validate.log" || fail "the careless fixture reports no errors"

    validate "$bundle" "$work/path:$default_path" ||
        fail "other plug-ins' faulty bundles on the LV2 path failed the check of ours"
    ;;
broken)
    # One fault per case: <name> <sed expression applied to dsp.ttl>.
    cases=(
        "class name misspelt|s/lv2:CompressorPlugin/lv2:CompresorPlugin/"
        "not a doap:Project, which the maintainer needs|s/ , doap:Project ;/ ;/"
        "port index not a number|s/lv2:index 0 ;/lv2:index \"first\" ;/"
        "Turtle syntax error|\$a <unclosed"
    )
    validate "$bundle" || fail "the built bundle does not validate"
    for entry in "${cases[@]}"; do
        name=${entry%%|*}
        edit=${entry#*|}
        rm -rf "$work/Quib.lv2"
        cp -r "$bundle" "$work/Quib.lv2"
        sed -i -e "$edit" "$work/Quib.lv2/dsp.ttl"
        if cmp -s "$bundle/dsp.ttl" "$work/Quib.lv2/dsp.ttl"; then
            fail "$name: the edit did not change dsp.ttl"
        fi
        if validate "$work/Quib.lv2"; then
            fail "$name: the broken bundle passed the check"
        fi
        echo "caught: $name"
    done
    ;;
*)
    echo "usage: $0 foreign|broken <Quib.lv2 directory> <ValidateLV2.cmake>" >&2
    exit 2
    ;;
esac
echo "LV2 metadata check: $mode passed"
