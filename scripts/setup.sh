#!/usr/bin/env bash
# Installs the Debian packages the project needs (when missing), then configures and
# builds one build tree.
#   scripts/setup.sh [--preset NAME]
#     default  build/       the programs, tests and benchmarks
#     asan     build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer
#     tsan     build-tsan/  ThreadSanitizer, core only
#     fuzz     build-fuzz/  libFuzzer harnesses (clang)
#     deb      build-deb/   what the Debian package holds: /usr prefix, Debian's hardening
#                           flags, no tests; only the packages needed to build it are installed
set -euo pipefail
cd "$(dirname "$0")/.."

preset=default
if [ "${1:-}" = "--preset" ]; then preset=${2:?preset name}; fi

# What building the programs and the package needs (file: dpkg-shlibdeps asks it what a file
# is; librsvg2-bin: rsvg-convert renders the PNG icons).
BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-svg-dev libgl-dev librsvg2-bin dpkg-dev file)
# What the tests, the sanitizer and fuzzer trees and the package check need beside it.
TEST_PACKAGES=(clang libclang-rt-14-dev clang-format libgtest-dev libgmock-dev libbenchmark-dev
               debootstrap mandoc desktop-file-utils appstream)
PACKAGES=("${BUILD_PACKAGES[@]}")
[ "$preset" = deb ] || PACKAGES+=("${TEST_PACKAGES[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if ((${#missing[@]})); then
    echo "Installing Debian packages: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        SUDO=()
    elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        SUDO=(sudo -n)
    else
        echo "error: these Debian packages are missing: ${missing[*]}" >&2
        echo "       run this script as root, or install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${SUDO[@]}" apt-get update -qq
    "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The presets (CMakePresets.json) carry each tree's options; ccache is used when present
# (cmake/Kvr4Options.cmake). Only Debian's hardening flags are asked of the machine here.
args=()
case "$preset" in
    default | asan | tsan | fuzz) ;;
    deb)
        # Debian's hardening, as its own packages are built: fortified functions, stack
        # protector, read-only relocations bound at start (relro, bindnow), position-independent.
        export DEB_BUILD_MAINT_OPTIONS=hardening=+all
        cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
        ldflags=$(dpkg-buildflags --get LDFLAGS)
        args=("-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags"
              "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags")
        ;;
    *) echo "unknown preset: $preset" >&2; exit 2 ;;
esac
cmake --preset "$preset" "${args[@]}" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
