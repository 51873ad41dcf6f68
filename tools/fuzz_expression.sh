#!/usr/bin/env bash
# Builds the formula compiler's libFuzzer target (the collect pass,
# compilation the expression driver's way and against a bare table, and
# evaluation under the loop budget; plain C++, no GL) by hand (clang,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs it on a corpus
# seeded from fuzz/expression/seeds, every formula of the reference tables
# (tests/data/expressions, one file per formula), a formula near the
# compiler's bound on length (131,072 tokens), and every construct that
# repeats at the nesting bound, alone and under the short-circuit
# operators. Not part of the CMake build.
#
#   tools/fuzz_expression.sh [seconds]      build, then fuzz (default 600 s)
#   tools/fuzz_expression.sh build          build only
#
# Output goes to $FUZZ_OUT (default build-fuzz-expression/ in the repo): the
# binary, the growing corpus, and crash-* / timeout-* files on a finding.
# After a finding, each new file is run once more with the listing of every
# program it compiled to printed before the program runs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/fuzz_shared.sh"
fuzz_mode "$@"
out=${FUZZ_OUT:-$root/build-fuzz-expression}
mkdir -p "$out/corpus"
take_build_turn "$out"

run_tree clang++ -std=c++17 -g -O1 -ffp-contract=off \
  -fsanitize=fuzzer,address,undefined,float-cast-overflow -fno-sanitize-recover=all \
  -I"$root/velmora" -I"$root" \
  "$root/fuzz/expression/expression_fuzzer.cpp" "$root"/velmora/sequence/Expression*.cpp \
  -o "$out/expression_fuzzer"
end_build_turn
echo "built $out/expression_fuzzer"
[ "$mode" = build ] && exit 0

cp -n "$root"/fuzz/expression/seeds/* "$out/corpus/" 2>/dev/null || true
# The tables' first column, headers skipped; "\n" stands for a line feed.
n=0
tail -q -n +2 "$testdata"/expressions/reference-values*.tsv | cut -f1 | while IFS= read -r formula; do
  n=$((n + 1))
  printf '%b' "$formula" > "$out/corpus/reference-$n"
done
# 16,000 statements of 8 tokens: 128,000 tokens, near the bound.
printf 'a:=a*0.5+x;%.0s' $(seq 16000) > "$out/corpus/long-statements"

# Every construct that repeats, $2 parts long (parts worth 0 and 1 in turn,
# truth values that & and | look through): switch cases, an if/else chain,
# if() calls, a ?: chain, chains of +, & and 'and', a statement list and
# an argument list whose second member is a + chain, and [*] cases.
chain() { printf 'x'; printf " $1 x%.0s" $(seq $(($2 - 1))); }
repeated() {
  local i parts="" closes=""
  for ((i = 0; i < $2; i++)); do
    case $1 in
      switch | multicase) parts+=" case x > $i: $((i % 2));" ;;
      else) parts+="if (x > $i) $((i % 2)); else " ;;
      call) parts+="if(x > $i, $((i % 2)), " closes+=")" ;;
      choice) parts+="x > $i ? $((i % 2)) : " ;;
    esac
  done
  case $1 in
    switch) printf 'switch {%s }' "$parts" ;;
    multicase) printf '[*] {%s }' "$parts" ;;
    else) printf '%s%d;' "$parts" $(($2 % 2)) ;;
    call) printf '%s%d%s' "$parts" $(($2 % 2)) "$closes" ;;
    choice) printf '%s%d' "$parts" $(($2 % 2)) ;;
    sum) chain + "$2" ;;
    mand) chain '&' "$2" ;;
    and) chain and "$2" ;;
    statements) printf '~{ x; %s }' "$(chain + "$2")" ;;
    arguments) printf 'max(x, %s)' "$(chain + "$2")" ;;
  esac
}
# Each a few parts within and past the nesting bound (the tree's height for
# the chains, the parser's depth for if/else, if() and ?:), alone and in the
# places where a switch past the bound once crashed the player while it
# loaded: under &, |, mand and mor, inside if() and ?:, and under & in a
# [*]'s case.
for shape in switch:495:502 else:97:101 call:97:101 choice:195:200 sum:497:502 mand:497:502 and:497:502 \
  statements:496:501 arguments:496:501 multicase:495:502; do
  IFS=: read -r kind within past <<< "$shape"
  for count in "$within" "$past"; do
    c=$(repeated "$kind" "$count")
    n=0
    for formula in "$c" "1 & $c" "0 | $c" "mand(1, $c)" "mor(0, x, $c)" "1 & if (x, $c, 1)" "x ? 1 & $c : 0" \
      "[*] { case x: 1 & ($c); }"; do
      printf '%s' "$formula" > "$out/corpus/bound-$kind-$count-$n"
      n=$((n + 1))
    done
  done
done
cd "$out"
# Inputs of up to 256 KB from the first run on (libFuzzer would otherwise
# grow the length a little at a time and stay near 1 KB for minutes), so
# that formulas reach the compiler's limits: 131,072 tokens, calls nested
# past the nesting bound.
# A formula that never ends runs until the loop budget stops it: up to
# about 30 times the simplest endless loop, and that loop takes about 0.1 s
# an evaluation under the sanitizers; an input is evaluated twelve times.
# Past 60 s it hangs.
timeout=60
started="$out/.started"
touch "$started"
status=0
run_tree ./expression_fuzzer -max_total_time="$mode" -timeout="$timeout" -rss_limit_mb=2048 -max_len=262144 -len_control=0 \
  -dict="$root/fuzz/expression/expression.dict" -artifact_prefix="$out/" -print_final_stats=1 corpus || status=$?
for finding in "$out"/crash-* "$out"/timeout-* "$out"/oom-* "$out"/leak-*; do
  [ -f "$finding" ] && [ "$finding" -nt "$started" ] || continue
  echo "== $finding: what it compiled to"
  run_tree env VELMORA_FUZZ_LISTING=1 ./expression_fuzzer -timeout="$timeout" -rss_limit_mb=2048 "$finding" || true
done
exit "$status"
