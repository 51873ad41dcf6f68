#!/usr/bin/env bash
# Fuzzes the sequence-file loader (JSON, items of every class, properties,
# drivers and expressions). Seeds: fuzz/sequence/seeds and the production's
# sequence files. Shader effects compile their programs while loading, so
# it needs a display: without a reachable one it runs on a virtual screen of
# its own (tools/virtual_screen.sh). The system libraries' own leaks of tools/lsan.supp are
# suppressed, and the runtime's watch on the GL libraries' thread-local
# blocks is off, as in the sanitized tests (test.sh says why).
#
#   tools/fuzz_sequence.sh [seconds]      build, then fuzz (default 600 s)
#   tools/fuzz_sequence.sh build          build only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/fuzz_shared.sh"
fuzz_mode "$@"
export ASAN_OPTIONS="intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
FUZZ_MAX_LEN=${FUZZ_MAX_LEN:-65536} on_a_display bash "$root/tools/fuzz_run.sh" sequence "$mode" "$root"/demo/Data/seq/*.seq
