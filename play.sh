#!/usr/bin/env bash
# usage: ./play.sh [switches]
# Builds the player and the sample production's data pack where anything
# changed (the pack whenever a file under demo/Data does), then plays the
# production full-screen, just under two minutes; Escape ends it.
# Switches, passed to the player (anywhere on the line):
#   -640x480 -800x600 -1280x720 -1600x900 -1920x1080 -3840x2160
#             full-screen size, 1920x1080 by default (the largest given wins);
#             on software GL 1920x1080 shows 6 to 7 frames per second:
#             take -640x480 or -1280x720 there
#   -fps      frame-rate overlay
#   -reso     render-size overlay
#   -nosync   no vertical sync
# -h or --help prints this usage; any other argument prints it and ends with
# status 2, before any build.
# VELMORA_FIXED_STEP=1 in the environment moves the timeline 1/60 s a frame
# instead of by the clock. Without a display it plays on a virtual screen.
# Nothing else is built: the tests and benchmarks are ./test.sh's.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
. "$root/tools/usage.sh"
# Each argument is checked whole, before anything is built: the player finds
# its switches anywhere in its command line, so a word it does not know
# (-help, a typo) would otherwise start a build of minutes and a play.
unknown=()
for arg in "$@"; do
  case $arg in
    -h | --help) show_help ;;
    -640x480 | -800x600 | -1280x720 | -1600x900 | -1920x1080 | -3840x2160 | -fps | -reso | -nosync) ;;
    *) unknown+=("$arg") ;;
  esac
done
if [ ${#unknown[@]} -gt 0 ]; then refuse "unknown switch: ${unknown[0]}"; fi
# INT, TERM and HUP end the build with 130, 143 and 129, and everything it
# started with it; the play that follows takes them itself.
. "$root/tools/signals.sh"
exit_on_signals
run_tree bash "$root/tools/build.sh" --target velmora_player --target velmora_pack
cd "$root/build"
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  # No display to open a window on: play on a virtual one.
  exec bash "$root/tools/play_virtual.sh" ./Velmora-Pinvale "$@"
fi
exec ./Velmora-Pinvale "$@"
