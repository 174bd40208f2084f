#!/usr/bin/env python3
"""Checks the include graph of the product code (everything but tests/ and bench/).

Two rules:
  1. An include points only into the same folder or into a folder of a lower
     layer (LAYERS below); a folder missing from LAYERS is an error too.
  2. No two units (a header with its source, by path without extension)
     depend on each other, even through others.

Prints every broken rule and exits 1, or exits 0 when there are none.
"""
import os
import re
import sys

# Lower number, lower layer. Every folder with code is listed; resources/
# holds data only, so code there is an error.
LAYERS = {
    "pixels": 0,
    "io": 0,
    "platform/win32": 1,
    "platform": 2,
    "platform/headless": 3,
    "platform/sdl": 3,
    "platform/web": 3,
    "gif": 4,
    "music": 4,
    "effects": 5,
    "display": 5,
    "audio": 5,
    "music/authoring": 5,
    "app": 6,
    "encode": 6,
    "art": 7,
    "render": 7,
    "capture": 7,
    "capture/video": 8,
    "tools": 9,
}
SKIP = ("tests/", "bench/", "build/", ".git/", "dist/")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(root):
    for top, dirs, files in os.walk(root):
        rel = os.path.relpath(top, root)
        rel = "" if rel == "." else rel + "/"
        if rel.startswith(SKIP):
            dirs[:] = []
            continue
        for f in files:
            if f.endswith((".h", ".cpp")):
                yield rel + f


def unit(path):
    return os.path.splitext(path)[0]


def folder(path):
    return os.path.dirname(path)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    problems = []
    graph = {}
    for path in sorted(sources(root)):
        with open(os.path.join(root, path), encoding="utf-8") as f:
            includes = INCLUDE.findall(f.read())
        here = folder(path)
        if here not in LAYERS:
            problems.append(f"{path}: folder '{here}' has no layer")
            continue
        edges = graph.setdefault(unit(path), set())
        for inc in includes:
            there = folder(inc)
            if not os.path.exists(os.path.join(root, inc)):
                continue  # a generated file or one beside the source
            if there != here and LAYERS.get(there, 99) >= LAYERS[here]:
                problems.append(f"{path}: includes {inc}, which is not in a lower layer")
            if unit(inc) != unit(path):
                edges.add(unit(inc))
    problems += [f"units depend on each other: {' -> '.join(c)}" for c in cycles(graph)]
    for p in problems:
        print(p)
    return 1 if problems else 0


def cycles(graph):
    """The strongly connected components of more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in graph.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


if __name__ == "__main__":
    sys.exit(main())
