#!/usr/bin/env bash
# Checks a clean clone of this repository in a fresh, minimal Debian root: debootstrap
# from the build machine's own Debian mirror into a folder, then, chrooted there, the
# set-up, the normal build (warnings as errors), every test and the package checks.
#   scripts/debian_root.sh [RELEASE]          (default: trixie; bookworm works as well)
# Needs root (installs debootstrap and git when missing). The root lives in a temporary folder under
# ROOTS_DIR (default /var/tmp) and is removed on exit, whatever happens; downloaded
# packages are kept in /var/cache/pelmora-roots/RELEASE for the next run.
# The clone is of the committed HEAD, not of the work tree.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
release=${1:-trixie}
[ "$(id -u)" -eq 0 ] || { echo "debian_root.sh: needs root (debootstrap, chroot)" >&2; exit 2; }
bash "$repo/scripts/setup.sh" --root

# The build machine's own mirror: the first URI of its apt sources that serves Debian.
mirror=$(grep -hoE '^URIs: *[^ ]+/debian/?$|^deb +[^ ]+/debian/? ' \
           /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
         sed -E 's/^URIs: *//; s/^deb +//; s/ +$//' || true)
mirror=${mirror%%$'\n'*}
[ -n "$mirror" ] || { echo "debian_root.sh: no Debian mirror in the apt sources" >&2; exit 2; }
security=${mirror%/debian*}/debian-security

cache=/var/cache/pelmora-roots/$release
mkdir -p "$cache/debootstrap" "$cache/apt"
work=$(mktemp -d "${ROOTS_DIR:-/var/tmp}/pelmora-$release.XXXXXX")
root=$work/root
mounts=()
cleanup() {
  set +e
  # Whatever still runs inside the root (a display server, a bus) holds its mounts.
  for proc in /proc/[0-9]*; do
    if [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ]; then
      kill -9 "${proc#/proc/}" 2>/dev/null
    fi
  done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -R "${mounts[i]}" 2>/dev/null || umount -R -l "${mounts[i]}"
  done
  # Never remove through a mount that is still there.
  if findmnt -rn -o TARGET | grep -q "^$work"; then
    echo "debian_root.sh: mounts left under $work; not removed" >&2
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM
step() { echo "== $release root: $1 ($(date -u +%T))"; }

step "debootstrap --variant=minbase from $mirror"
start=$SECONDS
if ! debootstrap --variant=minbase --cache-dir="$cache/debootstrap" "$release" "$root" \
    "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -20 "$work/debootstrap.log"
  exit 1
fi
# The root's "/" must be reachable by "nobody", for the tests that run as that user.
chmod 755 "$root"
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
# A root for one run needs no sync after every unpacked file.
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/pelmora-unsafe-io"
echo "   $((SECONDS - start)) s"

mount_in() {  # mount_in TARGET MOUNT-ARGUMENTS...
  local target=$root$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounts+=("$target")
}
mount_in /proc -t proc proc
mount_in /sys --rbind /sys
mount --make-rslave "$root/sys"
mount_in /dev --rbind /dev
mount --make-rslave "$root/dev"
mount_in /var/cache/apt/archives --bind "$cache/apt"

step "clean clone of $(git -C "$repo" rev-parse --short HEAD)"
git clone -q --no-hardlinks "$repo" "$root/src"

step "set-up, normal build, tests and package checks inside"
start=$SECONDS
# In the background, so that a signal to this script ends the run at once.
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  LANG=C.UTF-8 TERM=dumb CI="${CI:-}" /bin/bash -c '
    set -euo pipefail
    cd /src
    timed() { local start=$SECONDS; "$@"; echo "-- $((SECONDS - start)) s: $*"; }
    timed apt-get update -qq
    timed bash scripts/setup.sh
    timed bash scripts/build.sh --preset default build -DPELMORA_WERROR=ON
    timed ctest --test-dir build -j "$(nproc)" --output-on-failure
    start=$SECONDS
    deb=$(bash scripts/package.sh | tail -1)
    bash scripts/check_package.sh "$deb"
    echo "-- $((SECONDS - start)) s: package build and checks"
    . /etc/os-release
    echo "$PRETTY_NAME: g++ $(g++ -dumpfullversion), Qt $(qtpaths6 --qt-version 2>/dev/null ||
      dpkg-query -W -f="\${Version}" libqt6core6*)"
  ' &
wait $!
echo "== $release root: passed in $((SECONDS - start)) s after debootstrap"
