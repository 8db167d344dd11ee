#!/usr/bin/env bash
# Configures and builds qvdmenu. BUILD_DIR (default build) is the build
# folder; CMAKE_BUILD_TYPE the build type (default Release); QVD_SANITIZE=ON
# builds with AddressSanitizer and UBSan, and QVD_WERROR=ON fails on any
# warning. Arguments go to cmake --build (for example --target qvdmenu).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-Release}" \
  -DQVD_SANITIZE="${QVD_SANITIZE:-OFF}" -DQVD_WERROR="${QVD_WERROR:-OFF}" >/dev/null
cmake --build "$build" "$@"
