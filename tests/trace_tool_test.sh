#!/usr/bin/env bash
# quib_trace run as a developer runs it, one case of the table below per call:
#   refused input ends with one line on stderr, a non-zero exit and nothing on stdout, never with a
#   signal or a read that does not end;
#   accepted input gives a CSV line of finite numbers per sample.
# Usage: trace_tool_test.sh <quib_trace> <case>
set -uo pipefail

tool=$1
name=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL [$name]: $*" >&2
    failures=$((failures + 1))
}

expect_refused() { # <arguments...>
    timeout 30 "$tool" "$@" >"$work/out" 2>"$work/err"
    local rc=$?
    if [ "$rc" -eq 124 ]; then
        fail "$* did not end within 30 s"
    elif [ "$rc" -ge 128 ]; then
        fail "$* died of signal $((rc - 128))"
    elif [ "$rc" -eq 0 ]; then
        fail "$* was accepted"
    elif [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -q '^quib_trace: ' "$work/err"; then
        fail "$* did not answer with one line: $(head -c 400 "$work/err")"
    elif [ -s "$work/out" ]; then
        fail "$* wrote to stdout"
    fi
}

expect_csv() { # <samples> <arguments...>
    local samples=$1
    shift
    timeout 60 "$tool" "$@" >"$work/out" 2>"$work/err"
    local rc=$?
    if [ "$rc" -ne 0 ]; then
        fail "$* ended with $rc: $(head -c 400 "$work/err")"
    elif [ "$(wc -l <"$work/out")" -ne $((samples + 1)) ]; then
        fail "$* wrote $(wc -l <"$work/out") lines, not a header and $samples samples"
    elif grep -qiE 'nan|inf' "$work/out"; then
        fail "$* wrote non-finite numbers: $(grep -m 3 -iE 'nan|inf' "$work/out")"
    fi
}

le16() { printf '%b' "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }

# 16-bit stereo PCM at <rate> Hz: <frames> frames of loud, rough samples (repeated text).
write_wav() { # <file> <rate> <frames>
    local bytes=$(($3 * 4))
    {
        printf 'RIFF'; le32 $((36 + bytes)); printf 'WAVEfmt '
        le32 16; le16 1; le16 2; le32 "$2"; le32 $(($2 * 4)); le16 4; le16 16
        printf 'data'; le32 "$bytes"
        yes 'quib' | head -c "$bytes"
    } >"$1"
}

case "$name" in
folder) expect_refused --wav "$work" ;;
endless_device) expect_refused --wav /dev/zero ;;
empty_device) expect_refused --wav /dev/null ;;
pipe)
    mkfifo "$work/pipe" # nobody writes: opening it to read would wait for ever
    expect_refused --wav "$work/pipe"
    ;;
huge_file)
    truncate -s 4G "$work/huge.wav" # sparse: takes no room
    expect_refused --wav "$work/huge.wav"
    ;;
unreadable) expect_refused --wav /proc/self/mem ;; # a regular file whose first read fails
missing) expect_refused --wav "$work/none.wav" ;;
not_wav)
    echo "sample,left" >"$work/text.wav"
    expect_refused --wav "$work/text.wav"
    ;;
wav_rate)
    write_wav "$work/fast.wav" 4000000000 16
    expect_refused --wav "$work/fast.wav"
    ;;
seconds)
    for seconds in 1e9 1e400 inf nan -1 0 two; do
        expect_refused --signal silence --seconds "$seconds"
    done
    ;;
rate)
    for rate in 0 0.5 -48000 1536001 1e12 inf nan fast; do
        expect_refused --signal bass --rate "$rate"
    done
    ;;
lowest_rates)
    expect_csv 2 --signal bass --rate 1
    expect_csv 4 --signal bass --rate 2
    expect_csv 20 --signal bass --rate 1 --weight 100 --seconds 20
    expect_csv 40 --signal bass --rate 2 --weight 100 --seconds 20
    ;;
highest_rate) expect_csv 15360 --signal bass --rate 1536000 --seconds 0.01 ;;
wav)
    write_wav "$work/ramp.wav" 48000 4800
    expect_csv 4800 --wav "$work/ramp.wav" --weight 70
    ;;
*)
    fail "no such case"
    ;;
esac

exit $((failures > 0))
