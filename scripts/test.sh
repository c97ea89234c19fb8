#!/usr/bin/env bash
# Runs every test: formatting, the normal build (warnings as errors), then the
# AddressSanitizer+UndefinedBehaviorSanitizer and the ThreadSanitizer builds, then the Debian
# package (scripts/check-deb.sh).
# Installs what is missing and builds first (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

scripts/setup.sh --preset default
cmake --build build --target format-check
ctest --test-dir build --output-on-failure -j"$jobs"

scripts/setup.sh --preset asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"

scripts/setup.sh --preset tsan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L core

# The Debian package in a clean Debian 12 root (skipped, with the reason, when not root or
# when the Debian mirror cannot be reached).
scripts/check-deb.sh
echo "all tests passed"
