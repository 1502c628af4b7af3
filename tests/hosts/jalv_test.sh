#!/usr/bin/env bash
# Runs Quib.lv2 in a real LV2 host, jalv, against a private JACK server with the dummy backend:
#   1. jalv's own control UI changes `weight` while a metronome tone plays into the plug-in; the test
#      reads the latency the plug-in reports on its JACK ports and saves the state with jalv's
#      "Save" (File menu, Ctrl+S);
#   2. a second jalv loads that state with the plug-in's own editor shown and saves it again.
# Both state files must hold valid state blocks; the second must carry the weight, the noise seed and
# the learned values of the first, which only the plug-in's state interface can hand back.
# Usage: jalv_test.sh <Quib.lv2 directory> <state checker> ; needs jackd, jalv, xdotool and an X server.
set -euo pipefail

bundle=$(cd "$1" && pwd)
checker=$2
uri="https://brindlewick.example/lv2/quib"
wanted_weight="72.5"
# The engine's 6 ms look-ahead at the server's rate.
rate=48000
wanted_latency=288

# An instrumented plug-in needs its sanitizer run-time preloaded into the uninstrumented host, and
# jalv's GTK front end then hangs at start-up (glibc's gettext lock). Such a build skips this test;
# the lilv host test and the editor's LV2 UI test load the instrumented plug-in instead.
if ldd "$bundle/libQuib.so" | grep -Eq 'lib(asan|ubsan|tsan)\.so'; then
    echo "SKIP: the plug-in is built with a sanitizer run-time, which jalv.gtk3 cannot host"
    exit 77
fi

work=$(mktemp -d)
server="quib-jalv-$$"
export JACK_DEFAULT_SERVER=$server JACK_NO_AUDIO_RESERVATION=1
export LV2_PATH=$(dirname "$bundle")
started=()

# Stops what this test started, newest first, always: on success, failure and interruption.
cleanup() {
    local status=$?
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        local pid=${started[i]}
        kill -TERM "$pid" 2>/dev/null || continue
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ "$status" -ne 0 ]; then
        for log in "$work"/*.log; do
            [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 40 "$log"; }
        done
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Polls a command until it succeeds, for at most $1 seconds.
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

has_port() { jack_lsp -s "$server" "$1" | grep -q .; }

if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=":$((600 + $$ % 300))"
    Xvfb "$DISPLAY" -noreset -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    started+=($!)
    wait_for 10 xdpyinfo || fail "no X server"
fi


jackd --no-realtime -n "$server" -d dummy -r "$rate" -p 256 >"$work/jackd.log" 2>&1 &
started+=($!)
jack_wait -s "$server" -w -t 10 >/dev/null || fail "the JACK server did not start"

# Starts jalv.gtk3 in the work folder (its save dialog opens there) and waits for its window.
start_jalv() {
    local name=$1
    shift
    (cd "$work" && exec jalv.gtk3 --jack-name "$name" "$@" "$uri") >"$work/$name.log" 2>&1 &
    started+=($!)
    jalv_pid=$!
    wait_for 60 has_port "$name:audio_out_1" || fail "$name: no JACK ports"
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quib$' | head -n 1)
    [ -n "$window" ] || fail "$name: no window"
}

# Saves through jalv's File > Save (Ctrl+S): a folder dialog, a name typed, Return until it is gone
# (the first Return may only close the name completion).
save_state() {
    local folder=$1
    xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+s
    local dialog
    dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Save State$' | head -n 1)
    [ -n "$dialog" ] || fail "no save dialog"
    xdotool windowfocus --sync "$dialog" type --delay 20 "$folder"
    for _ in $(seq 5); do
        xdotool windowfocus --sync "$dialog" key Return 2>/dev/null || true
        wait_for 2 test -s "$work/$folder/state.ttl" && break
    done
    test -s "$work/$folder/state.ttl" || fail "jalv saved no state into $folder"
}

stop_jalv() {
    kill -TERM "$jalv_pid"
    for _ in $(seq 100); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$jalv_pid" 2>/dev/null; then
        fail "jalv did not quit"
    fi
    wait "$jalv_pid" || fail "jalv ended with status $? (see its log)"
}

value_of() { grep "^$1=" | cut -d= -f2-; }

# --- Session 1: jalv's generic controls, a tone, a control change, a save.
start_jalv quibA --generic-ui
jack_metro -n tone -f 55 -A 0.5 -D 200 -b 240 >"$work/tone.log" 2>&1 &
started+=($!)
wait_for 10 has_port tone: || fail "no tone"
tone_port=$(jack_lsp -s "$server" tone: | head -n 1)
jack_connect -s "$server" "$tone_port" quibA:audio_in_1
jack_connect -s "$server" "$tone_port" quibA:audio_in_2

# The spin field of the only control has the focus: replace its text.
xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+a type --delay 20 "$wanted_weight"
xdotool key Return
sleep 3

latency=$(jack_lsp -s "$server" -l quibA:audio_out_1 | sed -n 's/.*playback latency = \[ \([0-9]*\) .*/\1/p')
[ "$latency" = "$wanted_latency" ] || fail "latency reported to JACK: '$latency', wanted $wanted_latency"

save_state saved-a
stop_jalv
"$checker" "$work/saved-a/state.ttl" "$uri" >"$work/a.txt" || fail "first state file"
cat "$work/a.txt"
[ "$(value_of weight <"$work/a.txt")" = "$wanted_weight" ] || fail "the control change did not reach the state"
seed=$(value_of noiseSeed <"$work/a.txt")
[[ "$seed" =~ ^[0-9]+$ ]] || fail "no noise seed in the state"
seconds=$(value_of partSeconds <"$work/a.txt")
[ -n "$seconds" ] || fail "the plug-in learned nothing from the tone (no partSeconds)"

# --- Session 2: the plug-in's own editor, the state loaded back, saved again.
start_jalv quibB --load "$work/saved-a"
sleep 2
save_state saved-b
stop_jalv
"$checker" "$work/saved-b/state.ttl" "$uri" >"$work/b.txt" || fail "second state file"
cat "$work/b.txt"
for key in weight noiseSeed partLevelDb partSeconds partMatchDb; do
    [ "$(value_of $key <"$work/a.txt")" = "$(value_of $key <"$work/b.txt")" ] ||
        fail "$key did not survive the load: $(value_of $key <"$work/a.txt") -> $(value_of $key <"$work/b.txt")"
done
echo "PASS: latency $latency, weight $wanted_weight, seed $seed, learned ${seconds} s, state loaded back"
