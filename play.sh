#!/usr/bin/env bash
# Builds the player and the sample production's pack (nothing else: the
# tests and benchmarks are ./test.sh's), then plays it. Switches pass
# through to the player, e.g. ./play.sh -640x480 -fps
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
bash "$root/tools/build.sh" --target velmora_player --target velmora_pack
cd "$root/build"
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  # No display to open a window on: play on a virtual one of the size the
  # switches ask for. The full-screen window takes the screen's own size,
  # so a larger screen would render every frame at that size.
  size=$(bash "$root/tools/screen_size.sh" "$@")
  exec xvfb-run -a -s "-screen 0 ${size}x24" ./Velmora-Pinvale "$@"
fi
exec ./Velmora-Pinvale "$@"
