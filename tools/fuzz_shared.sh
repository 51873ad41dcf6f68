# Sourced by the fuzz scripts: $testdata holds the real files written by
# other tools (tests/data).
testdata="$root/tests/data"

# Small CFF-flavoured fonts cut from real OpenType fonts (global and local
# subroutines, hint masks) as seeds for the font targets, written to $1 when
# Debian's python3-fonttools is installed.
cff_font_seeds() {
  mkdir -p "$1"
  if ! /usr/bin/python3 -c 'import fontTools' 2>/dev/null; then
    echo "no python3-fonttools: the font targets start without CFF seeds" >&2
    return 0
  fi
  local font
  for font in /usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf /usr/share/fonts/opentype/freefont/FreeSerif.otf; do
    [ -f "$font" ] || continue
    /usr/bin/python3 -m fontTools.subset "$font" --text='AOg&' --drop-tables+=GPOS,GSUB,GDEF,name,OS/2,post \
      --output-file="$1/$(basename "$font" .otf)-AOg.otf" 2>/dev/null
  done
}

# Runs its arguments where a GL context can be made, for the targets that
# hold one: on the display in $DISPLAY when it answers, else on a virtual
# screen of their own (tools/virtual_screen.sh, as ./play.sh and ./test.sh
# use), said in one line and stopped when the script ends. Without one such
# a target stops at its first step with no word of why.
on_a_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    "$@"
    return
  fi
  . "$root/tools/virtual_screen.sh"
  trap stop_virtual_screen EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  if ! start_virtual_screen 640x480; then
    echo "$(basename "$0"): no display reachable, and Xvfb did not start" >&2
    return 1
  fi
  echo "$(basename "$0"): no display reachable: running on a virtual screen of its own ($DISPLAY)" >&2
  "$@"
}
