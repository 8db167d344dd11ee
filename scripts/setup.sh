#!/usr/bin/env bash
# Installs the Debian packages that building and testing qvdmenu need.
# As root it installs what is missing with apt-get; otherwise it prints the
# command to run.
set -euo pipefail

packages=(
  build-essential   # g++ and make
  cmake
  ninja-build
  pkg-config
  libncurses-dev    # ncursesw, the terminal
  ncurses-term      # terminal descriptions the key tests read (st, rxvt-unicode)
  libgtest-dev      # GoogleTest
  libgmock-dev
  libvterm-dev      # terminal emulator for the end-to-end tests
  libcairo2-dev     # the virtual printer's PDF pages (cairo, fontconfig, freetype)
  fonts-dejavu-core # DejaVu Sans Mono, the printer's typeface
  libcups2-dev      # the print service's client library
  cups              # a private print service for the tests
  cups-client       # lpadmin, cupsdisable, cupsreject for the tests
  cups-filters-core-drivers  # pdftopdf: the tests' queues lay jobs on their paper
  locales           # locale sources: the tests make A4 and Letter locales
  poppler-utils     # reading the PDF pages back in the tests
  libarchive-dev    # disks given as archives (ZIP, LZH, 7z, CAB, RAR, TAR, ISO)
  zlib1g-dev        # a ZIP's files read straight from its directory
  libarchive-tools  # bsdtar: the sample disk's ZIP
  dosfstools        # mkfs.fat: floppy images for the sample disk and the tests
  mtools            # mcopy, mdir, mtype: files into and out of those images
  gcab              # CAB archives for the tests
  bash-completion   # the completion file's test
  zip               # Info-ZIP: a ZIP with one encrypted entry, and collections of ZIP disks, for the tests
  xorriso           # ISO images of collections for the tests
  p7zip-full        # 7z: 7z archives for the disk tests
  dosbox            # --dos: the disk's program run headless in the end-to-end tests
  bubblewrap        # bwrap: --dos runs DOSBox in a box without the network and the host's files
  xvfb              # an X display for the test that DOSBox's window opens in its box
  dpkg-dev          # dpkg-buildpackage, for scripts/package.sh
  debhelper         # the package's debian/rules
  lintian           # checking the built package
  nlohmann-json3-dev # reading the disk checker's JSON lines back in the tests
  clang             # the fuzz targets (scripts/fuzz.sh)
  libclang-rt-14-dev # libFuzzer and clang's sanitizer runtimes
  clang-format      # the house style (scripts/check-format.sh)
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "qvdmenu needs these packages: ${missing[*]}" >&2
  echo "run: sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
