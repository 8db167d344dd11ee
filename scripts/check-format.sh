#!/usr/bin/env bash
# Checks that the C++ sources are formatted as .clang-format says; lists each
# place that is not and fails. To format a file: clang-format -i FILE.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 2; }
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror --style=file
