#!/usr/bin/env python3
"""The engine's include direction.

The composition root (engine construction, the port builders and the plugin
wiring) is the only engine code that sees the whole `EngineContext`, and
everything the context holds lies below it:

1. No engine file outside the root includes a root header or the context, or
   names `EngineContext`: the rest of the engine takes ports.
2. `EngineContext` is declared only by its own header: no forward
   declaration elsewhere breaks an include cycle.
3. No module the context holds (a header the context includes, directly or
   not, and that header's source file; or a module whose types those headers
   only declare ahead, in a namespace block of declarations alone) includes the
   context back.
4. A feature folder (`plugins/<feature>/`) reaches the context only through
   its `init.cpp`s, which build the feature's ports, its executors and its
   page hooks (`pages.cpp`), which the dispatch and the page callbacks run
   over the context.
5. The engine's folders form layers: apart from the composition root's own
   files, whose includes are free, no two layers include each other, directly
   or through a third. A layer is `rozuz_ovezoz/<folder>/` with all its
   subfolders, except for these. In a feature (`plugins/<feature>/`) each
   module right in its folder is a layer of its own, since a feature holds
   both its records, which the engine's stores hold, and its drivers above
   them; each subfolder of a feature (a second driver) is one layer. The
   files right in `plugins/` are one more. The executors (`executor*` in a
   feature, and the shared ones in `action_queue/executors/`) are one layer
   above the features whose actions they run, while the action kinds
   (`plugins/<feature>/kinds.hpp`, `action_queue/executors/<name>_kinds.hpp`)
   belong to `action_queue`: the queue's variant holds them and the drivers
   below the executors send them. Each module of the shared machinery
   folders (MODULE_FOLDERS) and at the engine's root is a layer of its own,
   `./name` at the root. A source file counts like a header: a layer whose
   source includes another layer's header depends on it just the same. A
   cycle is printed with the chain of includes that closes it.
6. The application (`app/`) takes the engine's ports as well: no file of it
   includes the context or names `EngineContext`, and neither a header of it
   nor the application's ports (`engine/ports_app.hpp`) reaches the context
   through its includes, so a change to the context's records rebuilds only
   the application's sources that build the engine.

The root is `engine/engine.*`, `engine/context.*`, every file in `engine/`
whose name starts with `ports`, `plugins/plugins.*`, `plugins/inits.cpp` and
each `init.cpp` of a feature or of its subfolders.

Usage: check_includes.py SRC_DIR [--layers]. Prints each violation and exits 1
on any; with `--layers`, prints the engine's folders layer by layer, lowest
first (a folder sits one layer above the highest folder it includes).
"""

import argparse
import heapq
import re
import sys
from collections import deque
from pathlib import Path

