#!/usr/bin/env bash
# Times the collection browser on BENCH_DISKS (default 10,000) folder disks
# in a pseudo-terminal of 80 x 25: the start to the first rows and to the
# whole list, with an empty cache and from the cache, and the peak memory
# (VmHWM) at the whole list against the menu of one disk. BENCH_RUNS
# (default 7) runs each, the medians printed; the harness and qvdmenu run
# pinned to BENCH_CPUS (default 4-5) with taskset. The lines printed go into
# bench/results.md as its section (see results_section.sh).
#
#   bash bench/browser.sh [BUILD_DIR]
#
# The disks are made under $TMPDIR (about 40 MB) and removed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
disks="${BENCH_DISKS:-10000}"
runs="${BENCH_RUNS:-7}"
cpus="${BENCH_CPUS:-4-5}"

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target qvdmenu >/dev/null
cmake -S "$root/bench/browser" -B "$build/bench-browser" -G Ninja >/dev/null
cmake --build "$build/bench-browser" >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Each disk a folder with its DISKID.QVD: headings of the length a catalogue's
# disks have, a README and a start command.
python3 - "$work/shelf" "$disks" <<'PY'
import os, sys
shelf, n = sys.argv[1], int(sys.argv[2])
for i in range(1, n + 1):
    d = os.path.join(shelf, "SET%02d" % (i % 40), "DISK%05d" % i)
    os.makedirs(d)
    with open(os.path.join(d, "DISKID.QVD"), "wb") as f:
        f.write(("Disk %05d: Tidewatch Tide Tables 3.2\r\nAstronomy & Navigation, "
                 "volume %d\r\nShareware - try before you buy\r\nREADME.TXT\r\nTIDE\r\n"
                 "TIDES.DOC\r\n" % (i, i % 97)).encode())
PY

{
  echo "## Collections: the browser"
  echo
  echo "Written by \`bash bench/browser.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC')."
  echo "How each figure is taken: [README.md](README.md#collections)."
  echo
  echo '```'
  echo "qvdmenu $(git -C "$root" describe --always --dirty 2>/dev/null || true), $disks folder disks," \
    "pinned to CPUs $cpus, load: $(cut -d' ' -f1-3 /proc/loadavg)"
  taskset -c "$cpus" "$build/bench-browser/qvdbench-browser" "$build/qvdmenu" "$work/shelf" \
    "$disks" "Disk 00040: Tidewatch" "$root/examples/sample-disk" "$work/cache" "$runs"
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo '```'
} | tee "$work/section"
# Its own section of results.md, the other scripts' sections left as they
# are; fewer than 5 runs write none.
if [ "$runs" -ge 5 ]; then
  bash "$root/bench/results_section.sh" "$root/bench/results.md" browser.sh <"$work/section"
fi
