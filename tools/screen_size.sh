#!/usr/bin/env bash
# The full-screen size the player requests for a command line, printed as
# WIDTHxHEIGHT:
#   tools/screen_size.sh [switches]
# ./play.sh opens its virtual screen at this size, so that the window the
# player asks for is the window it gets. The rule is the player's own
# (ScanCommandLine): a switch counts wherever it occurs, even inside a longer
# word; the size switches are tried in this fixed order and the last one
# present wins, whatever their order on the command line; none gives
# 1920x1080. tests/application/StartupTest.cpp holds the two to the same
# answers.
set -euo pipefail
line=" $*"
size=1920x1080
for s in 640x480 800x600 1280x720 1600x900 1920x1080 3840x2160; do
  case $line in *"-$s"*) size=$s ;; esac
done
echo "$size"
