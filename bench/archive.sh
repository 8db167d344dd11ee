#!/usr/bin/env bash
# Times large archives: qvdmenu --list of a ZIP, a TAR and a TAR.GZ of
# BENCH_FILES (default 50,000) small plain files in folders of 500, each
# beside bsdtar -tf on the same file; a ZIP of BENCH_DISKS (default 5,000)
# ZIP disks beside bsdtar -tf. Whole process against whole process, with
# an empty cache folder each run, the median of BENCH_RUNS (default 5),
# pinned with taskset to BENCH_CPU (default 4). Prints a table, writes it
# into bench/results.md as its section (see results_section.sh) and exits 3
# when a 50,000-file --list takes a second or more.
#
#   bash bench/archive.sh [BUILD_DIR]
#
# Needs zip, bsdtar and python3. The files are made under $TMPDIR and removed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
files="${BENCH_FILES:-50000}"
disks="${BENCH_DISKS:-5000}"
runs="${BENCH_RUNS:-5}"
cpu="${BENCH_CPU:-4}"

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target qvdmenu qvdmenu-archive >/dev/null
qvd="$build/qvdmenu"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/plain" "$work/disk" "$work/disks"
python3 - "$work/plain" "$files" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    folder = os.path.join(root, "D%03d" % (i // 500))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "F%05d.TXT" % i), "w") as f:
        f.write(("file %d\r\n" % i) * 20)
EOF
(cd "$work/plain" && zip -q -r "$work/plain.zip" . && bsdtar -cf "$work/plain.tar" . &&
  bsdtar -czf "$work/plain.tgz" .)
printf 'README for the benchmark\r\n%.0s' $(seq 40) >"$work/disk/README.TXT"
for ((i = 1; i <= disks; i++)); do
  printf 'Disk %d\r\nGenerated for the benchmark\r\nShareware\r\nREADME.TXT\r\nGO\r\nNONE\r\n' "$i" \
    >"$work/disk/DISKID.QVD"
  (cd "$work/disk" && zip -q -X "$work/disks/DISK$i.ZIP" DISKID.QVD README.TXT)
done
(cd "$work/disks" && zip -q -r "$work/disks.zip" .)

# The median of a list of nanoseconds, in seconds.
median() { printf '%s\n' $1 | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] / 1e9 }'; }
# The median wall time of `runs` runs of the command, each with an empty cache folder.
timed() {
  local start end times=()
  for ((r = 1; r <= runs; r++)); do
    rm -rf "$work/cache"
    mkdir -p "$work/cache"
    start=$(date +%s%N)
    XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/cache" taskset -c "$cpu" "$@" \
      >"$work/out" 2>/dev/null || true
    end=$(date +%s%N)
    times+=($((end - start)))
  done
  median "${times[*]}"
}

missed=0
commit="$(git -C "$root" describe --always --dirty 2>/dev/null || echo unknown)"
{
  echo "## Large archives"
  echo
  echo "Written by \`bash bench/archive.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), commit $commit."
  echo "How each figure is taken: [README.md](README.md#collections)."
  echo
  printf '| archive | entries | qvdmenu --list | bsdtar -tf | ratio |\n|---|---|---|---|---|\n'
  for name in plain.zip plain.tar plain.tgz disks.zip; do
    ours=$(timed "$qvd" --list "$work/$name")
    listed=$(wc -l <"$work/out")
    theirs=$(timed bsdtar -tf "$work/$name")
    entries=$(wc -l <"$work/out")
    awk -v n="$name" -v e="$entries" -v o="$ours" -v t="$theirs" -v l="$listed" 'BEGIN {
      printf "| %s | %d | %.3f s (%d lines) | %.3f s | %.2f x |\n", n, e, o, l, t, o / t }'
    case "$name" in plain.*) awk -v o="$ours" 'BEGIN { exit !(o >= 1) }' && missed=1 ;; esac
  done
  echo
  echo "medians of $runs runs pinned to CPU $cpu; $files plain files, $disks disks;" \
    "load $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
} | tee "$work/section"
# Its own section of results.md, the other scripts' sections left as they
# are; fewer than 5 runs write none.
if [ "$runs" -ge 5 ]; then
  bash "$root/bench/results_section.sh" "$root/bench/results.md" archive.sh <"$work/section"
fi
[ "$missed" -eq 0 ] || { echo "goal missed: a ${files}-file --list took a second or more"; exit 3; }
