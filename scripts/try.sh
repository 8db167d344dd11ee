#!/usr/bin/env bash
# Installs what is missing, builds, and starts the menu on the sample disk.
# What the menu prints goes to a file (printed.prn in the build folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
bash "$root/scripts/setup.sh"
BUILD_DIR="$build" bash "$root/scripts/build.sh" --target qvdmenu
echo "printer output goes to $build/printed.prn" >&2
exec "$build/qvdmenu" -C "$root/examples/sample-disk" --printer "$build/printed.prn"
