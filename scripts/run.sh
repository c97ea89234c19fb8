#!/usr/bin/env bash
# The program's main job. Installs what is missing and builds first (scripts/setup.sh),
# then starts the adapter simulator on a pseudo-terminal of its own and puts a DiruRurozev
# parameter set into it.
#
# With a display (DISPLAY or WAYLAND_DISPLAY set): opens the desktop program with COM1 of a
# settings file of this run's own pointed at the simulator, so that Adapter > Read shows the
# set at once. The machine's serial devices and the user's own settings are never touched.
# Without a display: a round trip with the command line (write, read back, compare).
# The simulator is stopped at the end, whatever happens.
#
# The run keeps its files (the program's copy with its settings, the simulator's set, the
# parameter files saved there) in a folder that survives it, printed at the start and the end:
# nothing a user saves during a run is deleted with it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --preset default
bin=$PWD/build/bin

work="${XDG_STATE_HOME:-$HOME/.local/state}/kvr4par-run"
mkdir -p "$work"
echo "run.sh keeps its files in $work"
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -TERM "$sim_pid"
        wait "$sim_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# A DiruRurozev set for the simulator to hold.
set_file="$work/new.skf"
"$bin/kvr4" new --mode ts -o "$set_file" --force
"$bin/kvr4" set "$set_file" "Init=AT&FE0V1" "DialOut=ATX3DT0815" "LoginTable[1].Name=SERVICE"

start_simulator() { # extra kvr4sim arguments
    # The simulator prints its pseudo-terminal's path as its first line.
    exec {sim_out}< <(exec "$bin/kvr4sim" --pty --mode ts "$@")
    sim_pid=$!
    if ! read -r -t 10 -u "$sim_out" device; then
        echo "run.sh: the adapter simulator did not start" >&2
        exit 1
    fi
    echo "Adapter simulator on $device"
}

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    cp "$set_file" "$work/adapter.skf"
    start_simulator --pace --state "$work/adapter.skf"
    # The desktop program keeps its settings beside itself: a copy in a folder of this
    # run's own, with the language files and the help, gets a settings file of its own.
    app="$work/app"
    mkdir -p "$app" "$work/data"
    cp "$bin/KVR4par" "$bin"/*.LTF "$bin"/*.LTC "$app/"
    cp "$bin"/*.html "$app/" 2>/dev/null || true
    case "${LC_ALL:-${LC_MESSAGES:-${LANG:-}}}" in de*) language=D ;; *) language=E ;; esac
    cat >"$app/KVR4par.INI" <<EOF
[Application]
Language=$language
Communication=Com1:19200,8,n,1
Adapter=2
Startup=TRUE
[Ports]
COM1=$device
COM2=$work/no-device
COM3=$work/no-device
COM4=$work/no-device
EOF
    echo "Opening KVR4-Parameter: COM1 is the simulator, the mode is DiruRurozev."
    echo "Choose Adapter > Read to read its set; edit it and Write it back. Close the window to end."
    # The file association of this copy goes to the run's own data folder, not the user's.
    XDG_DATA_HOME="$work/data" "$app/KVR4par"
    echo "The adapter simulator now holds:"
    "$bin/kvr4" show "$work/adapter.skf"
    echo "The files of this run stay in $work"
    exit 0
fi

start_simulator --state "$work/adapter.skf"
back_file="$work/read-back.skf"
rm -f "$back_file" "$work/line.log"
echo "Writing $set_file to the adapter"
"$bin/kvr4" write "$set_file" --device "$device" --log "$work/line.log"
echo "Reading the set back"
"$bin/kvr4" read --mode ts --device "$device" -o "$back_file"
"$bin/kvr4" show "$back_file"
if cmp -s <("$bin/kvr4" show "$set_file") <("$bin/kvr4" show "$back_file"); then
    echo "Round trip complete: the adapter gave back the set as written ($(wc -l <"$work/line.log") bursts on the line)."
else
    echo "run.sh: the set read back differs from the set written" >&2
    exit 1
fi
echo "The files of this run stay in $work"
echo
echo "No display was found, so the desktop program was not opened. In a graphical session,"
echo "scripts/run.sh opens it connected to the simulator (or try: xvfb-run scripts/run.sh)."
