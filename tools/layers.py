#!/usr/bin/env python3
"""Include layering of the engine: each folder may include only folders at its own level or below.

Usage: python3 tools/layers.py [ORDER_FILE]   (run from the project's root)

The order is read from ORDER_FILE (default: layers.txt at the project's root if present, else the
built-in order below): one folder per line, lowest first; folders on one line separated by spaces
share a level. Prints every #include "folder/..." that reaches a higher level, grouped by the pair
of folders, and the count. Exit status 1 when there is any.
"""
import os, re, sys, collections

DEFAULT = """velmora/platform
velmora/core
velmora/Loader
velmora/render
velmora/svg
velmora/sequence
velmora/effects
production
velmora/application"""

def levels(text):
    rank = {}
    for i, line in enumerate(l for l in text.splitlines() if l.strip() and not l.startswith('#')):
        for folder in line.split():
            rank[folder.rstrip('/')] = i
    return rank

def folder_of(path, rank):
    best = None
    for f in rank:
        if path == f or path.startswith(f + '/'):
            if best is None or len(f) > len(best):
                best = f
    return best

def main():
    order_file = sys.argv[1] if len(sys.argv) > 1 else ('layers.txt' if os.path.exists('layers.txt') else None)
    rank = levels(open(order_file).read() if order_file else DEFAULT)
    inc = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    ups = collections.defaultdict(list)
    for top in sorted({f.split('/')[0] for f in rank}):
        for root, _, files in os.walk(top):
            for name in files:
                if not name.endswith(('.h', '.hpp', '.cpp', '.cc', '.c')):
                    continue
                path = os.path.join(root, name)
                here = folder_of(path, rank)
                if here is None:
                    continue
                for n, line in enumerate(open(path, errors='ignore'), 1):
                    m = inc.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    there = folder_of(target, rank) or folder_of('velmora/' + target, rank)
                    if there and rank[there] > rank[here]:
                        ups[(here, there)].append(f"{path}:{n} includes {target}")
    total = sum(len(v) for v in ups.values())
    for (a, b), lines in sorted(ups.items()):
        print(f"{a} -> {b} ({len(lines)})")
        for l in lines:
            print(f"  {l}")
    print(f"{total} includes reach a higher level")
    return 1 if total else 0

if __name__ == '__main__':
    sys.exit(main())
