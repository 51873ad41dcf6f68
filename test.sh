#!/usr/bin/env bash
# usage: ./test.sh [--sanitize] [ctest options]
# Builds everything, then runs every test under one virtual display, in build/;
# with --sanitize (first), the AddressSanitizer and UndefinedBehaviorSanitizer
# build, in build-asan/, leak checks on. The options after it are ctest's
# (ctest --help lists them), e.g.
#   -R Expression      only the tests whose names hold "Expression"
#   -E Production      all but those
#   -N                 list the tests (after the build) without running them
#   -j4 --timeout 600 --repeat until-fail:3 --stop-on-failure -V
#   --version          ctest's version (--help-* its help), building nothing
# -h or --help prints this usage and builds nothing; any other argument
# prints it and ends with status 2, before any build.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
builddir=build
. "$root/tools/usage.sh"
# ctest passes over a word it does not know without a word, so a typo
# (--sanitze) or a missing option (Expression for -R Expression) would run
# the whole suite, after a build of minutes. Its options are those of
# `ctest --help` (cmake 3.25), by what follows them there: nothing; a value
# ("-R <regex>"), the next word whatever it is; a value in brackets, or none
# shown for an option that takes one (--test-load), the next word unless it
# is an option; or the rest of the line (another project's build and test).
ctest_flags=" -V --verbose -VV --extra-verbose -Q --quiet -N --show-only -F -U --union --progress --debug
  --output-on-failure --stop-on-failure --rerun-failed --schedule-random --print-labels --list-presets
  --no-label-summary --no-subproject-summary --force-new-ctest-process --tomorrow-tag --http1.0
  --no-compress-output --build-nocmake --build-two-config --build-noclean "
# ctest's own ways to ask for its help: the usage here, which says where
# ctest's options are listed, rather than ctest's help after a build.
help_forms=" -h -H --help -help -usage /? "
ctest_valued=" -R --tests-regex -E --exclude-regex -L --label-regex -LE --label-exclude -j --parallel -C
  --build-config -O --output-log -FA --fixture-exclude-any -FS --fixture-exclude-setup -FC
  --fixture-exclude-cleanup -D --dashboard -M --test-model -T --test-action -S --script -SP
  --script-new-process -A --add-notes --preset --group --repeat --repeat-until-fail --timeout --stop-time
  --max-width --test-dir --output-junit --resource-spec-file --test-output-size-passed
  --test-output-size-failed --test-output-truncation --extra-submit --help-command --help-manual
  --help-module --help-policy --help-property --help-variable "
ctest_optional=" -I --tests-information --interactive-debug-mode --version -version /V --help-full
  --help-manual-list --help-command-list --help-commands --help-module-list --help-modules
  --help-policy-list --help-policies --help-property-list --help-properties --help-variable-list
  --help-variables --test-load --test-timeout --overwrite --submit-index --build-target --build-run-dir
  --build-exe-dir --build-generator --build-generator-platform --build-generator-toolset --build-project
  --build-makeprogram --build-config-sample "
ctest_rest=" --build-and-test --build-options --test-command "
# ctest's options that print (its version, its help) and end, wherever they
# stand among its arguments, without a test run: a build first would only
# keep them waiting, so ctest gets them once setup.sh has installed it.
ctest_informs=" --version -version /V --help-full --help-manual-list --help-command-list --help-commands
  --help-module-list --help-modules --help-policy-list --help-policies --help-property-list
  --help-properties --help-variable-list --help-variables --help-command --help-manual --help-module
  --help-policy --help-property --help-variable "
# Whether the word is one of the list's, taken whole.
in_list() { [[ -n $1 && $1 != *[[:space:]]* && " ${2//$'\n'/ } " == *" $1 "* ]]; }
check_options() {
  while [ $# -gt 0 ]; do
    local word=$1
    shift
    if in_list "$word" "$help_forms"; then
      show_help
    elif in_list "$word" "$ctest_rest"; then
      return 0
    elif in_list "$word" "$ctest_valued"; then
      [ $# -gt 0 ] || refuse "$word takes a value"
      shift
    elif in_list "$word" "$ctest_optional"; then
      if [ $# -gt 0 ] && [[ $1 != -* ]]; then shift; fi
    elif [ "$word" = --sanitize ]; then
      refuse "--sanitize comes first, before the ctest options"
    elif ! in_list "$word" "$ctest_flags" && ! [[ $word =~ ^(-j[0-9]+|--(preset|show-only|no-tests)=.+)$ ]]; then
      refuse "neither test.sh nor ctest takes $word"
    fi
  done
}
if [ "${1:-}" = "--sanitize" ]; then check_options "${@:2}"; else check_options "$@"; fi
for word in "$@"; do
  if in_list "$word" "$ctest_informs"; then
    bash "$root/tools/setup.sh"
    [ "$1" != --sanitize ] || shift
    exec ctest "$@"
  fi
done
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
