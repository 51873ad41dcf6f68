#!/usr/bin/env bash
# usage: tools/build.sh [--target NAME]... [folder [CMake options]]
# Configures and builds into build/, or into the folder given first,
# configured with the CMake options after it; everything (engine, player,
# pack, tests, benchmarks) unless targets are named first:
#   tools/build.sh                               build/, everything
#   tools/build.sh build-asan -DVELMORA_ASAN=ON  the sanitized tree
#   tools/build.sh --target velmora_player       build/, that target only
#                                                (--target may repeat)
# A folder not given as an absolute path is taken under the clone; its name
# does not start with "-". -h or --help anywhere prints this usage; any
# other option before the folder, or a word after it that is neither a CMake
# option nor its value (a target's name without --target), prints it and
# ends with status 2, before anything is built or made.
# INT, TERM and HUP end the build with 130, 143 and 129, and with it cmake,
# make, the compilers and the pack's generators: left running, they would
# move a pack into place after the script had gone. One build at a time runs
# in a folder; a second one waits for the first and says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/usage.sh"
for arg in "$@"; do help_if_asked "$arg"; done
targets=()
names=()
while [ "${1:-}" = --target ]; do
  [ $# -gt 1 ] && [ -n "$2" ] && [[ $2 != -* ]] || refuse "--target takes a target's name"
  targets+=(--target "$2")
  names+=("$2")
  shift 2
done
dir=${1:-build}
[[ $dir != -* ]] || refuse "unknown option: $dir"
[ $# -gt 0 ] && shift
# cmake would pass over a word that is no option with a warning and build
# everything. The options taking their value as the next word are those
# `cmake --help` (cmake 3.25) shows so.
value_next=false
for word in "$@"; do
  if $value_next; then
    value_next=false
  elif [[ $word != -* ]]; then
    refuse "not a CMake option: $word"
  else
    case $word in -[SBCDUGTA] | --toolchain | --install-prefix | --preset) value_next=true ;; esac
  fi
done
. "$root/tools/signals.sh"
. "$root/tools/build_turn.sh"
exit_on_signals
case $dir in
  /*) build=$dir ;;
  *) build=$root/$dir ;;
esac
echo "building ${names[*]:-everything} in $dir/ ..."
# Installs packages only where some are missing; left to finish when a
# signal comes, so that no package is cut off halfway through its install.
bash "$root/tools/setup.sh"

# The turn is held until the script and every process it started have
# ended.
take_build_turn "$build" "$dir"

# The configure step runs only for a folder not yet configured here, or
# configured with other options: it takes seconds even when nothing changed,
# and the build step configures again by itself when a CMakeLists.txt has.
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "$@")
stamp="$build/.configured-with"
if [ ! -f "$build/CMakeCache.txt" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$root ${options[*]}" ]; then
  rm -f "$stamp"
  # cmake prints nothing we keep while it looks for the compiler and every
  # library, 15 to 20 s on a new folder: say so, or the wait looks like a hang.
  echo "build.sh: configuring $dir/ with cmake (checks the compiler and the libraries; 15 to 20 s the first time) ..."
  run_tree cmake -S "$root" -B "$build" "${options[@]}" >/dev/null
  echo "$root ${options[*]}" >"$stamp"
fi
run_tree cmake --build "$build" -j"$(nproc)" "${targets[@]}"
