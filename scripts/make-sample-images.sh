#!/usr/bin/env bash
# Makes examples/sample-disk.zip and examples/sample-disk.img (a 360K FAT12
# floppy) from the files in examples/sample-disk/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zip="$root/examples/sample-disk.zip"
img="$root/examples/sample-disk.img"

# A copy with fixed times, so that the same files make the same bytes.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/sample-disk/." "$work/"
find "$work" -exec touch -h -d '2000-01-01 00:00:00' {} +
names="$(cd "$work" && find . -type f -printf '%P\n' | LC_ALL=C sort)"

rm -f "$zip" "$img"
(cd "$work" && printf '%s\n' "$names" | bsdtar --format zip --uid 0 --gid 0 -cf "$zip" -T -)

mkfs.fat -C -F 12 -n SAMPLEDISK -i 20410000 --invariant "$img" 360 >/dev/null
export MTOOLS_SKIP_CHECK=1
(cd "$work" && printf '%s\n' "$names" | while read -r name; do
  mcopy -m -i "$img" "$name" "::$name"
done)
echo "made $zip and $img"
