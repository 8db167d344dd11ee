#!/usr/bin/env bash
# Times collections: qvdmenu --list of BENCH_DISKS (default 1,000) ZIP disks
# beside a shell loop of bsdtar and one Python process with zipfile reading
# DISKID.QVD from each; the same disks in an ISO beside the folder; the list
# again from its cache; and --check over them with 1, 2 and 4 jobs. Best of
# BENCH_RUNS (default 3) each. Prints a table of times and ratios.
#
#   bash bench/collection.sh [BUILD_DIR]
#
# Needs zip, bsdtar, xorriso and python3. The disks are made under $TMPDIR
# and removed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
disks="${BENCH_DISKS:-1000}"
runs="${BENCH_RUNS:-3}"

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target qvdmenu qvdmenu-archive >/dev/null
qvd="$build/qvdmenu"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/make" "$work/shelf"
# A README and a manual of about 40 KB each, so that a check has work to do.
awk 'BEGIN { srand(17); for (n = 1; n <= 600; n++) {
       len = (n % 7 == 0) ? 110 : 70; line = sprintf("%05d ", n)
       while (length(line) < len) line = line sprintf("%c", 97 + int(rand() * 26))
       printf "%s\r\n", line } }' >"$work/make/README.TXT"
cp "$work/make/README.TXT" "$work/make/MANUAL.DOC"
for ((i = 1; i <= disks; i++)); do
  printf 'Disk %d\r\nGenerated for the benchmark\r\nShareware\r\nREADME.TXT\r\nGO\r\nMANUAL.DOC\r\n' "$i" \
    >"$work/make/DISKID.QVD"
  (cd "$work/make" && zip -q -X "$work/shelf/DISK$i.ZIP" DISKID.QVD README.TXT MANUAL.DOC)
done
xorriso -as mkisofs -quiet -R -J -o "$work/shelf.iso" "$work/shelf" 2>/dev/null

# Best wall time of `runs` runs of the command, in seconds; each run with a
# fresh, empty cache folder unless KEEP_CACHE is set.
best() {
  local best_ns="" start end ns
  for ((r = 1; r <= runs; r++)); do
    [ -n "${KEEP_CACHE:-}" ] || { rm -rf "$work/cache"; mkdir -p "$work/cache"; }
    start=$(date +%s%N)
    XDG_CACHE_HOME="$work/cache" "$@" >"$work/out" 2>/dev/null || true
    end=$(date +%s%N)
    ns=$((end - start))
    if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
  done
  awk -v ns="$best_ns" 'BEGIN { printf "%.4f", ns / 1e9 }'
}
lines() { wc -l <"$work/out"; }

list=$(best "$qvd" --list "$work/shelf"); [ "$(lines)" -eq "$disks" ]
iso=$(best "$qvd" --list "$work/shelf.iso"); [ "$(lines)" -eq "$disks" ]
bsdtar_loop=$(best bash -c 'for z in "$1"/*.ZIP; do bsdtar -xOf "$z" DISKID.QVD; done' _ "$work/shelf")
python=$(best python3 -c '
import sys, zipfile, glob
for z in sorted(glob.glob(sys.argv[1] + "/*.ZIP")):
    with zipfile.ZipFile(z) as f: f.read("DISKID.QVD")' "$work/shelf")
"$qvd" --list "$work/shelf" >/dev/null 2>&1 || true
mkdir -p "$work/cache"; XDG_CACHE_HOME="$work/cache" "$qvd" --list "$work/shelf" >/dev/null
cached=$(KEEP_CACHE=1 best "$qvd" --list "$work/shelf"); [ "$(lines)" -eq "$disks" ]
check1=$(best "$qvd" --check --jobs 1 --format json "$work/shelf")
check2=$(best "$qvd" --check --jobs 2 --format json "$work/shelf")
check4=$(best "$qvd" --check --jobs 4 --format json "$work/shelf")
[ "$(lines)" -eq "$disks" ]

awk -v n="$disks" -v list="$list" -v iso="$iso" -v loop="$bsdtar_loop" -v py="$python" \
    -v cached="$cached" -v c1="$check1" -v c2="$check2" -v c4="$check4" 'BEGIN {
  printf "| what (%d ZIP disks) | time | ratio |\n|---|---|---|\n", n
  printf "| qvdmenu --list, folder | %.3f s | %.3f x the bsdtar loop, %.2f x Python zipfile |\n", list, list / loop, list / py
  printf "| bsdtar -xOf loop | %.3f s | |\n", loop
  printf "| Python zipfile, one process | %.3f s | |\n", py
  printf "| qvdmenu --list, the same in an ISO | %.3f s | %.2f x the folder |\n", iso, iso / list
  printf "| qvdmenu --list, from the cache | %.3f s | %.2f x the first |\n", cached, cached / list
  printf "| qvdmenu --check --jobs 1 | %.3f s | |\n", c1
  printf "| qvdmenu --check --jobs 2 | %.3f s | %.2f x faster |\n", c2, c1 / c2
  printf "| qvdmenu --check --jobs 4 | %.3f s | %.2f x faster |\n", c4, c1 / c4
}'
