#!/usr/bin/env bash
# Builds the player and the sample production's pack (nothing else: the
# tests and benchmarks are ./test.sh's), then plays it. Switches pass
# through to the player, e.g. ./play.sh -640x480 -fps
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
bash "$root/tools/build.sh" --target velmora_player --target velmora_pack
cd "$root/build"
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  # No display to open a window on: play on a virtual one.
  exec bash "$root/tools/play_virtual.sh" ./Velmora-Pinvale "$@"
fi
exec ./Velmora-Pinvale "$@"
