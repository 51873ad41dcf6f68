#!/usr/bin/env bash
# The screen wall's sixteen animated BPG screens (tools/make_screens.py,
# encoded with tools/bpg_writer.py over x265):
#   bpg/screen01.bpg .. bpg/screen16.bpg
# Encoded once per build tree: the files are cached in the staging folder
# that holds each pack build's own folder (<staging>/<run>/Data, the argument),
# keyed by the two scripts.
set -euo pipefail
. "$(dirname "$0")/../signals.sh"
exit_on_signals
data=$1
tools=$(cd "$(dirname "$0")/.." && pwd)
python3 "$tools/make_screens.py" "$data/bpg" "$data/../../bpg-screens-cache"
