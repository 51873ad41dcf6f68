# One build at a time in a build folder: tools/build.sh's and the fuzz
# scripts'. Sourced, after tools/signals.sh (the wait runs through
# run_tree, so that a signal ends it at once):
#   take_build_turn FOLDER [SHOWN]   waits for the build that holds FOLDER,
#                                    saying "<script>: another build in
#                                    SHOWN/ is running; waiting for it";
#                                    SHOWN is FOLDER, relative to the clone,
#                                    by default
#   end_build_turn                   lets the next build start (the fuzz
#                                    scripts end their turn once built: the
#                                    fuzzers built there run side by side)
# The turn is held through the script's descriptor, by every process it
# starts too, until end_build_turn or the last of them ends.

take_build_turn() {
  local shown=${2:-${1#"$root"/}}
  mkdir -p "$1"
  exec {build_lock}>"$1/.build-lock"
  if ! flock -n "$build_lock"; then
    echo "$(basename "$0"): another build in $shown/ is running; waiting for it" >&2
    run_tree flock "$build_lock"
  fi
}

end_build_turn() {
  exec {build_lock}>&-
}
