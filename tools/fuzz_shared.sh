# Sourced by the fuzz scripts, not run: $testdata holds the real files
# written by other tools (tests/data). INT, TERM and HUP end a script with
# 130, 143 and 129, and with it what it runs through run_tree (cmake, make,
# the compilers, the generators of seeds): left running, they would go on
# writing into a build folder that the next build uses.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  echo "fuzz_shared.sh: sourced by the fuzz scripts, not run; run one of them (tools/fuzz_*.sh -h)" >&2
  exit 2
fi
testdata="$root/tests/data"
. "$root/tools/usage.sh"
. "$root/tools/signals.sh"
. "$root/tools/build_turn.sh"
exit_on_signals

# The script's one argument, the seconds to fuzz or "build", as $mode (600
# when none is given): -h or --help prints the usage; anything else (an
# option, seconds that are not a whole number from 1 to 999999999, a second
# argument) is refused before anything is built or made. libFuzzer reads a
# time it cannot take as 0, and fuzzes for ever; past nine digits its int
# overflows.
fuzz_mode() {
  help_if_asked "${1:-}"
  [ $# -le 1 ] || refuse "takes one argument, the seconds or build, not $#"
  mode=${1-600}
  [ "$mode" != build ] || return 0
  [[ $mode != -* ]] || refuse "unknown option: $mode"
  [[ $mode =~ ^[0-9]{1,9}$ ]] && ((10#$mode > 0)) ||
    refuse "not a whole number of seconds from 1 to 999999999, nor build: $mode"
}

# clang keeps the objects of a command that compiles and links in TMPDIR
# until it has linked, and a signal leaves them there. A script that
# compiles so gives its compilers $compiler_tmp, a folder in its build
# folder $1 (whose build turn it holds) that its end removes; the folders
# of builds killed outright, which ran no end, go first. Their name is the
# fuzz scripts' own: $1 is the user's FUZZ_OUT, perhaps /tmp or a home
# folder, where mktemp's default names are other programs' folders. Removed
# by hand before the script hands over to the fuzzer, whose exec runs no end.
make_compiler_tmp() {
  rm -rf "$1"/velmora-fuzz-compiler-tmp.*
  compiler_tmp=$(mktemp -d "$1/velmora-fuzz-compiler-tmp.XXXXXX")
  exit_on_signals 'rm -rf "$compiler_tmp"'
}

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
    run_tree /usr/bin/python3 -m fontTools.subset "$font" --text='AOg&' --drop-tables+=GPOS,GSUB,GDEF,name,OS/2,post \
      --output-file="$1/$(basename "$font" .otf)-AOg.otf" 2>/dev/null
  done
}

# Runs its arguments where a GL context can be made, for the targets that
# hold one: on the display in $DISPLAY when it answers, else on a virtual
# screen of their own (tools/virtual_screen.sh, as ./play.sh and ./test.sh
# use), said in one line and stopped when the script ends. Without one such
# a target stops at its first step with no word of why. Waited for in the
# background (run_tree): INT, TERM and HUP end the target at once, not when
# its fuzz time is up, and the script with 130, 143 or 129.
on_a_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    run_tree "$@"
    return
  fi
  . "$root/tools/virtual_screen.sh"
  exit_on_signals stop_virtual_screen
  if ! start_virtual_screen 640x480; then
    virtual_screen_failed "$(basename "$0"): no display reachable, and Xvfb did not start"
    return 1
  fi
  echo "$(basename "$0"): no display reachable: running on a virtual screen of its own ($DISPLAY)" >&2
  run_tree "$@"
}
