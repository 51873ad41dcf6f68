# How the project's scripts end on a signal, and how they end what they
# started. Sourced, not run:
#   . "$tools/signals.sh"
#   exit_on_signals ['cleanup']   INT, TERM and HUP end the script with 130,
#                                 143 and 129; at exit, end_tree, then cleanup,
#                                 which must end within seconds
#   run_tree COMMAND [ARGS...]    runs COMMAND and returns its status
# Without the traps bash takes a foreground child that caught INT and exited
# 0 (sox closes its cut-short file and succeeds) as the signal handled, and
# carries on with the next step as though the child had finished its work.
# With them it still acts only once that child returns: run_tree waits for
# its command in the background, so the traps run the moment a signal comes.

# Every process run_tree starts, and everything those start, carries this
# mark in its environment: end_tree finds them after their parent has gone
# and they were handed to init, or in process groups of their own. The
# script's own id keeps the marks of nested scripts apart.
tree_mark="VELMORA_TREE_$$=1"

# Once a signal has come, or the script ends, the script ignores further
# ones: under make, or under a script that ends its own tree the same way,
# a second signal comes moments after the first, and would otherwise end
# the script before its cleanup. What end_tree and the cleanup run (a sleep,
# a grep, an rm) ignores them too, and a failing one does not stop the rest.
# The cleanup is bounded: end_tree and the caller's own ends take a few
# seconds at most.
exit_on_signals() {
  local ignore="trap '' INT TERM HUP"
  trap "$ignore; set +e; end_tree; ${1:-}" EXIT
  trap "$ignore; exit 130" INT
  trap "$ignore; exit 143" TERM
  trap "$ignore; exit 129" HUP
}

run_tree() {
  # A script's background command ignores INT and QUIT; restored, a Ctrl-C
  # reaches it as it would reach a foreground one.
  ( trap - INT QUIT; exec env "$tree_mark" "$@" ) &
  local status=0
  wait "$!" || status=$?
  return "$status"
}

# The processes that carry this script's mark; a zombie has no environment
# left to read, so an ended process is not listed. A process in the middle
# of an exec shows no environment for a moment either: its mark is read
# again once the exec is done, or a child caught there, just as the signal
# came, would live on. One deadline bounds the looks again for the whole
# call (a few seconds, for a loaded machine), and the waits between them
# start no process.
tree_pids() {
  local dir entries entry deadline=$((${EPOCHREALTIME//[!0-9]/} + 3000000)) nap=""
  for dir in /proc/[0-9]*; do
    while ! read_environment "$dir" && ((${EPOCHREALTIME//[!0-9]/} < deadline)); do
      # A read that times out on a pipe nobody writes to: bash's own sleep.
      [ -n "$nap" ] || exec {nap}<> <(:)
      read -r -t 0.01 -u "$nap" || true
    done
    for entry in "${entries[@]}"; do
      if [ "$entry" = "$tree_mark" ]; then
        echo "${dir#/proc/}"
        break
      fi
    done
  done
  [ -z "$nap" ] || exec {nap}<&-
}

# The environment of the process of /proc/PID as $entries, empty once it
# has gone; false while the process is in the middle of an exec. Emptied
# first: a read that fails (the process ended since the listing) would
# leave the last process's entries, and its mark, in place.
read_environment() {
  entries=()
  mapfile -d '' entries 2>/dev/null <"$1/environ" || return 0
  [ ${#entries[@]} -eq 0 ] || return 0
  ! mid_exec "$1" || return 1
  # The exec may have ended between the two looks.
  mapfile -d '' entries 2>/dev/null <"$1/environ" || true
}

# Whether the process of /proc/PID is in the middle of an exec: neither
# environment nor command line, not even an empty word (a process may be
# started with an empty first word, or without words and environment: the
# kernel then gives it one empty word), and yet no zombie, not exiting and
# no kernel thread (flags 0x4 and 0x200000), which have none for good.
mid_exec() {
  local dir=$1 stat words=()
  read -r stat 2>/dev/null <"$dir/stat" || return 1
  set -- ${stat##*") "}
  [[ $1 != [ZX] ]] && (( ($7 & 0x200004) == 0 )) || return 1
  mapfile -d '' words 2>/dev/null <"$dir/cmdline" || return 1
  [ ${#words[@]} -eq 0 ]
}

# TERM once to each marked process, so that each ends its own way (a script
# stops its player, then its screen); KILL to what still stands after 3 s.
# Watched through /proc, not waited for: once a trapped signal has cut
# run_tree's wait short, bash's wait for that child in the exit trap can
# block until every other child of the script has ended too (its virtual
# screen, which only the cleanup after end_tree stops).
end_tree() {
  local signalled=" " pid round left
  for round in $(seq 50); do
    left=""
    for pid in $(tree_pids); do
      left=1
      if [[ $signalled != *" $pid "* ]]; then
        kill "$pid" 2>/dev/null || true
        signalled+="$pid "
      elif [ "$round" -gt 30 ]; then
        kill -KILL "$pid" 2>/dev/null || true
      fi
    done
    [ -n "$left" ] || break
    sleep 0.1
  done
}
