#!/bin/bash
# Pictures of the desktop program as a user meets it: the real KVR4par on an X display with
# openbox as window manager, driven by keys, each window captured with its frame.
#   tests/shell/desktop-shots.sh BUILD_BIN OUTDIR [DISPLAY_NUMBER]
# Extra environment for the program (QT_SCALE_FACTOR=1.5, QT_FONT_DPI=140) passes through;
# SHOT_SUFFIX is appended to the picture names.
set -u
bin=$(cd "$1" && pwd)
out=$2
display=${3:-95}
suffix=${SHOT_SUFFIX:-}
mkdir -p "$out"
export DISPLAY=:$display
work=$(mktemp -d /tmp/kvr4-desktop-shots-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

if ! xdpyinfo >/dev/null 2>&1; then
    Xvfb ":$display" -screen 0 1280x900x24 >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >/dev/null 2>&1 &
    pids+=($!)
    sleep 1
fi

# Waits until the active window's title contains $1 (at most 20 s).
wait_title() {
    for _ in $(seq 200); do
        if xdotool getactivewindow getwindowname 2>/dev/null | grep -q -- "$1"; then
            return 0
        fi
        sleep 0.1
    done
    echo "no window '$1' (active: $(xdotool getactivewindow getwindowname 2>/dev/null))" >&2
    return 1
}
shot() { # name
    sleep 0.6
    local id
    id=$(xdotool getactivewindow)
    import -window "$id" -frame "$out/$1$suffix.png"
    echo "$out/$1$suffix.png: $(xdotool getwindowname "$id")"
}
shot_root() { # name (menus are windows of their own)
    sleep 0.6
    import -window root -trim +repage "$out/$1$suffix.png"
    echo "$out/$1$suffix.png: whole screen"
}

start_sim() { # kvr4sim arguments; sets device
    exec {sim}< <(exec "$bin/kvr4sim" --pty --mode ts "$@")
    pids+=($!)
    read -r -t 10 -u "$sim" device
}

run_program() { # language, COM1 device
    local app="$work/app-$1"
    rm -rf "$app"
    mkdir -p "$app" "$work/data"
    cp "$bin/KVR4par" "$bin"/*.LTF "$bin"/*.LTC "$app/"
    cat >"$app/KVR4par.INI" <<INI
[Application]
Language=$1
Communication=Com1:19200,8,n,1
Adapter=2
Startup=TRUE
[Ports]
COM1=$2
COM2=$work/no-device
COM3=$work/no-device
COM4=$work/no-device
INI
    XDG_DATA_HOME="$work/data" "$app/KVR4par" &
    program=$!
    pids+=($program)
    wait_title KVR4-Parameter
}
end_program() {
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null
}

for language in D E; do
    s=$( [ $language = D ] && echo de || echo en )

    # An adapter that answers: the empty window, its Adapter menu, a new set written.
    start_sim
    run_program $language "$device"
    shot main-empty-$s
    xdotool key alt+a
    shot_root menu-adapter-$s
    xdotool key Escape Escape
    xdotool key "alt+$( [ $language = D ] && echo p || echo l )"
    shot_root menu-language-$s
    xdotool key Escape Escape
    xdotool key ctrl+n
    sleep 1
    shot main-new-$s
    # Alt+A, Enter rests on the disabled Read: nothing happens. Down, Enter writes.
    xdotool key alt+a Return
    sleep 1
    xdotool key Escape Escape
    xdotool key alt+a Down Return
    sleep 4
    shot message-written-$s
    xdotool key Return
    sleep 0.5
    shot main-written-$s
    end_program

    # A silent adapter: the progress window, then the error message.
    start_sim --fault silence
    run_program $language "$device"
    xdotool key ctrl+n
    sleep 1
    # The password prompt: a password typed on the access protection page asks again.
    xdotool key ctrl+Tab ctrl+Tab ctrl+Tab
    sleep 0.5
    for _ in 1 2 3 4 5 6; do
        xdotool key Tab
        focus=$(xdotool getactivewindow getwindowname)
        [ "$focus" != "${focus#KVR4}" ] || break
    done
    shot_root editor-protection-$s
    xdotool key ctrl+Tab
    sleep 0.5
    xdotool key alt+a Down Return
    sleep 1.5
    shot progress-$s
    sleep 12
    shot message-error-$s
    xdotool key Return
    end_program

    # No port that can be opened.
    run_program $language "$work/no-device"
    shot main-noports-$s
    end_program
done
