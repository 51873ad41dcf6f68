#!/usr/bin/env bash
# Fuzzes the reader of a pack's central directory (production_shots' check
# of the pack against demo/Data): any bytes as an archive. Seeds:
# fuzz/zipdir/seeds, small packs zipped as the pack build zips (every entry
# encrypted), one with a folder entry and an archive comment, one after
# bytes that are not the archive's.
#
#   tools/fuzz_zipdir.sh [seconds]      build, then fuzz (default 600 s)
#   tools/fuzz_zipdir.sh build          build only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/fuzz_shared.sh"
fuzz_mode "$@"
exec bash "$root/tools/fuzz_run.sh" zipdir "$mode"
