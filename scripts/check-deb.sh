#!/usr/bin/env bash
# Builds the Debian package and proves it in a clean Debian 12 root:
#   apt-get install ./kvr4par_*.deb pulls in what it needs; kvr4 --version runs; the manual
#   pages, completion, MIME type and desktop entry are in place; KVR4par shows its window under
#   Xvfb; kvr4sim and kvr4 write a set and read it back; apt-get remove and purge leave no file
#   of the package behind.
# Needs root (debootstrap, chroot, mounts) and the Debian mirror; without them it says why and
# exits 0 as skipped. A failure of the package exits 1.
#
# The clean root is made once and kept as a tar file, and the downloaded packages are kept too,
# under $KVR4_DEBROOT_CACHE (default /var/cache/kvr4par-debroot), so that a rerun takes about a
# minute beyond the build.
#   scripts/check-deb.sh [--keep-root]
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
started=$SECONDS

cache=${KVR4_DEBROOT_CACHE:-/var/cache/kvr4par-debroot}
mirror=${KVR4_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=bookworm
build=build-deb
keep_root=0
[ "${1:-}" = "--keep-root" ] && keep_root=1

say() { echo "check-deb: $*"; }
skip() {
    say "skipped: $*"
    exit 0
}
fail() {
    say "FAILED: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || skip "needs root for debootstrap, chroot and mounts (run: sudo scripts/check-deb.sh)"
for tool in debootstrap dpkg-shlibdeps cpack; do
    command -v "$tool" >/dev/null || skip "$tool is missing (scripts/setup.sh installs it)"
done

# --- 1. The package ---------------------------------------------------------------------------
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
    -DKVR4_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target kvr4par_dist
rm -f "$build"/kvr4par_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || {
    cat "$build/cpack.log" >&2
    fail "cpack could not build the package"
}
deb=$(ls "$build"/kvr4par_*.deb)
say "package $deb"
depends=$(dpkg-deb -f "$deb" Depends)
say "Depends: $depends"
[[ $depends == *libqt6widgets6* ]] || fail "the package does not depend on libqt6widgets6"
[[ $depends == *qt6-qpa-plugins* ]] || fail "the package does not depend on qt6-qpa-plugins"
if grep -qE -- '-dev\b|build-essential|cmake|ninja|gtest|gmock' <<<"$depends"; then
    fail "the package depends on build packages: $depends"
fi
for f in ./usr/bin/KVR4par ./usr/bin/kvr4 ./usr/bin/kvr4sim ./usr/share/doc/kvr4par/copyright \
    ./usr/share/doc/kvr4par/changelog.Debian.gz ./usr/share/man/man1/kvr4.1.gz \
    ./usr/share/man/man1/kvr4sim.1.gz ./usr/share/kvr4par/KVR4par_E.LTF \
    ./usr/share/kvr4par/KVR4par_D.html ./usr/share/kvr4par/KVR4par_E.html \
    ./usr/share/applications/kvr4par.desktop ./usr/share/mime/packages/kvr4par.xml \
    ./usr/share/bash-completion/completions/kvr4 ./usr/share/icons/hicolor/48x48/apps/kvr4par.png; do
    dpkg-deb -c "$deb" | awk '{print $6}' | grep -qx -- "$f" || fail "the package lacks $f"
done

# --- 2. A clean Debian 12 root ------------------------------------------------------------------
mkdir -p "$cache/archives/partial"
base="$cache/$suite-base.tar"
if [ ! -f "$base" ]; then
    say "making the clean root (debootstrap $suite, once)"
    tmp_root="$cache/making-root"
    rm -rf --one-file-system "$tmp_root"
    if ! debootstrap --variant=minbase --include=xvfb,xauth,x11-utils,bash-completion \
        --cache-dir="$cache/archives" "$suite" "$tmp_root" "$mirror" >"$cache/debootstrap.log" 2>&1; then
        tail -5 "$cache/debootstrap.log" >&2
        rm -rf --one-file-system "$tmp_root"
        skip "debootstrap could not make a $suite root from $mirror (see $cache/debootstrap.log)"
    fi
    chroot "$tmp_root" apt-get clean
    tar -C "$tmp_root" -cf "$base.part" . && mv "$base.part" "$base"
    rm -rf --one-file-system "$tmp_root"
fi

root=$(mktemp -d /var/tmp/kvr4par-root.XXXXXX)
mounts=()
cleanup() {
    local m
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true
    done
    if [ "$keep_root" -eq 1 ]; then
        say "root kept in $root"
    elif ! findmnt -rn -o TARGET | grep -q "^$root"; then
        rm -rf --one-file-system "$root"
    else
        say "left $root in place: something is still mounted below it" >&2
    fi
}
trap cleanup EXIT
mount_in() { # mount_in TARGET mount-arguments...
    local target=$root$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounts+=("$target")
}
tar -C "$root" -xf "$base"
mount_in /proc -t proc proc
# A private pseudo-terminal instance and no host devices: no serial device of this machine is
# visible inside, so nothing can open one.
mount_in /dev/pts -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts
rm -f "$root/dev/ptmx" && ln -s pts/ptmx "$root/dev/ptmx"
mount_in /var/cache/apt/archives --bind "$cache/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$root/tmp/"
cp packaging/deb-check/in-root.sh "$root/tmp/in-root.sh"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"; }

if ! in_root apt-get update -qq >"$root/tmp/update.log" 2>&1; then
    cat "$root/tmp/update.log" >&2
    skip "apt-get update in the clean root cannot reach $mirror"
fi

# --- 3. Install, use, remove (packaging/deb-check/in-root.sh) -----------------------------------
if in_root bash /tmp/in-root.sh "/tmp/$(basename "$deb")"; then
    say "passed in $((SECONDS - started)) s"
else
    fail "the package did not pass in the clean root (after $((SECONDS - started)) s)"
fi
