#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each
# for FUZZ_SECONDS (default 25) from its seeds in tests/fuzz/NAME/. The
# corpus grows in BUILD_DIR/corpus/NAME, never in the source tree; an input
# that makes a target fail is kept in BUILD_DIR/artifacts/ and fails the
# run. Arguments pick targets by name (default: all).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-25}"
bash "$root/scripts/setup.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQVD_FUZZ=ON -DQVD_TESTS=OFF \
  -DQVD_WERROR="${QVD_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target qvd_fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in "$root"/tests/fuzz/*/; do targets+=("$(basename "$seeds")"); done
fi
mkdir -p "$build/artifacts"
failed=()
for name in "${targets[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  log="$build/artifacts/$name.log"
  echo "fuzzing $name for ${seconds}s" >&2
  binary="$(find "$build" -name "${name}_fuzz" -type f -perm -u+x | head -n 1)"
  if [ -z "$binary" ]; then
    echo "no fuzz target ${name}_fuzz was built" >&2
    failed+=("$name")
    continue
  fi
  if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
      "$corpus" "$root/tests/fuzz/$name" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    failed+=("$name")
  else
    grep -E "^stat::number_of_executed_units|^Done" "$log" >&2 || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets failed: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
