#!/usr/bin/env bash
# Puts standard input into results.md as one script's section, leaving the
# other scripts' sections as they are:
#
#   ... | bash bench/results_section.sh FILE NAME
#
# A section runs from the line "<!-- NAME: begin -->" to "<!-- NAME: end -->";
# an old one of that NAME is replaced where it stands, a new one is added at
# the end. A missing FILE is made with the title "# Benchmark results".
set -euo pipefail
file="$1"
name="$2"
section="$(mktemp)"
out="$(mktemp)"
trap 'rm -f "$section" "$out"' EXIT
{
  echo "<!-- $name: begin -->"
  cat
  echo "<!-- $name: end -->"
} >"$section"
[ -f "$file" ] || printf '# Benchmark results\n' >"$file"
awk -v begin="<!-- $name: begin -->" -v end="<!-- $name: end -->" -v section="$section" '
  function put() { while ((getline line < section) > 0) print line; close(section); done = 1 }
  $0 == begin { skipping = 1; put(); next }
  skipping && $0 == end { skipping = 0; next }
  skipping { next }
  { print }
  END { if (!done) { print ""; put() } }' "$file" >"$out"
cat "$out" >"$file"
