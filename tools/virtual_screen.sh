# A private virtual screen (Xvfb) for a script with no display to draw on.
# Sourced, not run:
#   . "$root/tools/virtual_screen.sh"
#   trap stop_virtual_screen EXIT
#   start_virtual_screen 1280x720 || exit 1   # then DISPLAY names it
# Xvfb picks a free display itself (-displayfd) and writes the number once it
# accepts clients: a display number picked here could already be taken by
# another server, and the script would then draw on someone else's screen.
virtual_screen_pid=""
virtual_screen_file=""

# Starts the screen at WIDTHxHEIGHT and exports DISPLAY; fails when Xvfb
# does not start within 30 s.
start_virtual_screen() {
  virtual_screen_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$virtual_screen_file" >/dev/null 2>&1 &
  virtual_screen_pid=$!
  for _ in $(seq 300); do
    [ -s "$virtual_screen_file" ] && break
    kill -0 "$virtual_screen_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$virtual_screen_file" ] || return 1
  export DISPLAY=":$(head -n 1 "$virtual_screen_file")"
}

# Ends the screen started here, by its process id, and waits until it has
# gone; nothing when none was started.
stop_virtual_screen() {
  if [ -n "$virtual_screen_pid" ]; then
    kill "$virtual_screen_pid" 2>/dev/null || true
    wait "$virtual_screen_pid" 2>/dev/null || true
    virtual_screen_pid=""
  fi
  if [ -n "$virtual_screen_file" ]; then rm -f "$virtual_screen_file"; fi
}
