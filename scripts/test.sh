#!/usr/bin/env bash
# Runs every test: formatting, the normal build (warnings as errors), then the
# AddressSanitizer+UndefinedBehaviorSanitizer and the ThreadSanitizer builds, then the Debian
# package (scripts/check-deb.sh).
# Installs what is missing and builds first (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# The test presets (CMakePresets.json) carry each tree's sanitizer options; the ASan tree also
# runs every fuzz harness over its seed corpus, the TSan tree runs the core tests.
scripts/setup.sh --preset default
cmake --build build --target format-check
ctest --preset default -j"$jobs"

scripts/setup.sh --preset asan
ctest --preset asan -j"$jobs"

scripts/setup.sh --preset tsan
ctest --preset tsan -j"$jobs"

# The Debian package in a clean Debian 12 root (skipped, with the reason, when not root or
# when the Debian mirror cannot be reached).
scripts/check-deb.sh
echo "all tests passed"
