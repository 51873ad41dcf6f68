#!/usr/bin/env bash
# The README's pictures: one screenshot of each scene of the sample
# production, taken from the player's frames at fixed 1/60 s steps at
# 640x360 (production_shots, built with everything) and written as small
# PNGs into docs/. Run it again whenever the production changes:
#   tools/screenshots.sh
# It needs a display (it starts a virtual one when there is none,
# tools/virtual_screen.sh) and pngquant, which it installs when missing.
# INT, TERM and HUP end it with 130, 143 and 129, and with it the build, the
# shooter and the virtual screen; its folder of frames goes too. It takes
# no argument; -h or --help prints this usage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/usage.sh"
help_if_asked "${1:-}"
[ $# -eq 0 ] || refuse "takes no argument: $1"
build="$root/build"
. "$root/tools/signals.sh"
. "$root/tools/virtual_screen.sh"
shots=""
# The shooter ends first, then its screen.
exit_on_signals 'stop_virtual_screen; rm -rf "$shots"'

# A frame well inside each scene, away from its cross-fades: the shooter
# takes every 12th frame (five a second), and these are kept. The vector
# art's is caught mid-morph, the large gear's teeth still around a head
# already in profile, above the title.
scenes=("480 01-dawn" "1440 02-depths" "2400 03-rings" "3396 04-vector-art"
        "3840 05-scene-3d" "4500 06-images-particles" "5400 07-screen-wall" "6000 08-night")

if ! command -v pngquant >/dev/null; then
  apt-get install -y --no-install-recommends pngquant >/dev/null
fi
[ -x "$build/production_shots" ] || run_tree bash "$root/tools/build.sh"

shots=$(mktemp -d)
if [ -z "${DISPLAY:-}" ] && ! start_virtual_screen 1280x720; then
  virtual_screen_failed "screenshots.sh: Xvfb did not start"
  exit 1
fi
cd "$build"
run_tree env SDL_AUDIODRIVER=dummy "$build/production_shots" shoot "$shots" 640 360 12 0

mkdir -p "$root/docs"
for scene in "${scenes[@]}"; do
  read -r frame name <<<"$scene"
  printf -v file "frame_%05d.png" "$frame"
  # The screen wall's sixteen small, noisy screens reach a quality of 59
  # in 256 colours, the other scenes 80 and more; below 50 pngquant gives
  # up (exit 99) and, with set -e, the pictures after it were left out.
  pngquant --force --quality 50-90 --speed 1 --output "$root/docs/$name.png" "$shots/$file"
done
du -ch "$root"/docs/*.png | tail -n 1
