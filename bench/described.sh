#!/usr/bin/env bash
# Times described disks: qvdmenu --list of BENCH_DISKS (default 3,000) ZIPs
# with a FILE_ID.DIZ beside one Python process with zipfile reading each
# FILE_ID.DIZ, and beside --list of as many menu disks (ZIPs with DISKID.QVD,
# otherwise the same); the browser over the described ZIPs (qvdbench-browser:
# the start to the first rows); and the file view of a disk of 2,000 files
# (qvdbench-files: `qvdmenu DISK` to the view, and Enter in the browser to
# the view). The median of BENCH_RUNS (default 5) each; everything pinned
# with taskset to BENCH_CPUS (default 4-5).
#
#   bash bench/described.sh [BUILD_DIR]
#
# Needs zip and python3. The disks are made under $TMPDIR and removed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
disks="${BENCH_DISKS:-3000}"
runs="${BENCH_RUNS:-5}"
cpus="${BENCH_CPUS:-4-5}"

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target qvdmenu qvdmenu-archive >/dev/null
cmake -S "$root/bench/browser" -B "$build/bench-browser" -G Ninja >/dev/null
cmake --build "$build/bench-browser" >/dev/null
qvd="$build/qvdmenu"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/make" "$work/described" "$work/menu" "$work/big/make" "$work/viewed"
# Each disk as collection.sh makes them, a README and a manual of about 40 KB
# each, with a small program and its FILE_ID.DIZ (or DISKID.QVD).
awk 'BEGIN { srand(17); for (n = 1; n <= 600; n++) {
       len = (n % 7 == 0) ? 110 : 70; line = sprintf("%05d ", n)
       while (length(line) < len) line = line sprintf("%c", 97 + int(rand() * 26))
       printf "%s\r\n", line } }' >"$work/make/README.TXT"
cp "$work/make/README.TXT" "$work/make/MANUAL.DOC"
printf 'MZ' >"$work/make/GAME.EXE"
for ((i = 1; i <= disks; i++)); do
  printf 'GAME %d v1.0: a shareware game\r\nTide tables and navigation\r\nShareware, $15\r\n' "$i" \
    >"$work/make/FILE_ID.DIZ"
  (cd "$work/make" && zip -q -X "$work/described/G$i.ZIP" FILE_ID.DIZ GAME.EXE README.TXT MANUAL.DOC)
  printf 'GAME %d v1.0: a shareware game\r\nTide tables\r\nShareware\r\nREADME.TXT\r\nGAME\r\nMANUAL.DOC\r\n' \
    "$i" >"$work/make/DISKID.QVD"
  (cd "$work/make" && zip -q -X "$work/menu/G$i.ZIP" DISKID.QVD GAME.EXE README.TXT MANUAL.DOC)
  rm "$work/make/FILE_ID.DIZ" "$work/make/DISKID.QVD"
done
# A disk of 2,000 files in 20 folders, and a collection of it and one more.
(cd "$work/big/make" && printf 'THE BIG DISK\r\n2,000 files\r\n' >FILE_ID.DIZ &&
  for ((f = 0; f < 20; f++)); do
    mkdir -p "DIR$f"
    for ((g = 0; g < 100; g++)); do printf 'file %d %d\r\n' "$f" "$g" >"DIR$f/F$g.TXT"; done
  done && zip -q -r -X "$work/viewed/A_BIG.ZIP" . && cp "$work/described/G1.ZIP" "$work/viewed/")

median() { printf '%s\n' $1 | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] / 1e9 }'; }
# The median wall time of `runs` runs, each with a fresh cache folder, in seconds.
timed() {
  local start end times=()
  for ((r = 1; r <= runs; r++)); do
    rm -rf "$work/cache"; mkdir -p "$work/cache"
    start=$(date +%s%N)
    XDG_CACHE_HOME="$work/cache" taskset -c "$cpus" "$@" >"$work/out" 2>/dev/null || true
    end=$(date +%s%N)
    times+=($((end - start)))
  done
  median "${times[*]}"
}
lines() { wc -l <"$work/out"; }

described=$(timed "$qvd" --list "$work/described"); [ "$(lines)" -eq "$disks" ]
grep -q "	described	GAME 1 v1.0" "$work/out"
menu=$(timed "$qvd" --list "$work/menu"); [ "$(lines)" -eq "$disks" ]
python=$(timed python3 -c '
import sys, zipfile, glob
for z in sorted(glob.glob(sys.argv[1] + "/*.ZIP")):
    with zipfile.ZipFile(z) as f: f.read("FILE_ID.DIZ")' "$work/described")

echo "qvdmenu $(git -C "$root" describe --always --dirty 2>/dev/null || true), pinned to CPUs $cpus," \
  "load: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v n="$disks" -v d="$described" -v m="$menu" -v py="$python" 'BEGIN {
  printf "| what (%d ZIPs) | time | ratio |\n|---|---|---|\n", n
  printf "| qvdmenu --list, described (FILE_ID.DIZ) | %.3f s | %.2f x Python zipfile, %.2f x menu disks |\n", d, d / py, d / m
  printf "| qvdmenu --list, menu disks (DISKID.QVD) | %.3f s | |\n", m
  printf "| Python zipfile, one process | %.3f s | |\n", py
}'
taskset -c "$cpus" "$build/bench-browser/qvdbench-browser" "$qvd" "$work/described" "$disks" \
  "GAME 1 v1.0" "$root/examples/sample-disk" "$work/cache" "$runs" | tail -3
taskset -c "$cpus" "$build/bench-browser/qvdbench-files" "$qvd" "$work/viewed/A_BIG.ZIP" \
  "$work/viewed" "DIR0" "$work/cache" "$runs" | tail -1
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
