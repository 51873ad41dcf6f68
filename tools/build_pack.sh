#!/usr/bin/env bash
# Builds the sample production's data pack.
#   build_pack.sh <demo/Data> <staging dir> <output .sts> [<generated Data>]
# Copies the hand-written sources (a linked file or folder as what it leads
# to: the entry is the link's path, its contents those of the file linked
# to), then the assets our compiled tools made into the optional generated
# Data folder (the build keeps them between packs), runs every generator in
# tools/generate/ (each gets the staging Data folder as its argument),
# writes the load list "csv/demo.csv" (a file of that name in <demo/Data>
# would be overwritten by it, and is refused at once: a pack without it, or
# with it in place of the list, would not be the one its sources describe)
# and zips the lot with every entry encrypted under the pack password.
# Directory entries are left out: they cannot be encrypted, and a plain
# entry fails to open in the player.
# Each run stages and zips in a folder of its own inside the staging folder
# (velmora-pack-run.*, a name no other program gives its folders),
# removed however the run ends (zip's temporary file goes with it), so two
# builds of one tree at once (two terminals, ./play.sh beside ./test.sh)
# neither clear nor overwrite each other's files. The pack is moved into
# place only once every generator has succeeded and the zip holds every entry
# of the load list: a build cut short by INT, TERM or HUP ends with 130, 143
# or 129, ends the generator or zip it ran, and leaves whatever pack stood
# there before (none, or a whole one), so that the next build makes the pack
# again instead of keeping a half-made one that is newer than its sources.
# Once the pack is in place the build is done: a signal after that moment
# no longer fails it. make deletes the new pack all the same when the signal
# reaches make too (a Ctrl-C or a hang-up to the whole group, or
# tools/build.sh ending its tree), as it deletes every target whose recipe
# it was running: that build leaves no pack, and the next one makes it again.
# A build killed outright (KILL) cannot remove its own folder: every running
# build holds a shared lock on the staging folder, and one that finds itself
# alone there (it gets the lock for itself) removes the folders of such
# builds before it makes its own.
# File names are bytes to every text tool here (the C locale): in a UTF-8
# one, sed's .* stops at a byte that is not UTF-8, as in a Latin-1 name. A
# name holding a line break, which no line of the load list can hold, stops
# the build at once.
# The generators' temporary files go to a folder inside the run's own
# (TMPDIR), so that a build killed outright leaves none in the system's.
# The last pack's files stay in <staging dir>/Data to look at or listen to.
set -euo pipefail
src=$(cd "$1" && pwd)
mkdir -p "$2"
stage=$(cd "$2" && pwd)
out=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
# What no build can make right: each is named, and the build stops before
# it stages anything.
refuse() {
  echo "build_pack.sh: $1" >&2
  exit 1
}
if [ -e "$src/csv/demo.csv" ] || [ -L "$src/csv/demo.csv" ]; then
  refuse "$src/csv/demo.csv: the pack's load list is written there, over it; give that file another name"
fi
if [ -d "$out" ]; then
  refuse "$out is a folder; the pack is written there: remove it"
fi
broken=$(LC_ALL=C find -L "$src" -name $'*\n*' -print -quit)
if [ -n "$broken" ]; then
  refuse "${broken//$'\n'/\\n}: a name holding a line break, which the pack's load list cannot hold; rename it"
fi
generated=${4:-}
password='Quiet lanterns drift over amber fields.'
tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/signals.sh"
run=""
exit_on_signals 'rm -rf "$run"'
# The lock is held through this script's descriptor, by every process it
# starts too, and goes when the last of them ends.
exec {stage_lock}<"$stage"
if flock -n -x "$stage_lock"; then
  rm -rf "$stage"/velmora-pack-run.*
fi
flock -s "$stage_lock"
run=$(mktemp -d "$stage/velmora-pack-run.XXXXXX")
data=$run/Data
export TMPDIR=$run/tmp
mkdir -p "$data" "$TMPDIR"
cp -rL "$src/." "$data/"
if [ -n "$generated" ]; then
  cp -r "$generated/." "$data/"
fi
for gen in "$tools"/generate/*.sh; do
  [ -e "$gen" ] || continue
  run_tree bash "$gen" "$data"
done

export LC_ALL=C
# The load list announces every other file's size so the loading bar can be
# sized before the reads start: a line "<path>;<size>;" each. Its fields are
# split at ";", so a path's ";" and "%" are written as %3B and %25.
mkdir -p "$data/csv"
( cd "$data" && find . -type f ! -path ./csv/demo.csv -printf '%s/%P\n' |
  sed 's/%/%25/g; s/;/%3B/g; s|^\([0-9]*\)/\(.*\)$|\2;\1;|' | sort ) > "$data/csv/demo.csv"

cd "$run"
find Data -type f | sort > entries
# zip reads the names on its standard input, which a background command's
# is not unless given in its own command.
run_tree bash -c 'exec zip -q -D -X -P "$1" pack.sts -@ < entries' zip "$password"
# The entries the pack must hold: the load list's and the list itself.
# zipnote gives each entry's name as stored, on a line "@ NAME" followed by
# "@ (comment above this line)", and ends with a line of the archive's
# comment; zip -sf would show a tab in a name as "^I".
{ echo Data/csv/demo.csv; sed 's/;[^;]*;$//; s/%3B/;/g; s/%25/%/g; s|^|Data/|' Data/csv/demo.csv; } |
  sort > expected
if ! zipnote pack.sts | sed -n 's/^@ //p' | sed -n '1~2p' | sed '$d' | sort | cmp -s - expected; then
  echo "build_pack.sh: the zipped pack does not hold the entries of its load list; $out left as it was" >&2
  exit 1
fi
mv -f pack.sts "$out"
# The build is done; what is left only tidies the staging folder.
trap '' INT TERM HUP
# The files in <staging dir>/Data make way for this pack's; a run that finds
# another's just moved in leaves those, the same files.
mv -T "$stage/Data" old 2>/dev/null || true
mv -T Data "$stage/Data" 2>/dev/null || true
