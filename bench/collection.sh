#!/usr/bin/env bash
# Times collections: qvdmenu --list of BENCH_DISKS (default 1,000) ZIP disks
# beside a shell loop of bsdtar and one Python process with zipfile reading
# DISKID.QVD from each; the same disks in an ISO beside the folder; the list
# again from its cache; and --check over them with 1, 2 and 4 jobs, each
# pinned with taskset to as many processors (BENCH_CPUS, default 4,5,6,7:
# its first one, two and four; their runs alternate); the other rows run
# pinned to its first. The median of BENCH_RUNS (default 5) each. Prints a
# table of times and ratios, the --check runs and the machine's load, and
# writes them into bench/results.md as its section (see results_section.sh).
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
runs="${BENCH_RUNS:-5}"
IFS=, read -ra cpus <<<"${BENCH_CPUS:-4,5,6,7}"
[ ${#cpus[@]} -ge 4 ] || { echo "BENCH_CPUS must name 4 processors" >&2; exit 64; }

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

# The median of a list of nanoseconds, in seconds.
median() { printf '%s\n' $1 | sort -n | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] / 1e9 }'; }
# The median wall time of `runs` runs of the command, in seconds; each run
# with a fresh, empty cache folder unless KEEP_CACHE is set.
timed() {
  local start end times=()
  for ((r = 1; r <= runs; r++)); do
    [ -n "${KEEP_CACHE:-}" ] || { rm -rf "$work/cache"; mkdir -p "$work/cache"; }
    start=$(date +%s%N)
    XDG_CACHE_HOME="$work/cache" "$@" >"$work/out" 2>/dev/null || true
    end=$(date +%s%N)
    times+=($((end - start)))
  done
  median "${times[*]}"
}
lines() { wc -l <"$work/out"; }

one="${cpus[0]}"
list=$(timed taskset -c "$one" "$qvd" --list "$work/shelf"); [ "$(lines)" -eq "$disks" ]
iso=$(timed taskset -c "$one" "$qvd" --list "$work/shelf.iso"); [ "$(lines)" -eq "$disks" ]
bsdtar_loop=$(timed taskset -c "$one" bash -c 'for z in "$1"/*.ZIP; do bsdtar -xOf "$z" DISKID.QVD; done' _ "$work/shelf")
python=$(timed taskset -c "$one" python3 -c '
import sys, zipfile, glob
for z in sorted(glob.glob(sys.argv[1] + "/*.ZIP")):
    with zipfile.ZipFile(z) as f: f.read("DISKID.QVD")' "$work/shelf")
"$qvd" --list "$work/shelf" >/dev/null 2>&1 || true
mkdir -p "$work/cache"; XDG_CACHE_HOME="$work/cache" "$qvd" --list "$work/shelf" >/dev/null
cached=$(KEEP_CACHE=1 timed taskset -c "$one" "$qvd" --list "$work/shelf"); [ "$(lines)" -eq "$disks" ]
# The three --check rows alternate run by run, so that each sees the same machine.
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
declare -A check_ns=()
for ((r = 1; r <= runs; r++)); do
  for n in 1 2 4; do
    set=$(IFS=,; echo "${cpus[*]:0:n}")
    rm -rf "$work/cache"; mkdir -p "$work/cache"
    start=$(date +%s%N)
    XDG_CACHE_HOME="$work/cache" taskset -c "$set" "$qvd" --check --jobs "$n" --format json \
      "$work/shelf" >"$work/out" 2>/dev/null || true
    end=$(date +%s%N)
    check_ns[$n]+="$((end - start)) "
    [ "$(lines)" -eq "$disks" ]
  done
done
check1=$(median "${check_ns[1]}")
check2=$(median "${check_ns[2]}")
check4=$(median "${check_ns[4]}")

commit="$(git -C "$root" describe --always --dirty 2>/dev/null || true)"
{
  echo "## Collections: --list and --check"
  echo
  echo "Written by \`bash bench/collection.sh\` on $(date -u '+%Y-%m-%d %H:%M UTC'), commit $commit."
  echo "How each figure is taken: [README.md](README.md#collections)."
  echo
  awk -v n="$disks" -v list="$list" -v iso="$iso" -v loop="$bsdtar_loop" -v py="$python" \
      -v cached="$cached" -v c1="$check1" -v c2="$check2" -v c4="$check4" 'BEGIN {
    printf "| what (%d ZIP disks) | time | ratio |\n|---|---|---|\n", n
    printf "| qvdmenu --list, folder | %.3f s | %.3f x the bsdtar loop, %.2f x Python zipfile |\n", list, list / loop, list / py
    printf "| bsdtar -xOf loop | %.3f s | |\n", loop
    printf "| Python zipfile, one process | %.3f s | |\n", py
    printf "| qvdmenu --list, the same in an ISO | %.3f s | %.2f x the folder |\n", iso, iso / list
    printf "| qvdmenu --list, from the cache | %.3f s | %.2f x the first |\n", cached, cached / list
    printf "| qvdmenu --check --jobs 1, 1 CPU | %.3f s | |\n", c1
    printf "| qvdmenu --check --jobs 2, 2 CPUs | %.3f s | %.2f x faster |\n", c2, c1 / c2
    printf "| qvdmenu --check --jobs 4, 4 CPUs | %.3f s | %.2f x faster |\n", c4, c1 / c4
  }'
  echo
  echo "--check runs (s): 1 job: $(printf '%s\n' ${check_ns[1]} | awk '{ printf "%.3f ", $1 / 1e9 }')" \
    "2 jobs: $(printf '%s\n' ${check_ns[2]} | awk '{ printf "%.3f ", $1 / 1e9 }')" \
    "4 jobs: $(printf '%s\n' ${check_ns[4]} | awk '{ printf "%.3f ", $1 / 1e9 }')"
  echo "medians of $runs runs; --list rows pinned to CPU $one, --check to CPUs ${cpus[*]:0:4}; load before the checks: $load_before," \
    "after: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
} | tee "$work/section"
# Its own section of results.md, the other scripts' sections left as they
# are; fewer than 5 runs write none.
if [ "$runs" -ge 5 ]; then
  bash "$root/bench/results_section.sh" "$root/bench/results.md" collection.sh <"$work/section"
fi
