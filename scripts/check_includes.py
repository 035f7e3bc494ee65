#!/usr/bin/env python3
"""The engine's include direction.

The composition root (engine construction, the port builders and the plugin
wiring) is the only engine code that sees the whole `EngineContext`, and
everything the context holds lies below it:

1. No engine file outside the root includes a root header.
2. `EngineContext` is declared only by its own header: no forward
   declaration elsewhere breaks an include cycle.
3. No module the context holds (a header the context includes, directly or
   not, and that header's source file; or a module whose types those headers
   only declare ahead, in a namespace block of declarations alone) includes the
   context back.
4. A feature folder (`plugins/<feature>/`) reaches the context only through
   its `init.cpp`, which builds the feature's ports.

Usage: check_includes.py SRC_DIR. Prints each violation; exits 1 on any.
"""

import re
import sys
from pathlib import Path

ENGINE = "rozuz_ovezoz"
CONTEXT = f"{ENGINE}/engine/context.hpp"
ROOT_HEADERS = {
    f"{ENGINE}/engine/engine.hpp",
    f"{ENGINE}/engine/ports.hpp",
    f"{ENGINE}/plugins/plugins.hpp",
}
# Sources still waiting for their move, each with where it goes. The action
# queue's dispatcher body moves to `action_queue/dispatch_task.cpp` together
# with the queue's executors.
PENDING = {
    f"{ENGINE}/action_queue/action_queue.cpp",
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
FORWARD = re.compile(r"^\s*(struct|class)\s+EngineContext\s*;", re.M)
# A namespace block that only declares types ahead.
AHEAD = re.compile(r"^namespace\s+([\w:]+)\s*\{((?:\s*(?:struct|class)\s+\w+\s*;)+)\s*\}", re.M)


def is_root(path: str) -> bool:
    if path.startswith(f"{ENGINE}/engine/engine.") or path.startswith(f"{ENGINE}/engine/ports."):
        return True
    if path.startswith(f"{ENGINE}/plugins/plugins.") or path == f"{ENGINE}/plugins/inits.cpp":
        return True
    parts = path.split("/")
    return len(parts) == 4 and parts[1] == "plugins" and parts[3] == "init.cpp"


def feature_folder(path: str) -> bool:
    parts = path.split("/")
    return len(parts) >= 4 and parts[0] == ENGINE and parts[1] == "plugins"


def main() -> int:
    src = Path(sys.argv[1])
    files = {}
    for file in sorted(src.rglob("*")):
        if file.suffix in (".hpp", ".cpp"):
            files[file.relative_to(src).as_posix()] = file.read_text(encoding="utf-8")
    includes = {path: [i for i in INCLUDE.findall(text) if i in files] for path, text in files.items()}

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
        for match in AHEAD.finditer(files[header]):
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
        if not path.startswith(f"{ENGINE}/") or path in PENDING:
            continue
        for included in includes[path]:
            if included == CONTEXT or reaches(included, CONTEXT):
                way = "the context" if included == CONTEXT else f"{included}, which leads up to the context"
                problems.append(f"{path}: the context holds this module, yet it includes {way}")

    for path in sorted(files):
        if feature_folder(path) and not is_root(path):
            for included in includes[path]:
                if included == CONTEXT or reaches(included, CONTEXT):
                    problems.append(f"{path}: a feature reaches the context only in its init.cpp "
                                    f"(through {included})")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
