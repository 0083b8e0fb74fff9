#!/usr/bin/env bash
# Builds the Debian package: set-up, a Release build (preset "package"), then cpack.
#   scripts/package.sh
# The package lands in dist/pelmora_<version>-1_<arch>.deb; the last line printed is its
# path.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/build.sh" --preset package >/dev/null
cd "$root/build-package"
rm -rf _CPack_Packages
cpack -G DEB --config CPackConfig.cmake >cpack.log 2>&1 || { cat cpack.log >&2; exit 1; }
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' cpack.log | tail -1)
[ -f "$deb" ] || { cat cpack.log >&2; echo "package.sh: no package built" >&2; exit 1; }
echo "${deb#"$root"/}"
