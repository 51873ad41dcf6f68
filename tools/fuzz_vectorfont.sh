#!/usr/bin/env bash
# Fuzzes vector text (the font check, then every text mode) over any bytes as a
# font file, with stb_truetype compiled in under the sanitizers. Seeds: the
# hostile fonts of tests/data (small fonts with one field broken),
# our own fuzzing's findings and small CFF fonts.
#
#   tools/fuzz_vectorfont.sh [seconds]      build, then fuzz (default 600 s)
#   tools/fuzz_vectorfont.sh build          build only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/fuzz_shared.sh"
fuzz_mode "$@"
cff_font_seeds "$root/build-fuzz/cff-seeds"
FUZZ_DICT=$root/fuzz/fonts.dict exec bash "$root/tools/fuzz_run.sh" vectorfont "$mode" "$testdata"/hostile/*.ttf "$root"/tests/render/fonts/*.ttf \
  "$root"/build-fuzz/cff-seeds/*.otf
