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
   its `init/` folders, which build the feature's ports.
5. The engine's and the game logic's folders form the layers that
   `scripts/layers.txt` declares, lowest first (its header says how it is
   read): apart from the composition root's own files, whose includes are
   free, a file includes only files of its own entry or of an entry on a line
   above its own. An include up the list, or between two entries on one line
   (which the list does not order), fails; so does a file that no entry holds
   and an entry that holds no file.
5a. Features are not ranked in the list: the entry `plugins/*` stands for
   every feature folder of its library, each one entry of that layer (a
   feature's module that other layers hold, listed by its path, keeps its
   own place). Inside an engine feature (or a folder of it) the layer
   folders say a file's layer: `records/` is the feature's part of the entry
   `plugins/*/records`, what lower layers and other features read; the
   kinds headers in `actions/` belong to `action_queue` and its executors to
   `executors`; `init/` is the composition root's; the rest is the feature's
   drivers and rules. A file of one feature includes a file of another only when
   the feature's `uses.txt` (one feature name a line, `#` comments) names
   the other; two features never name each other, no chain of them comes
   back to where it began, and every feature named is one the folder
   includes.
6. The application (`app/`) takes the engine's ports as well: no file of it
   includes the context or names `EngineContext`, and neither a header of it
   nor the application's ports (`engine/ports_app.hpp`) reaches the context
   through its includes, so a change to the context's records rebuilds only
   the application's sources that build the engine.

