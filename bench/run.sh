#!/usr/bin/env bash
# Measures qvdmenu beside dialog, less and wc -l, prints the table of figures
# and writes it into bench/results.md as its section (see results_section.sh).
#
#   bash bench/run.sh [BUILD_DIR]
#
# BUILD_DIR (default: $BUILD_DIR, else build) is where qvdmenu is built; the
# benchmark program goes to BUILD_DIR/bench. BENCH_RUNS (default 11, at least
# 5 for the results file) is the number of runs of each timing; BENCH_COMMIT
# names the source measured when it is not this folder's git checkout. The large
# files are made in a temporary folder ($TMPDIR, about 110 MB) and removed.
# Exit status: 0 when every goal is met, 3 when some goal is missed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac

# The build's own packages, then the peers.
bash "$root/scripts/setup.sh"
missing=()
for pkg in dialog less coreutils; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -ne 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "the benchmark needs these packages: ${missing[*]}" >&2
    echo "run: sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

BUILD_DIR="$build" bash "$root/scripts/build.sh"
cmake -S "$root/bench" -B "$build/bench" -G Ninja >/dev/null
cmake --build "$build/bench"

commit="${BENCH_COMMIT:-$(git -C "$root" describe --always --dirty 2>/dev/null || true)}"
section="$(mktemp)"
trap 'rm -f "$section"' EXIT
status=0
"$build/bench/qvdbench" --qvdmenu "$build/qvdmenu" \
  --sample-disk "$root/examples/sample-disk" \
  --results "$section" \
  --runs "${BENCH_RUNS:-11}" --commit "$commit" || status=$?
# Its own section of results.md; the other scripts' sections stay. Fewer
# than 5 runs write none.
if [ -s "$section" ]; then
  bash "$root/bench/results_section.sh" "$root/bench/results.md" run.sh <"$section"
fi
exit "$status"
