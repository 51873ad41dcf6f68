#!/usr/bin/env bash
# Configures and builds into build/, or into the folder given first,
# configured with the CMake options after it; everything (engine, player,
# pack, tests, benchmarks) unless targets are named first:
#   tools/build.sh                               build/, everything
#   tools/build.sh build-asan -DVELMORA_ASAN=ON  the sanitized tree
#   tools/build.sh --target velmora_player       build/, that target only
#                                                (--target may repeat)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
targets=()
while [ "${1:-}" = "--target" ]; do
  targets+=(--target "$2")
  shift 2
done
dir=${1:-build}
[ $# -gt 0 ] && shift
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$root/$dir" -j"$(nproc)" "${targets[@]}"
