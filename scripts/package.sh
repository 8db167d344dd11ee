#!/usr/bin/env bash
# Builds the Debian package from a copy of the tree (so the tree stays
# clean) and checks it with lintian. The .deb, its -dbgsym and the
# .buildinfo/.changes end up in build-deb/ (DEB_DIR picks another folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${DEB_DIR:-$root/build-deb}"
bash "$root/scripts/setup.sh"

rm -rf "$out"
mkdir -p "$out/qvdmenu"
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude=./.cache -cf - . |
  tar -C "$out/qvdmenu" -xf -

jobs="$(nproc)"
[ "$jobs" -le 8 ] || jobs=8
(cd "$out/qvdmenu" && dpkg-checkbuilddeps && dpkg-buildpackage -us -uc -b -J"$jobs")
rm -rf "$out/qvdmenu"

# Errors and warnings fail; the informational tags are shown.
lintian --info --display-info --fail-on error,warning "$out"/qvdmenu_*.changes
ls "$out"/*.deb
