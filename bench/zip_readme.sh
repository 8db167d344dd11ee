#!/usr/bin/env bash
# Measures the ZIP README row alone: qvdmenu on the 100 MB README inside a
# ZIP (option 1, then End) beside the same README in a folder and beside
# bsdtar -xOf DISK.ZIP README.TXT | wc -l, and prints the rows.
#
#   bash bench/zip_readme.sh [BUILD_DIR]
#
# BENCH_RUNS (default 5) runs of each side. Exit status 3 when the goal (at
# most 1.5 x bsdtar | wc -l's time) is missed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

BUILD_DIR="$build" bash "$root/scripts/build.sh"
cmake -S "$root/bench" -B "$build/bench" -G Ninja >/dev/null
cmake --build "$build/bench" --target qvdbench-zip
exec "$build/bench/qvdbench-zip" --qvdmenu "$build/qvdmenu" --runs "${BENCH_RUNS:-5}"
