#!/usr/bin/env bash
# The program's main job. Installs what is missing and builds first (scripts/setup.sh),
# then starts the adapter simulator on a pseudo-terminal of its own and runs a round trip
# with the command line against it: a new DiruRurozev set, written to the adapter, read
# back and shown. The simulator is stopped at the end, whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --preset default
bin=build/bin

work=$(mktemp -d)
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -TERM "$sim_pid"
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The simulator prints its pseudo-terminal's path as its first line.
exec {sim_out}< <(exec "$bin/kvr4sim" --pty --mode ts --state "$work/adapter.skf")
sim_pid=$!
if ! read -r -t 10 -u "$sim_out" device; then
    echo "run.sh: the adapter simulator did not start" >&2
    exit 1
fi
echo "Adapter simulator on $device"

set_file="$work/new.skf"
back_file="$work/read-back.skf"
"$bin/kvr4" new --mode ts -o "$set_file"
"$bin/kvr4" set "$set_file" "Init=AT&FE0V1" "DialOut=ATX3DT0815" "LoginTable[1].Name=SERVICE"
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
