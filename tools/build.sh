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
names=()
while [ "${1:-}" = "--target" ]; do
  targets+=(--target "$2")
  names+=("$2")
  shift 2
done
dir=${1:-build}
[ $# -gt 0 ] && shift
echo "building ${names[*]:-everything} in $dir/ ..."
bash "$root/tools/setup.sh"
# The configure step runs only for a folder not yet configured here, or
# configured with other options: it takes seconds even when nothing changed,
# and the build step configures again by itself when a CMakeLists.txt has.
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "$@")
stamp="$root/$dir/.configured-with"
if [ ! -f "$root/$dir/CMakeCache.txt" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$root ${options[*]}" ]; then
  rm -f "$stamp"
  cmake -S "$root" -B "$root/$dir" "${options[@]}" >/dev/null
  echo "$root ${options[*]}" >"$stamp"
fi
cmake --build "$root/$dir" -j"$(nproc)" "${targets[@]}"
