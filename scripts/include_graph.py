#!/usr/bin/env python3
"""The folder-level include graphs of the engine and the game logic.

Each top folder of a library is one node, and so is each feature folder
(`plugins/<feature>`); the composition root (what `check_includes.py` calls
the root: engine construction, the port builders, the kinds' assembly list,
the plugin wiring and each feature's init files) is left out, since it includes everything by design,
and so are the game logic's settings migrations and profile import, which
rewrite or read every feature's sections of a settings file by design.
An edge A -> B counts the includes of B's files by A's files.

Prints each library's nodes with their edges, then what the layering
forbids: an include from a shared folder into a feature, two features that
include each other, and every cycle (one strongly connected set of nodes a
line). Exits 1 when any is found.

Usage: include_graph.py SRC_DIR [--library NAME] [--quiet]
"""

import argparse
import importlib.util
import sys
from collections import defaultdict
from pathlib import Path

HERE = Path(__file__).resolve().parent
_spec = importlib.util.spec_from_file_location("check_includes", HERE / "check_includes.py")
check_includes = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_includes)

LIBRARIES = (check_includes.ENGINE, check_includes.LOGIC)
# The game logic's folders above its features (see layers.txt).
LOGIC_ASSEMBLY = {"migrations", "profile_import"}


def node_of(path: str):
    """The graph node of a file: (library, folder); None for the root or a file at a library's root."""
    parts = path.split("/")
    if len(parts) < 3:
        return None
    if parts[0] == check_includes.ENGINE and check_includes.is_root(path):
        return None
    if parts[0] == check_includes.LOGIC and parts[1] in LOGIC_ASSEMBLY:
        return None
    if parts[1] == "plugins" and len(parts) >= 4:
        return parts[0], f"plugins/{parts[2]}"
    return parts[0], parts[1]


def is_feature(folder: str) -> bool:
    return folder.startswith("plugins/")


def graphs(lines):
    """library -> {node: {node: count}}."""
    found = {library: defaultdict(lambda: defaultdict(int)) for library in LIBRARIES}
    for path, includes in lines.items():
        source = node_of(path)
        if source is None or source[0] not in found:
            continue
        found[source[0]][source[1]]  # every node, even one without edges
        for _, _, included in includes:
            target = node_of(included)
            if target is None or target[0] != source[0] or target == source:
                continue
            found[source[0]][source[1]][target[1]] += 1
    return found


def cycles(graph):
    """The strongly connected sets of more than one node (Tarjan's method, iterative)."""
    index, low, on_stack, stack, out = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, {})))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1:
                    out.append(sorted(group))
    return sorted(out)


def problems_of(library, graph):
    problems = []
    for source in sorted(graph):
        for target, count in sorted(graph[source].items()):
            if not is_feature(source) and is_feature(target):
                problems.append(f"{library}: shared {source} includes the feature {target} ({count}x)")
            if is_feature(source) and is_feature(target) and source < target and source in graph.get(target, {}):
                problems.append(f"{library}: the features {source} and {target} include each other "
                                f"({count}x and {graph[target][source]}x)")
    for group in cycles(graph):
        problems.append(f"{library}: a cycle of {len(group)} folders: {' '.join(group)}")
    return problems


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description="Folder-level include graphs of the engine and the logic.")
    parser.add_argument("src", type=Path)
    parser.add_argument("--library", choices=LIBRARIES, action="append")
    parser.add_argument("--quiet", action="store_true", help="print only what the layering forbids")
    args = parser.parse_args(argv)
    _, lines = check_includes.read_tree(args.src)
    problems = []
    for library, graph in graphs(lines).items():
        if args.library and library not in args.library:
            continue
        if not args.quiet:
            print(f"[{library}] {len(graph)} folders")
            for source in sorted(graph):
                edges = ", ".join(f"{target} {count}" for target, count in sorted(graph[source].items()))
                print(f"{source} -> {edges or '-'}")
        problems += problems_of(library, graph)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
