#!/usr/bin/env bash
# Builds everything and runs every test under one virtual display.
#   ./test.sh [ctest options]              the plain build, in build/
#   ./test.sh --sanitize [ctest options]   the AddressSanitizer and
#       UndefinedBehaviorSanitizer build, in build-asan/, leak checks on
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
builddir=build
# INT, TERM and HUP end the run with 130, 143 and 129, and with it the build
# or ctest and everything those started (test binaries, players, their own
# virtual screens), then the run's own screen, then the run's folder.
. "$root/tools/signals.sh"
. "$root/tools/virtual_screen.sh"
run_folder=""
end_run() {
  stop_virtual_screen
  if [ -n "$run_folder" ]; then rm -rf "$run_folder"; fi
}
exit_on_signals end_run
# Everything the run starts keeps its temporary files in the run's own
# folder (TMPDIR), removed however the run ends: a test that a signal ends
# has no time to remove its own (each a copy of a data pack).
run_folder=$(mktemp -d "${TMPDIR:-/tmp}/velmora-run-XXXXXX")
export TMPDIR=$run_folder
if [ "${1:-}" = "--sanitize" ]; then
  shift
  builddir=build-asan
  run_tree bash "$root/tools/build.sh" "$builddir" -DVELMORA_ASAN=ON
  # Leak checks on, with the system libraries' own leaks that
  # tools/lsan.supp lists suppressed (the file says why). A request the
  # allocator cannot meet returns null, as it does without the sanitizer:
  # the pack's test of an entry larger than memory relies on it.
  # The runtime's watch on __tls_get_addr is off: it guesses the extent of a
  # loaded library's thread-local block (Mesa's and LLVM's) from the 16 bytes
  # before it whenever the block starts 16 bytes into a page, a layout of old
  # glibc. Today's glibc takes the block from malloc, so those bytes are the
  # allocator's own header; the leak check then scans a made-up range and its
  # tracer dies at exit ("Tracer caught signal 11"), in whichever process the
  # heap happens to put the block there (with two llvmpipe threads, often).
  # Every other block gets no extent at all, so the watch scans nothing.
  export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
  export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  run_tree bash "$root/tools/build.sh"
fi

# One Xvfb for the whole run, stopped by its process id however the run ends.
if ! start_virtual_screen 1280x720; then
  virtual_screen_failed "test.sh: Xvfb did not start"
  exit 1
fi

export SDL_AUDIODRIVER=dummy
cd "$root/$builddir"
run_tree ctest --output-on-failure -j"$(nproc)" "$@"
