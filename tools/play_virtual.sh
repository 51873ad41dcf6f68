#!/usr/bin/env bash
# Plays where no display is reachable: the player given first, with the
# switches after it, in the working directory (where its data pack lies), on
# a virtual screen of the size the switches ask for. The full-screen window
# takes the screen's own size, so a larger screen would render every frame at
# that size. ./play.sh ends with it when it finds no display:
#   tools/play_virtual.sh ./Velmora-Pinvale -640x480
# Exit status: the player's; 130 on INT (Ctrl-C), 143 on TERM (kill). The
# player and its screen end with the script, however it ends.
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
player=$1
shift
size=$(bash "$tools/screen_size.sh" "$@")
echo "play.sh: no display, so the production plays on a virtual ${size} screen nobody sees;" \
  "to watch it, run ./play.sh where DISPLAY names a display you see (a desktop session, or ssh -X)" >&2
. "$tools/virtual_screen.sh"
player_pid=""
# The player ends first, then its screen.
stop_play() {
  if [ -n "$player_pid" ]; then
    kill "$player_pid" 2>/dev/null || true
    wait "$player_pid" 2>/dev/null || true
  fi
  stop_virtual_screen
}
trap stop_play EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
if ! start_virtual_screen "$size"; then
  echo "play.sh: Xvfb did not start" >&2
  exit 1
fi
# Waited for in the background: the shell runs its traps as soon as a
# signal comes, not once a foreground player has ended.
"$player" "$@" &
player_pid=$!
status=0
wait "$player_pid" || status=$?
player_pid=""
exit "$status"
