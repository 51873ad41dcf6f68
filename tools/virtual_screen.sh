# A private virtual screen (Xvfb) for a script with no display to draw on.
# Sourced, not run, and called from the script's own shell (not a subshell):
#   . "$root/tools/virtual_screen.sh"
#   trap stop_virtual_screen EXIT
#   if ! start_virtual_screen 1280x720; then      # then DISPLAY names it
#     virtual_screen_failed "x.sh: Xvfb did not start"; exit 1
#   fi
# Xvfb picks a free display itself (-displayfd) and writes the number once it
# accepts clients: a display number picked here could already be taken by
# another server, and the script would then draw on someone else's screen.
# Should it still find its number in use, the next numbers are tried.
#
# The server runs in a session of its own: a hang-up or a Ctrl-C that a
# terminal sends to the script's process group does not reach it. An X
# server takes a hang-up for "reset", not "exit", and a TERM that comes
# while it resets can go unheeded. The script ends it (TERM, then KILL when
# it lingers), and should the script itself be killed outright, the server
# gets TERM as it goes.
virtual_screen_pid=""
virtual_screen_file=""
virtual_screen_log=""
virtual_screen_late=""

# Starts the screen at WIDTHxHEIGHT and exports DISPLAY; fails when Xvfb
# does not start within 30 s, or still finds its display in use at the
# tenth try. virtual_screen_failed then says why.
start_virtual_screen() {
  virtual_screen_late=""
  virtual_screen_file=$(mktemp)
  virtual_screen_log=$(mktemp)
  local display=""
  for _ in $(seq 10); do
    launch_virtual_screen "$1" $display
    if wait_for_virtual_screen; then
      export DISPLAY=":$(head -n 1 "$virtual_screen_file")"
      return 0
    fi
    end_virtual_screen_process
    display=$(display_after_one_in_use "$display") || return 1
  done
  return 1
}

# Xvfb at WIDTHxHEIGHT, on the display given second (":N") or on one it
# picks; its messages go to the log, its display number to the file.
launch_virtual_screen() {
  setsid setpriv --pdeathsig TERM Xvfb ${2:-} -displayfd 3 -screen 0 "${1}x24" -nolisten tcp \
    3>"$virtual_screen_file" >/dev/null 2>"$virtual_screen_log" &
  virtual_screen_pid=$!
}

# Waits until the screen has written its number (true), or has ended or
# not done so within 30 s (false, and virtual_screen_late set).
wait_for_virtual_screen() {
  for _ in $(seq 300); do
    [ -s "$virtual_screen_file" ] && return 0
    virtual_screen_running || return 1
    sleep 0.1
  done
  [ -s "$virtual_screen_file" ] && return 0
  virtual_screen_late=" within 30 s"
  return 1
}

# The display to try after Xvfb found the one it tried ($1, or the one it
# picked) in use, as ":N": the next one whose socket and lock file no
# server holds. Fails when the log names another cause.
display_after_one_in_use() {
  local n
  n=$(sed -n 's/.*already active for display \([0-9][0-9]*\).*/\1/p' "$virtual_screen_log" | tail -n 1)
  if [ -z "$n" ]; then
    grep -qi "already running" "$virtual_screen_log" || return 1
    n=${1#:}
  fi
  n=$((${n:-0} + 1))
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  echo ":$n"
}

# Says the line given, then the last lines Xvfb wrote before it failed,
# without its "(EE)" marks and blank lines.
virtual_screen_failed() {
  local said
  said=$(sed 's/(EE)//g; s/^[[:space:]]*//; s/[[:space:]]*$//; /^$/d' "$virtual_screen_log" 2>/dev/null | tail -n 4)
  if [ -z "$said" ]; then
    echo "$1$virtual_screen_late; Xvfb wrote nothing" >&2
  else
    echo "$1$virtual_screen_late; Xvfb's last words:" >&2
    sed 's/^/  /' <<<"$said" >&2
  fi
}

# Whether the screen's process still runs (a zombie has ended).
virtual_screen_running() {
  local stat
  stat=$(cat "/proc/$virtual_screen_pid/stat" 2>/dev/null) || return 1
  [[ $stat != *") Z "* ]]
}

# Whether a process of the screen's group still runs (zombies have ended).
# Its session is its own, so the group is the server and what it started:
# while it starts, the keyboard compiler (sh -c xkbcomp ...) among them.
virtual_screen_group_running() {
  local stat rest
  for stat in /proc/[0-9]*/stat; do
    read -r rest 2>/dev/null <"$stat" || continue
    rest=${rest##*) }
    # State, parent, group.
    read -r -a rest <<<"$rest"
    [ "${rest[2]}" = "$virtual_screen_pid" ] && [ "${rest[0]}" != Z ] && return 0
  done
  return 1
}

# TERM to the screen's group, up to 3 s to go, then KILL: a signal to the
# server alone left the keyboard compiler it was running behind the
# script. Watched through /proc rather than waited for, as end_tree of
# tools/signals.sh says why.
end_virtual_screen_process() {
  local round
  kill -TERM -- "-$virtual_screen_pid" 2>/dev/null || kill "$virtual_screen_pid" 2>/dev/null || true
  for round in $(seq 50); do
    virtual_screen_group_running || break
    if [ "$round" -eq 30 ]; then kill -KILL -- "-$virtual_screen_pid" 2>/dev/null || true; fi
    sleep 0.1
  done
  virtual_screen_pid=""
}

# Ends the screen started here and waits until it has gone; nothing when
# none was started.
stop_virtual_screen() {
  if [ -n "$virtual_screen_pid" ]; then end_virtual_screen_process; fi
  rm -f "$virtual_screen_file" "$virtual_screen_log"
}
