#!/usr/bin/env bash
# Fuzzes the curve view: a key list and a script of GUI frames played
# against the widget, its delegate, the key-frame driver and the effect base
# in a headless Dear ImGui context (no GL, no data pack). Seeds:
# fuzz/curve_edit/seeds.
#
#   tools/fuzz_curve_edit.sh [seconds]      build, then fuzz (default 600 s)
#   tools/fuzz_curve_edit.sh build          build only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/fuzz_shared.sh"
fuzz_mode "$@"
FUZZ_MAX_LEN=${FUZZ_MAX_LEN:-4096} exec bash "$root/tools/fuzz_run.sh" curve_edit "$mode"