ENGINE = "rozuz_ovezoz"
CONTEXT = f"{ENGINE}/engine/context.hpp"
APP = "app"
APP_PORTS = f"{ENGINE}/engine/ports_app.hpp"
ROOT_HEADERS = {
    f"{ENGINE}/engine/engine.hpp",
    f"{ENGINE}/engine/ports.hpp",
    f"{ENGINE}/plugins/plugins.hpp",
}
# Shared machinery whose modules are layers of their own: each holds both
# low helpers and watches near the top.
MODULE_FOLDERS = {"events", "records", "watches", "locks", "stores"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
FORWARD = re.compile(r"^\s*(struct|class)\s+EngineContext\s*;", re.M)
NAMED = re.compile(r"\bEngineContext\b")
# A namespace block that only declares types ahead.
AHEAD = re.compile(r"^namespace\s+([\w:]+)\s*\{((?:\s*(?:struct|class)\s+\w+\s*;)+)\s*\}", re.M)
# Crossing a folder without an include between two of its files costs this
# much more than an include, so a printed chain follows real includes where
# the tree has them.
JUMP = 1000


def is_root(path: str) -> bool:
    parts = path.split("/")
    if len(parts) == 3 and parts[0] == ENGINE and parts[1] == "engine":
        name = parts[2]
        if name.startswith(("engine.", "context.", "ports")):
            return True
    if path.startswith(f"{ENGINE}/plugins/plugins.") or path == f"{ENGINE}/plugins/inits.cpp":
        return True
    return len(parts) >= 4 and parts[0] == ENGINE and parts[1] == "plugins" and parts[-1] == "init.cpp"


def reaches_context_freely(path: str) -> bool:
    """A feature's executors and page hooks, which the dispatch and the page
    callbacks run over the context, as its init.cpp does."""
    name = path.rsplit("/", 1)[-1]
    return name.startswith("executor") or name == "pages.cpp"


def feature_folder(path: str) -> bool:
    parts = path.split("/")
    return len(parts) >= 4 and parts[0] == ENGINE and parts[1] == "plugins"


def folder_of(path: str):
    """The engine folder (layer) a file belongs to; None outside the engine."""
    parts = path.split("/")
    if parts[0] != ENGINE or len(parts) < 2:
        return None
    if len(parts) == 2:
        return "./" + parts[1].rsplit(".", 1)[0]
    name = parts[-1]
    if parts[1] == "plugins" and len(parts) > 3:
        if name == "kinds.hpp":
            return "action_queue"
        if name.startswith("executor"):
            return "executors"
        if len(parts) > 4:
            return "/".join(parts[1:-1])
        return path.rsplit(".", 1)[0]
    if parts[1] == "action_queue" and len(parts) > 3 and parts[2] == "executors":
        return "action_queue" if name.endswith("_kinds.hpp") else "executors"
    if parts[1] in MODULE_FOLDERS:
        return path.rsplit(".", 1)[0]
    return parts[1]


def read_tree(src: Path):
    files = {}
    for file in sorted(src.rglob("*")):
        if file.suffix in (".hpp", ".cpp") and file.is_file():
            files[file.relative_to(src).as_posix()] = file.read_text(encoding="utf-8")
    # path -> [(line number, line, included path)], only includes of files in the tree.
    lines = {}
    for path, text in files.items():
        found = []
        for number, line in enumerate(text.splitlines(), start=1):
            match = INCLUDE.match(line)
            if match and match.group(1) in files:
                found.append((number, line.strip(), match.group(1)))
        lines[path] = found
    return files, lines


def direction_problems(files, includes):
    """Rules 1 to 4 and 6: the context stays with the composition root."""
    closure_memo = {}

    def closure(path):
        """Every header `path` includes, directly or through other headers."""
        if path in closure_memo:
            return closure_memo[path]
        closure_memo[path] = set()  # a cycle ends here
        found = set()
        for included in includes.get(path, []):
            found.add(included)
            found |= closure(included)
        closure_memo[path] = found
        return found

    def reaches(path, target):
        return path == target or target in closure(path)

    problems = []
    for path, text in files.items():
        if FORWARD.search(text) and path != CONTEXT:
            problems.append(f"{path}: declares EngineContext forward; include {CONTEXT} or take ports")

    for path in files:
        if not path.startswith(f"{ENGINE}/") or is_root(path):
            continue
        for included in includes[path]:
            if included in ROOT_HEADERS:
                problems.append(f"{path}: includes the composition root's {included}")
            elif included == CONTEXT:
                problems.append(f"{path}: includes {CONTEXT}; only the composition root does, the rest take ports")
        if NAMED.search(files[path]):
            problems.append(f"{path}: names EngineContext; only the composition root does, the rest take ports")

    # What the context holds, and the modules of those headers.
    below = set()
    stack = [CONTEXT]
    while stack:
        for included in includes.get(stack.pop(), []):
            if included not in below and included != CONTEXT:
                below.add(included)
                stack.append(included)
    held = set(below)
    for header in below | {CONTEXT}:
        for match in AHEAD.finditer(files.get(header, "")):
            # Module `a::b::c` is `a/b/c.hpp`, a folder module `a/b/c/c.hpp`.
            module = match.group(1).replace("::", "/")
            for candidate in (f"{module}.hpp", f"{module}/{module.rsplit('/', 1)[-1]}.hpp"):
                if candidate in files:
                    held.add(candidate)
    for header in set(held):
        source = header[: -len(".hpp")] + ".cpp"
        if source in files:
            held.add(source)
    for path in sorted(held):
        if not path.startswith(f"{ENGINE}/"):
            continue
        for included in includes[path]:
            if included == CONTEXT or reaches(included, CONTEXT):
                way = "the context" if included == CONTEXT else f"{included}, which leads up to the context"
                problems.append(f"{path}: the context holds this module, yet it includes {way}")

    for path in sorted(files):
        if feature_folder(path) and not is_root(path) and not reaches_context_freely(path):
            for included in includes[path]:
                if included == CONTEXT or reaches(included, CONTEXT):
                    problems.append(f"{path}: a feature reaches the context only in its init.cpp "
                                    f"(through {included})")

    def way_up(path):
        """The first include of `path` that leads up to the context; None without one."""
        return next((included for included in includes.get(path, []) if reaches(included, CONTEXT)), None)

    for path in sorted(files):
        if not path.startswith(f"{APP}/"):
            continue
        if CONTEXT in includes[path]:
            problems.append(f"{path}: includes {CONTEXT}; the application takes the engine's ports ({APP_PORTS})")
        elif path.endswith(".hpp") and (through := way_up(path)) is not None:
            problems.append(f"{path}: an application header reaches the context (through {through}); "
                            f"only the sources that build the engine do")
        if NAMED.search(files[path]):
            problems.append(f"{path}: names EngineContext; the application takes the engine's ports ({APP_PORTS})")
    if APP_PORTS in files and (through := way_up(APP_PORTS)) is not None:
        problems.append(f"{APP_PORTS}: the application's ports reach the context (through {through}); "
                        f"they include only the headers of what they hold")
    return problems


class Layers:
    """The folder graph of the engine, from every include outside the root."""

    def __init__(self, files, lines):
        self.lines = lines
        self.members = {}
        for path in files:
            folder = folder_of(path)
            if folder is not None:
                self.members.setdefault(folder, []).append(path)
        # (folder, included folder) -> the includes that make it.
        self.edges = {}
        for path in sorted(files):
            source = folder_of(path)
            if source is None or is_root(path):
                continue
            for number, line, included in lines[path]:
                target = folder_of(included)
                if target is not None and target != source:
                    self.edges.setdefault((source, target), []).append((path, number, line, included))

    def successors(self, folder):
        return sorted(target for (source, target) in self.edges if source == folder)

    def reaches(self, start, goal):
        seen = {start}
        queue = deque([start])
        while queue:
            folder = queue.popleft()
            if folder == goal:
                return True
            for target in self.successors(folder):
                if target not in seen:
                    seen.add(target)
                    queue.append(target)
        return False

    def order(self):
        """The folders lowest first, or None while the graph has a cycle."""
        folders = sorted(self.members)
        above = {folder: set(self.successors(folder)) for folder in folders}
        placed = []
        while above:
            ready = sorted(folder for folder, needs in above.items() if not needs)
            if not ready:
                return None
            for folder in ready:
                placed.append(folder)
                del above[folder]
            for needs in above.values():
                needs.difference_update(ready)
        return placed

    def levels(self):
        """The folders by layer, lowest first: a folder sits one above the highest it includes."""
        order = self.order()
        level = {}
        for folder in order:
            level[folder] = 1 + max((level[target] for target in self.successors(folder)), default=-1)
        grouped = {}
        for folder in order:
            grouped.setdefault(level[folder], []).append(folder)
        return [sorted(grouped[number]) for number in sorted(grouped)]

    def components(self):
        """Strongly connected sets of more than one folder."""
        folders = sorted(self.members)
        groups = []
        assigned = set()
        for folder in folders:
            if folder in assigned:
                continue
            group = {other for other in folders
                     if other == folder or (self.reaches(folder, other) and self.reaches(other, folder))}
            assigned |= group
            if len(group) > 1:
                groups.append(sorted(group))
        return groups

    def shortest_cycle(self, group):
        """The shortest folder cycle inside `group`, from its first folder found that way."""
        best = None
        for start in group:
            back = {start: None}
            queue = deque([start])
            found = None
            while queue and found is None:
                folder = queue.popleft()
                for target in self.successors(folder):
                    if target not in group:
                        continue
                    if target == start:
                        found = folder
                        break
                    if target not in back:
                        back[target] = folder
                        queue.append(target)
            if found is None:
                continue
            cycle = [found]
            while back[cycle[-1]] is not None:
                cycle.append(back[cycle[-1]])
            cycle.reverse()
            cycle.append(start)
            if best is None or len(cycle) < len(best):
                best = cycle
        return best

    def chain(self, cycle):
        """The includes that carry `cycle` (folders, first == last), as printable steps.

        A state is a file and how many of the cycle's hops are done. An include
        inside the current folder or into the next one costs 1; moving to
        another file of the current folder without an include costs JUMP."""
        hops = len(cycle) - 1
        start_folder = cycle[0]
        queue = []
        best = {}
        for path in self.members[start_folder]:
            state = (path, 0)
            best[state] = (0, None, None)
            heapq.heappush(queue, (0, path, 0))
        goal = None
        while queue:
            cost, path, done = heapq.heappop(queue)
            if best[(path, done)][0] < cost:
                continue
            if done == hops:
                goal = (path, done)
                break
            here = cycle[done]
            moves = []
            if not is_root(path):
                for number, line, included in self.lines[path]:
                    target = folder_of(included)
                    if target == here:
                        moves.append((cost + 1, included, done, ("include", path, number, line)))
                    elif target == cycle[done + 1]:
                        moves.append((cost + 1, included, done + 1, ("include", path, number, line)))
            for other in self.members[here]:
                if other != path:
                    moves.append((cost + JUMP, other, done, ("beside", path)))
            for new_cost, new_path, new_done, step in moves:
                state = (new_path, new_done)
                if state not in best or new_cost < best[state][0]:
                    best[state] = (new_cost, (path, done), step)
                    heapq.heappush(queue, (new_cost, new_path, new_done))
        steps = []
        state = goal
        while state is not None and best[state][1] is not None:
            _, previous, step = best[state]
            if step[0] == "include":
                steps.append(f"  {step[1]}:{step[2]}: {step[3]}")
            else:
                steps.append(f"  {state[0]} (beside {step[1]} in {cycle[previous[1]]}/, no include between them)")
            state = previous
        steps.reverse()
        return steps

    def problems(self):
        found = []
        for group in self.components():
            cycle = self.shortest_cycle(group)
            found.append(f"folder cycle {' -> '.join(cycle)}; the chain of includes that closes it:")
            found.extend(self.chain(cycle))
        return found


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description="The engine's include direction and folder layers.")
    parser.add_argument("src", type=Path)
    parser.add_argument("--layers", action="store_true", help="print the folders, lowest layer first")
    args = parser.parse_args(argv)
    files, lines = read_tree(args.src)
    includes = {path: [included for _, _, included in found] for path, found in lines.items()}

    layers = Layers(files, lines)
    problems = direction_problems(files, includes) + layers.problems()
    for problem in problems:
        print(problem)
    if args.layers and not problems:
        for number, folders in enumerate(layers.levels()):
            print(f"{number}: {' '.join(folders)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
