#!/usr/bin/env bash
# Installs the Debian packages Pelmora needs to build, test and run, on Debian 12
# (bookworm) or 13 (trixie): each release's own compilers and Qt (Qt 6.4 on 12, 6.8 on
# 13), and for the fuzz build the release's clang (the "clang" package) with its
# sanitizer and libFuzzer runtime, libclang-rt-N-dev for that clang's version N.
#   scripts/setup.sh [--cross] [--root]
# --cross adds the cross compilers for aarch64 and s390x and qemu-user (scripts/cross.sh),
# --root what scripts/debian_root.sh needs.
# Does nothing when they are all present; uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-qpa-plugins libgl-dev
  xvfb xauth x11-utils xdotool xclip imagemagick
  dbus dbus-bin at-spi2-core python3-pyatspi weston qt6-wayland
  orca speech-dispatcher procps
  fonts-liberation fonts-dejavu-core
  time strace
  dpkg-dev lintian desktop-file-utils appstream
  python3-distributed
)
for option in "$@"; do
  case "$option" in
    --cross) packages+=(g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user-static) ;;
    --root) packages+=(debootstrap git) ;;
    *) echo "usage: $0 [--cross] [--root]" >&2; exit 2 ;;
  esac
done

. /etc/os-release
case "${ID:-}:${VERSION_ID:-}" in
  debian:12 | debian:13) ;;
  *) echo "setup.sh: made for Debian 12 and 13, not ${PRETTY_NAME:-this system}; trying" >&2 ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
updated=
apt_update() {
  [ -n "$updated" ] || "${sudo_cmd[@]}" apt-get update -qq || true
  updated=yes
}

# What this release offers is read from apt's lists, fetched first when there are none.
apt-cache show fonts-liberation >/dev/null 2>&1 || apt_update
# The release's clang version: from the installed clang, else from what "clang" pulls in.
version=$(readlink -f /usr/bin/clang 2>/dev/null || true)
version=$(sed -n 's|^/usr/lib/llvm-\([0-9]*\)/.*|\1|p' <<<"$version")
[ -n "$version" ] ||
  version=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9]*\)$/\1/p')
version=${version%%$'\n'*}
[ -n "$version" ] || { echo "setup.sh: this release offers no clang package" >&2; exit 1; }
packages+=("libclang-rt-$version-dev")
# Debian 13 moved the narrow face the windows use out of fonts-liberation.
if apt-cache show fonts-liberation-sans-narrow >/dev/null 2>&1; then
  packages+=(fonts-liberation-sans-narrow)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages (${PRETTY_NAME:-Debian}): ${missing[*]}"
apt_update
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