The root is every file in `engine/` (construction, the context, the port
builders, the kinds' assembly list), `plugins/plugins.*`, `plugins/inits.cpp` and,
in a feature or its subfolders, each `init/` folder (`init.cpp`,
`init_executor.cpp`, `init_ports.hpp`: the port builders of that one feature,
which the rest of the root calls). A header there is a root header: only the
root includes it.

7. The libraries include only downwards, include by include: `common` and
   `runtime` only themselves, `platform` those two, the game logic `common`,
   the engine the logic, `runtime`, `platform` and `common`, and the
   application all of them; nothing includes the application but itself and
   `main.cpp`.

Every spelling of an include of a file in the tree is read: quoted from
`src/`, quoted relative to the including file (`"../x/y.hpp"`, `"y.hpp"`)
and angle-bracketed from `src/` (`<rozuz_ovezoz/x/y.hpp>`), each with any
`..`, `.` or doubled slash inside it folded as the compiler folds it.

The application's folders are layered by the same list (its `[app]` part),
a folder or a module an entry, as the engine's and the logic's are.

Usage: check_includes.py SRC_DIR [--layers] [--list FILE]. Prints each
violation and exits 1 on any; with `--layers`, prints the declared list, each
entry with its layer's number and group. `--list` reads another list than
`scripts/layers.txt`.
"""

import argparse
import posixpath
import re
import sys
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
INCLUDE = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)')
FORWARD = re.compile(r"^\s*(struct|class)\s+EngineContext\s*;", re.M)
NAMED = re.compile(r"\bEngineContext\b")
# A namespace block that only declares types ahead.
AHEAD = re.compile(r"^namespace\s+([\w:]+)\s*\{((?:\s*(?:struct|class)\s+\w+\s*;)+)\s*\}", re.M)
def is_root(path: str) -> bool:
    parts = path.split("/")
    if len(parts) == 3 and parts[0] == ENGINE and parts[1] == "engine":
        return True
    if path.startswith(f"{ENGINE}/plugins/plugins.") or path == f"{ENGINE}/plugins/inits.cpp":
        return True
    return feature_folder(path) and layer_folder(path) == INIT


# The layer folders inside an engine feature (or a folder of it): what lower
# layers and other features read, the action kinds with their executors, and
# the init that builds the feature's ports. The rest of a feature is its
# drivers and rules.
RECORDS = "records"
ACTIONS = "actions"
INIT = "init"
LAYER_FOLDERS = (RECORDS, ACTIONS, INIT)


def layer_folder(path: str):
    """The layer folder a file of an engine feature sits in; None for the
    feature's drivers and rules and for any file outside the features."""
    parts = path.split("/")
    if not feature_folder(path) or len(parts) < 5 or parts[-2] not in LAYER_FOLDERS:
        return None
    return parts[-2]


def feature_folder(path: str) -> bool:
    parts = path.split("/")
    return len(parts) >= 4 and parts[0] == ENGINE and parts[1] == "plugins"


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
            if match:
                included = resolve(path, match.group(1), match.group(2), files)
                if included is not None:
                    found.append((number, line.strip(), included))
        lines[path] = found
    return files, lines


def resolve(path: str, quoted, angled, files):
    """The tree's file that an include names, whatever its spelling; None for
    a header from outside the tree. A quoted name is looked up beside the
    including file first, as the compiler does, then from `src/`."""
    if angled is not None:
        return in_tree(angled, files)
    beside = in_tree(posixpath.join(posixpath.dirname(path), quoted), files)
    return beside if beside is not None else in_tree(quoted, files)


def in_tree(name: str, files):
    """`name` with its `..`, `.` and doubled slashes folded, as the compiler
    opens it, if the tree holds that file; None for a path leaving `src/`."""
    folded = posixpath.normpath(name)
    if folded.startswith("../") or folded == ".." or folded.startswith("/"):
        return None
    return folded if folded in files else None


# What each library may include, itself counted (rule 7).
LIBRARY_USES = {
    "common": {"common"},
    "runtime": {"runtime"},
    "platform": {"platform", "runtime", "common"},
    "ruzad_ived": {"ruzad_ived", "common"},
    "rozuz_ovezoz": {"rozuz_ovezoz", "ruzad_ived", "runtime", "platform", "common"},
    "app": {"app", "rozuz_ovezoz", "ruzad_ived", "runtime", "platform", "common"},
}


def library_of(path: str) -> str:
    return "main" if "/" not in path else path.split("/", 1)[0]


def library_problems(lines):
    """Rule 7: an include that points up the libraries' order."""
    problems = []
    for path in sorted(lines):
        library = library_of(path)
        allowed = LIBRARY_USES.get(library)
        if allowed is None:
            continue
        for number, line, included in lines[path]:
            target = library_of(included)
            if target in LIBRARY_USES and target not in allowed:
                problems.append(f"{path}:{number}: {line}: the library {library} includes {target}, "
                                f"which it may not (it uses {', '.join(sorted(allowed - {library})) or 'nothing'})")
    return problems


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
            if included in ROOT_HEADERS or (feature_folder(included) and is_root(included)):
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
        if feature_folder(path) and not is_root(path):
            for included in includes[path]:
                if included == CONTEXT or reaches(included, CONTEXT):
                    problems.append(f"{path}: a feature reaches the context only in its init files "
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


LOGIC = "ruzad_ived"
LIST = Path(__file__).resolve().parent / "layers.txt"
FEATURES = "plugins/*"
FEATURE_RECORDS = "plugins/*/records"
USES = "uses.txt"


def feature_of(path: str):
    """`plugins/<feature>` of a file in a library's feature folder; None elsewhere."""
    parts = path.split("/")
    if len(parts) >= 4 and parts[1] == "plugins":
        return f"plugins/{parts[2]}"
    return None


def read_uses(src: Path):
    """(library, plugins/<feature>) -> the features its uses.txt names; every
    feature folder has an entry, empty without the file."""
    uses = {}
    for library in sorted(p.name for p in src.iterdir() if p.is_dir()):
        plugins = src / library / "plugins"
        if not plugins.is_dir():
            continue
        for folder in sorted(p for p in plugins.iterdir() if p.is_dir()):
            named = []
            listed = folder / USES
            if listed.is_file():
                for raw in listed.read_text(encoding="utf-8").splitlines():
                    name = raw.split("#", 1)[0].strip()
                    if name:
                        named.append(name if name.startswith("plugins/") else f"plugins/{name}")
            uses[(library, f"plugins/{folder.name}")] = named
    return uses


def cycles(graph):
    """The elementary rings of a small graph (node -> set of nodes), each once,
    starting at its least node."""
    found = []

    def walk(start, node, path, on_path):
        for nxt in sorted(graph.get(node, ())):
            if nxt == start:
                found.append(list(path))
            elif nxt > start and nxt not in on_path and len(path) < 12:
                on_path.add(nxt)
                path.append(nxt)
                walk(start, nxt, path, on_path)
                path.pop()
                on_path.discard(nxt)

    for start in sorted(graph):
        walk(start, start, [start], {start})
    return found


class LayerList:
    """The declared layers of each library: entry -> (layer number, group)."""

    def __init__(self, text: str):
        self.layers = {}  # library -> [(group, [entries])]
        self.where = {}  # (library, entry) -> (layer number, group)
        self.problems = []
        library = None
        group = ""
        for number, raw in enumerate(text.splitlines(), start=1):
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            if line.startswith("["):
                library = line.strip("[] ")
                self.layers[library] = []
                continue
            if line.startswith("=="):
                group = line[2:].strip()
                continue
            if library is None:
                self.problems.append(f"layer list line {number}: an entry before any [library]")
                continue
            layers = self.layers[library]
            if line[0].isspace() and layers:
                layers[-1][1].extend(line.split())
            else:
                layers.append((group, line.split()))
        self.features = {}  # library -> (layer number, group) of `plugins/*`
        self.records = {}  # library -> (layer number, group) of `plugins/*/records`
        self.uses = {}  # (library, plugins/<feature>) -> the features its uses.txt names
        self.ranked = []  # (library, plugins/<name>) listed beside `plugins/*`: a module, or a feature ranked by hand
        for library, layers in self.layers.items():
            unranked = any(FEATURES in listed for _, listed in layers)
            for index, (group, entries) in enumerate(layers):
                for entry in entries:
                    if entry == FEATURES:
                        self.features[library] = (index, group)
                    elif entry == FEATURE_RECORDS:
                        self.records[library] = (index, group)
                    elif unranked and entry.startswith("plugins/") and entry.count("/") == 1:
                        self.ranked.append((library, entry))
                    if (library, entry) in self.where:
                        self.problems.append(f"layer list: {library} {entry} is listed twice")
                    self.where[(library, entry)] = (index, group)

    def entry_of(self, path: str):
        """The (library, entry) of a file; None outside the listed libraries;
        (library, None) for a file that no entry holds."""
        parts = path.split("/")
        library = parts[0]
        if library not in self.layers or len(parts) < 2:
            return None
        rel = "/".join(parts[1:])
        stem = rel.rsplit(".", 1)[0]
        if library == ENGINE:
            name = parts[-1]
            layer = layer_folder(path)
            if layer == ACTIONS:
                # The kinds rank with the action queue (drivers send them); the
                # executors above the features whose work they run.
                return library, "action_queue" if name.startswith("kinds") else "executors"
            if layer == RECORDS and library in self.records:
                return library, f"{feature_of(path)}/{RECORDS}"
            if parts[1] == "action_queue" and len(parts) > 3 and parts[2] == "executors":
                return library, "action_queue" if name.endswith("_kinds.hpp") else "executors"
        if len(parts) == 2 and (library, ".") in self.where:
            return library, "."
        best = None
        for (listed, entry) in self.where:
            if listed == library and (stem == entry or stem.startswith(entry + "/")):
                if best is None or len(entry) > len(best):
                    best = entry
        feature = feature_of(path)
        # A feature's file belongs to its feature unless an entry names it (or a
        # folder of it) by its own path; the root's `plugins` entry holds only the
        # wiring beside the feature folders.
        if library in self.features and feature is not None and (best is None or not best.startswith(feature)):
            return library, feature
        return library, best

    def place(self, key):
        """The (layer number, group) of an entry, a feature of `plugins/*` too."""
        if key in self.where:
            return self.where[key]
        if key[1].endswith(f"/{RECORDS}"):
            return self.records[key[0]]
        return self.features[key[0]]

    def check(self, files, lines):
        uses = self.uses
        problems = list(self.problems)
        for library, entry in self.ranked:
            if (library, entry) in uses:
                problems.append(f"layer list: {library} {entry} is a feature, which `{FEATURES}` "
                                f"holds; its uses.txt orders it")
        used = set()
        crossed = set()  # (library, feature, feature it includes)
        for path in sorted(files):
            found = self.entry_of(path)
            if found is None:
                continue
            if found[1] is None:
                problems.append(f"{path}: no entry of the layer list holds it")
                continue
            if found in self.where:
                used.add(found)
            else:
                used.add((found[0], FEATURE_RECORDS if found[1].endswith(f"/{RECORDS}") else FEATURES))
            if path.startswith(f"{ENGINE}/") and is_root(path):
                continue
            if found == (ENGINE, "plugins") and feature_folder(path):
                # The root's own entry holds the plugin wiring, never a feature's files.
                problems.append(f"{path}: no entry of the layer list holds its feature {feature_of(path)}")
                continue
            here, here_group = self.place(found)
            mine = feature_of(path)
            for number, line, included in lines[path]:
                target = self.entry_of(included)
                if target is None or target[1] is None or target[0] != found[0]:
                    continue
                theirs = feature_of(included)
                if mine is not None and theirs is not None and mine != theirs and found[0] in self.features:
                    crossed.add((found[0], mine, theirs))
                    if theirs not in uses.get((found[0], mine), ()):
                        problems.append(f"{path}:{number}: {line}: {mine} includes {theirs}, which "
                                        f"{found[0]}/{mine}/{USES} does not name")
                if target == found:
                    continue
                there, there_group = self.place(target)
                if there == here and self.is_feature(found) and self.is_feature(target):
                    continue
                if there > here:
                    problems.append(f"{path}:{number}: {line}: {found[1]} ({here_group}) includes {target[1]}, "
                                    f"which the layer list puts above it ({there_group})")
                elif there == here:
                    problems.append(f"{path}:{number}: {line}: {found[1]} includes {target[1]}, "
                                    f"which the layer list does not order against it (one line of {here_group})")
        for key in sorted(self.where):
            if key not in used:
                problems.append(f"layer list: {key[0]} {key[1]} holds no file")
        problems += self.uses_problems(uses, crossed)
        return problems

    def is_feature(self, key):
        """A feature, or a feature's records: ranked by the uses.txt files."""
        return key not in self.where and (key[0] in self.features or key[0] in self.records)

    def uses_problems(self, uses, crossed):
        problems = []
        for (library, feature), named in sorted(uses.items()):
            if library not in self.features:
                continue
            for other in named:
                if (library, other) not in uses:
                    problems.append(f"{library}/{feature}/{USES}: names {other}, which is no feature folder")
                elif (library, feature, other) not in crossed:
                    problems.append(f"{library}/{feature}/{USES}: names {other}, yet includes none of its files")
                if feature in uses.get((library, other), ()) and feature < other:
                    problems.append(f"{library}: {feature} and {other} name each other in their {USES}")
        # A chain that comes back: each cycle once, by its first feature.
        for library in sorted(self.features):
            graph = {f: set(n) for (lib, f), n in uses.items() if lib == library}
            for cycle in cycles(graph):
                if len(cycle) > 2:
                    problems.append(f"{library}: the features {' -> '.join(cycle + [cycle[0]])} use each other "
                                    f"in a ring")
        return problems

    def printed(self):
        out = []
        for library, layers in self.layers.items():
            out.append(f"[{library}]")
            group = None
            for index, (name, entries) in enumerate(layers):
                if name != group:
                    out.append(f"== {name}")
                    group = name
                out.append(f"{index}: {' '.join(entries)}")
                if FEATURES in entries:
                    for feature in sorted(f for lib, f in self.uses if lib == library):
                        named = sorted(self.uses.get((library, feature), ()))
                        out.append(f"   {feature} uses {', '.join(named) if named else 'no other feature'}")
        return out


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description="The engine's include direction and the declared layers.")
    parser.add_argument("src", type=Path)
    parser.add_argument("--layers", action="store_true", help="print the declared layers, lowest first")
    parser.add_argument("--list", type=Path, default=LIST, help="the layer list to read")
    args = parser.parse_args(argv)
    files, lines = read_tree(args.src)
    includes = {path: [included for _, _, included in found] for path, found in lines.items()}

    layers = LayerList(args.list.read_text(encoding="utf-8"))
    layers.uses = read_uses(args.src)
    problems = direction_problems(files, includes) + library_problems(lines) + layers.check(files, lines)
    for problem in problems:
        print(problem)
    if args.layers and not problems:
        for line in layers.printed():
            print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
