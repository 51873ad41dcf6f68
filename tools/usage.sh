# How the project's scripts answer for their arguments: a script's usage is
# its header comment, the lines after the first that start with "#", so that
# what it prints and what a reader of the script finds say the same. Sourced,
# not run, before anything is built or made:
#   . "$tools/usage.sh"
#   show_help            the usage on stdout, status 0
#   help_if_asked WORD   show_help for -h or --help
#   refuse MESSAGE       "<script>: MESSAGE", then the usage, on stderr;
#                        status 2

usage() {
  sed -n '2,${/^#/!q; s/^# \{0,1\}//; p}' "$0"
}

show_help() {
  usage
  exit 0
}

help_if_asked() {
  if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then show_help; fi
}

refuse() {
  echo "$(basename "$0"): $1" >&2
  usage >&2
  exit 2
}
