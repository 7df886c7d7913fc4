#!/bin/sh
# Runs a 64-bit ARM Linux program under qemu-aarch64 with the build's sysroot
# (build-arm64/sysroot, or MANAFALL_ARM64_SYSROOT) as the root its loader and libraries are found
# in. CMake's emulator for the arm64 build.
# Usage: scripts/arm64-run.sh PROGRAM [ARGS...]
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
sysroot=${MANAFALL_ARM64_SYSROOT:-$top/build-arm64/sysroot}
exec qemu-aarch64 -L "$sysroot" "$@"
