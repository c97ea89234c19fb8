#!/usr/bin/env bash
# The program's main job. Installs what is missing and builds first (scripts/setup.sh),
# then opens KVR4-Parameter.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --preset default
exec build/bin/KVR4par "$@"
