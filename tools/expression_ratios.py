#!/usr/bin/env python3
"""Evaluator / plain C++ time ratios of bench_expression, against the
formula written in place and compiled out of line (reading its variables
through their addresses), robust to a machine whose speed drifts (a shared
or virtual machine can run the same binary 1.5 times slower a minute later
when its neighbours get busy).

Every binary runs once per round, rounds interleaved, so a slow minute hits
every binary alike; each figure is the median over the rounds, and each
ratio is taken inside one run (both sides seconds apart) before its median.

  tools/expression_ratios.py [--rounds 5] [--layouts 16,32,48] [--formulas sin_cos|loop]
                             [binary ...]
  tools/expression_ratios.py --runaway [--rounds 3] [binary ...]

--runaway times the formulas that never end instead (RunawayFormula/<shape>):
each shape's ms per evaluation until the loop budget stops it, and its ratio
to "simple" (while (1) { a += 1 }) in the same run. With the binary of
before a change and the one after, both tables come from one interleaved run.

--layouts relinks build/bench/bench_expression with that many bytes of
padding in front of its code (the same objects, every function moved), to
show whether a figure depends on where the code happens to land. Pin it:
  taskset -c 7 tools/expression_ratios.py --layouts 0,24,40
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH_DIR = os.path.join(ROOT, "build", "bench")


def relinked(padding, workdir):
    """bench_expression linked with `padding` bytes before the bench object."""
    asm = os.path.join(workdir, f"pad{padding}.s")
    obj = os.path.join(workdir, f"pad{padding}.o")
    out = os.path.join(workdir, f"bench_expression_pad{padding}")
    with open(asm, "w") as f:
        f.write(f".text\n.skip {padding}, 0x90\n.section .note.GNU-stack,\"\",@progbits\n")
    subprocess.run(["as", asm, "-o", obj], check=True)
    with open(os.path.join(BENCH_DIR, "CMakeFiles", "bench_expression.dir", "link.txt")) as f:
        command = f.read().split()
    first = next(i for i, word in enumerate(command) if word.endswith(".o"))
    command.insert(first, obj)
    command[command.index("-o") + 1] = out
    subprocess.run(command, check=True, cwd=BENCH_DIR)
    return out


def run_once(binary, formulas, group="Formula"):
    """{benchmark name: time per iteration, in the benchmark's unit} of one run."""
    result = subprocess.run([binary, "--benchmark_format=json", f"--benchmark_filter={group}/({formulas})$"],
                            check=True, capture_output=True, text=True)
    return {b["name"]: b["cpu_time"] for b in json.loads(result.stdout)["benchmarks"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--layouts", default="")
    parser.add_argument("--formulas", default=".*", help="regular expression of the formula names")
    parser.add_argument("--runaway", action="store_true", help="the runaway formulas, against the simplest")
    parser.add_argument("binaries", nargs="*")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="expression_ratios_") as workdir:
        report(args, workdir)
    return 0


def report(args, workdir):
    binaries = list(args.binaries)
    for padding in filter(None, args.layouts.split(",")):
        binaries.append(relinked(int(padding), workdir))
    if not binaries:
        binaries = [os.path.join(BENCH_DIR, "bench_expression")]
    if args.runaway:
        return report_runaway(args, binaries)
    runs = {b: [] for b in binaries}
    for _ in range(args.rounds):
        for b in binaries:
            runs[b].append(run_once(b, args.formulas))
    for b in binaries:
        print(f"{os.path.basename(b)} (median of {args.rounds})")
        print(f"  {'formula':14} {'evaluator':>10} {'plain':>10} {'ratio':>7}                      "
              f"{'compiled':>10} {'ratio':>7}")
        names = [n.split("/")[1] for n in runs[b][0] if n.startswith("EvaluateFormula/")]
        for name in names:
            evaluated = [r[f"EvaluateFormula/{name}"] for r in runs[b]]
            line = f"  {name:14} {statistics.median(evaluated):8.2f}ns"
            for baseline in ("PlainFormula", "CompiledFormula"):
                times = [r.get(f"{baseline}/{name}") for r in runs[b]]
                if None in times:  # a binary from before the out-of-line baseline
                    continue
                ratios = [e / t for e, t in zip(evaluated, times)]
                line += (f" {statistics.median(times):8.2f}ns {statistics.median(ratios):6.2f}x"
                         f"  (ratios {min(ratios):.2f}..{max(ratios):.2f})")
            print(line)


def report_runaway(args, binaries):
    """Each runaway shape's ms per evaluation and its ratio to "simple", per binary."""
    runs = {b: [] for b in binaries}
    for _ in range(args.rounds):
        for b in binaries:
            runs[b].append(run_once(b, args.formulas, "RunawayFormula"))
    for b in binaries:
        print(f"{os.path.basename(b)} ({b}, median of {args.rounds})")
        print(f"  {'shape':16} {'ms':>9} {'x simple':>9}")
        for name in runs[b][0]:
            times = [r[name] for r in runs[b]]
            ratios = [r[name] / r["RunawayFormula/simple"] for r in runs[b]]
            print(f"  {name.split('/')[1]:16} {statistics.median(times):9.2f} {statistics.median(ratios):8.1f}x")


if __name__ == "__main__":
    sys.exit(main())
