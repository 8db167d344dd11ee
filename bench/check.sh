#!/usr/bin/env bash
# Times qvdmenu --check on a collection: 1,000 generated disks of 360K each
# (a README and a manual of about 180 KB, CR LF lines, some of them over 80
# characters so the manual goes condensed), checked in one run, best of
# BENCH_RUNS (default 5). Prints the time per disk.
#
#   bash bench/check.sh [BUILD_DIR]
#
# Runs alone: it builds only the program and needs nothing beyond the build's
# packages. The disks are made under $TMPDIR (about 360 MB) and removed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
disks="${BENCH_DISKS:-1000}"
runs="${BENCH_RUNS:-5}"

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target qvdmenu >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One README and one manual of 180 KB, made once; every disk gets its own
# copies and its own DISKID.QVD.
awk 'BEGIN { srand(17); for (n = 1; n <= 2400; n++) {
       len = (n % 7 == 0) ? 110 : 70; line = sprintf("%05d ", n)
       while (length(line) < len) line = line sprintf("%c", 97 + int(rand() * 26))
       printf "%s\r\n", line } }' >"$work/text"
for ((i = 1; i <= disks; i++)); do
  d="$work/disks/disk$i"
  mkdir -p "$d"
  printf 'Disk %d\r\nGenerated for the checker\r\nShareware\r\nREADME.TXT\r\nGO\r\nMANUAL.DOC\r\n' "$i" >"$d/DISKID.QVD"
  cp "$work/text" "$d/README.TXT"
  cp "$work/text" "$d/MANUAL.DOC"
done
size=$(du -sk "$work/disks/disk1" | cut -f1)

best=""
for ((r = 1; r <= runs; r++)); do
  start=$(date +%s%N)
  status=0
  "$build/qvdmenu" --check --format json "$work"/disks/disk* >"$work/out" || status=$?
  end=$(date +%s%N)
  [ "$status" -le 1 ] || { echo "qvdmenu --check ended with $status" >&2; exit 1; }
  ns=$((end - start))
  if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
done
[ "$(wc -l <"$work/out")" -eq "$disks" ] || { echo "expected $disks reports" >&2; exit 1; }

awk -v ns="$best" -v n="$disks" -v kb="$size" 'BEGIN {
  printf "| check, %d disks of %d KB | %.2f s | %.2f ms a disk |\n", n, kb, ns / 1e9, ns / 1e6 / n }'
