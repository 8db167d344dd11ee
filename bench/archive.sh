#!/usr/bin/env bash
# Times large archives: qvdmenu --list of a ZIP, a TAR and a TAR.GZ of
# BENCH_FILES (default 50,000) small plain files in folders of 500, each
# beside bsdtar -tf on the same file; a ZIP of BENCH_DISKS (default 5,000)
# ZIP disks beside bsdtar -tf; a TAR.GZ of BENCH_LARGE (default 200,000)
# such files and three disks after them, which unpacks to more than the
# 64 MiB held in memory (so into a temporary file), beside bsdtar -tf. Whole process against whole process, with
# an empty cache folder each run, the median of BENCH_RUNS (default 5),
# pinned with taskset to BENCH_CPU (default 4). Then the first answer on a
# terminal (an 80 x 25 pty: the first byte qvdmenu writes, and the page
# taken) of `qvdmenu ARCHIVE`, `--list` and `--check`, for the plain
# archives (no disk) and for the same with three disk folders after the
# files (collections). Prints the tables, writes them into bench/results.md
# as its section (see results_section.sh) and exits 3 when a 50,000-file
# --list takes a second or more, or a start leaves the terminal without an
# answer for half a second or more.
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
large="${BENCH_LARGE:-200000}"
runs="${BENCH_RUNS:-5}"
cpu="${BENCH_CPU:-4}"

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target qvdmenu qvdmenu-archive >/dev/null
# BENCH_QVD: another qvdmenu to measure (an earlier build, say).
qvd="${BENCH_QVD:-$build/qvdmenu}"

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
# The collections: the plain files and three disk folders after them.
for ((i = 1; i <= 3; i++)); do
  mkdir -p "$work/plain/ZZDISK$i"
  printf 'Disk %d\r\nA disk after the files\r\nShareware\r\nNONE\r\nGO\r\nNONE\r\n' "$i" \
    >"$work/plain/ZZDISK$i/DISKID.QVD"
done
(cd "$work/plain" && zip -q -r "$work/big.zip" . && bsdtar -cf "$work/big.tar" . &&
  bsdtar -czf "$work/big.tgz" .)
python3 - "$work/large" "$large" <<'EOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    folder = os.path.join(root, "D%03d" % (i // 500))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "F%06d.TXT" % i), "w") as f:
        f.write(("file %d\r\n" % i) * 20)
EOF
cp -r "$work/plain"/ZZDISK* "$work/large"
(cd "$work/large" && bsdtar -czf "$work/large.tgz" .)
rm -rf "$work/large"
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

# The first answer on a terminal: the median over `runs` runs of the time
# from the start to the first byte written, and to the page (the alternate
# screen taken; "-" for a command that takes none), in seconds.
cat >"$work/first.py" <<'EOF'
import os, pty, select, shutil, statistics, sys, time, fcntl, termios, struct
runs, argv = int(sys.argv[1]), sys.argv[2:]
firsts, pages = [], []
for _ in range(runs):
    # Each run with an empty cache folder.
    shutil.rmtree(os.environ["XDG_CACHE_HOME"], ignore_errors=True)
    os.makedirs(os.environ["XDG_CACHE_HOME"])
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        os.execvp(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    first = page = None
    seen = b""
    while page is None:
        ready, _, _ = select.select([fd], [], [], 30)
        if not ready:
            break
        try:
            got = os.read(fd, 65536)
        except OSError:
            break
        if not got:
            break
        now = time.monotonic() - start
        first = now if first is None else first
        seen += got
        if b"\x1b[?1049h" in seen:
            page = now
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    firsts.append(first if first is not None else float("nan"))
    pages.append(page)
page = "-" if None in pages else "%.3f s" % statistics.median(pages)
print("%.3f s | %s" % (statistics.median(firsts), page))
EOF
# The first answer of `qvdmenu "$@"` on a terminal, each run with an empty cache.
first() {
  XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/cache" taskset -c "$cpu" \
    python3 "$work/first.py" "$runs" "$qvd" "$@"
}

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
    case "$name" in plain.*) if awk -v o="$ours" 'BEGIN { exit !(o >= 1) }'; then touch "$work/missed"; fi ;; esac
  done
  echo
  echo "medians of $runs runs pinned to CPU $cpu; $files plain files, $disks disks;" \
    "load $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
  echo
  echo "A TAR.GZ of $large files and three disks, too large to unpack into memory (over 64 MiB"
  echo "unpacked): unpacked once into an unnamed temporary file and read there."
  echo
  printf '| archive | entries | unpacked | qvdmenu --list | bsdtar -tf | ratio |\n|---|---|---|---|---|---|\n'
  unpacked=$(gzip -dc "$work/large.tgz" | wc -c)
  ours=$(timed "$qvd" --list "$work/large.tgz")
  listed=$(wc -l <"$work/out")
  theirs=$(timed bsdtar -tf "$work/large.tgz")
  entries=$(wc -l <"$work/out")
  awk -v e="$entries" -v u="$unpacked" -v o="$ours" -v t="$theirs" -v l="$listed" 'BEGIN {
    printf "| large.tgz | %d | %.0f MiB | %.3f s (%d lines) | %.3f s | %.2f x |\n", e, u / 1048576, o, l, t, o / t }'
  echo
  echo "The first answer on a terminal: the first byte qvdmenu writes (the start's line after"
  echo "half a second, else the page or the output), and the page taken (the browser, or the"
  echo "menu's missing-file line for an archive without disks; - for --list and --check, which"
  echo "take none). big.* are plain.* with three disk folders after the files."
  echo
  printf '| command | first byte | page | bsdtar -tf |\n|---|---|---|---|\n'
  for name in plain.zip plain.tar plain.tgz big.zip big.tar big.tgz; do
    theirs=$(timed bsdtar -tf "$work/$name")
    for mode in "" --list --check; do
      answer=$(first $mode "$work/$name")
      echo "| qvdmenu ${mode:+$mode }$name | $answer | $theirs s |"
      # Half a second, and the process's own start (a few milliseconds).
      if awk -v a="${answer%% s*}" 'BEGIN { exit !(a > 0.55) }'; then touch "$work/missed"; fi
    done
  done
} | tee "$work/section"
# Its own section of results.md, the other scripts' sections left as they
# are; fewer than 5 runs write none.
if [ "$runs" -ge 5 ]; then
  bash "$root/bench/results_section.sh" "$root/bench/results.md" archive.sh <"$work/section"
fi
# (The tables run in a pipe's subshell: a missed goal leaves a file.)
[ ! -e "$work/missed" ] || {
  echo "goal missed: a ${files}-file --list took a second or more, or a start half a second"
  exit 3
}
