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

target=()
case "$preset" in
    default) dir=build; args=() ;;
    asan)    dir=build-asan; args=(-DKVR4_SANITIZE=address -DKVR4_BENCH=OFF) ;;
    tsan)    dir=build-tsan; args=(-DKVR4_SANITIZE=thread -DKVR4_BENCH=OFF -DKVR4_GUI=OFF) ;;
    fuzz)    dir=build-fuzz; args=(-DKVR4_SANITIZE=address -DKVR4_FUZZ=ON -DKVR4_BENCH=OFF
                                   -DKVR4_GUI=OFF -DCMAKE_CXX_COMPILER=clang++) ;;
    deb)
        dir=build-deb
        # Debian's hardening, as its own packages are built: fortified functions, stack
        # protector, read-only relocations bound at start (relro, bindnow), position-independent.
        export DEB_BUILD_MAINT_OPTIONS=hardening=+all
        cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
        ldflags=$(dpkg-buildflags --get LDFLAGS)
        args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DKVR4_BENCH=OFF
              -DKVR4_TESTS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
              "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags"
              "-DCMAKE_SHARED_LINKER_FLAGS=$ldflags")
        target=(--target kvr4par_dist)
        ;;
    *) echo "unknown preset: $preset" >&2; exit 2 ;;
esac
# ccache, when the machine has it, keeps rebuilds of several trees (and worktrees) short; paths
# below the source folder are hashed relative to it so that worktrees share the cache.
if command -v ccache >/dev/null; then
    args+=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$PWD;CCACHE_NOHASHDIR=true;ccache")
fi
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "${target[@]}"
