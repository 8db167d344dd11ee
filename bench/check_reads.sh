#!/usr/bin/env bash
# Counts what qvdmenu --check reads: the opens of each file of the sample
# folder, and the opens of and bytes read from an 11 MB ZIP disk (a README
# of 8 MB and a manual of 3.4 MB, stored) and the sample's ZIP, by strace. Each file of a disk is
# read once per check, whatever the checker asks of it.
#
#   bash bench/check_reads.sh [BUILD_DIR]     # BASELINE=PATH/qvdmenu for a second column
#
# Needs strace and zip. The ZIP is made under $TMPDIR and removed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${BUILD_DIR:-$root/build}}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target qvdmenu >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/disk"
printf 'Big\r\nDisk\r\nTest\r\nREADME.TXT\r\nGO\r\nMANUAL.DOC\r\n' >"$work/disk/DISKID.QVD"
head -c 6000000 /dev/urandom | base64 -w 76 | sed 's/$/\r/' >"$work/disk/README.TXT"
head -c 2500000 /dev/urandom | base64 -w 76 | sed 's/$/\r/' >"$work/disk/MANUAL.DOC"
(cd "$work/disk" && zip -q -0 "$work/big.zip" DISKID.QVD README.TXT MANUAL.DOC)
zip_bytes=$(stat -c %s "$work/big.zip")

# trace PROGRAM DISK: the strace log of one check, every thread, fds named.
trace() {
  strace -f -y -e trace=openat,openat2,read,pread64,readv,preadv -o "$work/log" \
    "$1" --check "$2" >/dev/null 2>&1 || true
}
# opens NAME: the opens for reading of files whose path ends in NAME.
opens() {
  awk -v name="$1" '/openat2?\(/ && !/O_PATH/ && !/O_DIRECTORY/ && !/ENOENT/ &&
    index($0, "/" name ">") { n++ } END { print n + 0 }' "$work/log"
}
# bytes NAME: the bytes read from files whose path ends in NAME.
bytes() {
  awk -v name="$1" '/(read|pread64|readv|preadv)\(/ && index($0, "/" name ">") &&
    $NF + 0 > 0 { n += $NF } END { print n + 0 }' "$work/log"
}
# plural N WORD: "1 open", "2 opens".
plural() { if [ "$1" -eq 1 ]; then echo "1 $2"; else echo "$1 $2s"; fi; }
# column PROGRAM: the figures of one program, one a line.
column() {
  trace "$1" "$root/examples/sample-disk"
  for f in DISKID.QVD README.TXT TIDES.DOC; do echo "$(plural "$(opens "$f")" open), $(bytes "$f") bytes"; done
  trace "$1" "$work/big.zip"
  echo "$(plural "$(opens big.zip)" open), $(awk -v b="$(bytes big.zip)" 'BEGIN { printf "%.1f MB", b / 1e6 }') read"
  trace "$1" "$root/examples/sample-disk.zip"
  echo "$(plural "$(opens sample-disk.zip)" open), $(bytes sample-disk.zip) bytes read"
}

mapfile -t now < <(column "$build/qvdmenu")
if [ -n "${BASELINE:-}" ]; then mapfile -t before < <(column "$BASELINE"); fi
rows=("sample folder: DISKID.QVD (128 bytes)" "sample folder: README.TXT (13370 bytes)"
  "sample folder: TIDES.DOC (9741 bytes)"
  "ZIP disk of $(awk -v b="$zip_bytes" 'BEGIN { printf "%.1f MB", b / 1e6 }')"
  "the sample's ZIP ($(stat -c %s "$root/examples/sample-disk.zip") bytes)")
echo "| --check reads | qvdmenu |${BASELINE:+ baseline |}"
echo "|---|---|${BASELINE:+---|}"
for i in "${!rows[@]}"; do
  echo "| ${rows[$i]} | ${now[$i]} |${BASELINE:+ ${before[$i]:-} |}"
done
