#!/usr/bin/env bash
# Plays where no display is reachable: the player given first, with the
# switches after it, in the working directory (where its data pack lies), on
# a virtual screen of the size the switches ask for. The full-screen window
# takes the screen's own size, so a larger screen would render every frame at
# that size. ./play.sh ends with it when it finds no display:
#   tools/play_virtual.sh ./Velmora-Pinvale -640x480
# Exit status: the player's; 130 on INT (Ctrl-C), 143 on TERM (kill), 129 on
# HUP (the terminal closed). The player and its screen end with the script,
# however it ends. -h or --help prints this usage; no player, or an option
# in its place, prints it and ends with status 2, before any screen starts.
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/usage.sh"
help_if_asked "${1:-}"
[ $# -gt 0 ] || refuse "the first argument is the player to run"
[[ $1 != -* ]] || refuse "unknown option: $1"
player=$1
shift
size=$(bash "$tools/screen_size.sh" "$@")
echo "play.sh: no display, so the production plays on a virtual ${size} screen nobody sees;" \
  "to watch it, run ./play.sh where DISPLAY names a display you see (a desktop session, or ssh -X)" >&2
. "$tools/virtual_screen.sh"
. "$tools/signals.sh"
# The player ends first, then its screen.
exit_on_signals stop_virtual_screen
if ! start_virtual_screen "$size"; then
  virtual_screen_failed "play.sh: Xvfb did not start"
  exit 1
fi
run_tree "$player" "$@"
