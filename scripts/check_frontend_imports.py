#!/usr/bin/env python3
"""The front end's import direction.

The front end (`frontend/src/`) is read in three kinds of folder:

- The features: each folder `lib/plugins/<feature>/` and everything below it.
- The composition root, which wires the features together and so may import
  any of them: `lib/shell/` and `routes/`.
- Everything else is shared: the stores, widgets, game page, window chrome,
  knowledge base, login, ipc, guide, notebook, settings and testing folders of
  `lib/`, the files directly in `lib/` (`app.ts`, `bridge.ts`, ...) and
  `inject/`. A file directly in `lib/plugins/`, outside any feature, counts
  as shared too.

The rules:

0. Only the composition root imports the composition root: a shared or a
   feature file that needs something of `lib/shell/` or `routes/` takes it
   from a shared folder, where such a piece belongs.
1. A shared file never imports a feature; what it needs of one is either
   shared itself or handed in by the feature when it registers.
2. A feature imports another only if its folder declares it: `uses.txt` in
   the feature's folder names the features it uses, one a line (`#` starts a
   comment). A feature without the file uses none. A declared feature must
   exist and be used; a feature never declares itself.
3. No two features use each other, nor any longer ring of them: the declared
   uses order the features, lowest first.

Every spelling of an import is read: `import ... from`, `import '...'`,
`export ... from` and `import('...')`, each quoted with ' " or a backtick
(a backticked name built with `${...}` fails: nothing can follow it),
relative (`./x`, `../x`), from `$lib/` or from the project's root
(`/src/lib/x`), with or without its extension, naming a `.ts`, `.js`, `.svelte`,
`.svelte.ts` or `.json` file or a folder's `index`. A relative or `$lib/`
import that names no file fails, so a spelling the check cannot follow never
passes unseen. Comments are skipped, strings are not taken for comments. An
`import.meta.glob` pattern is not followed: the front end globs only its data
folders (`$kbdata`, `$guideshots`). Tests count as their folder's files: a
test of a shared module that needs a feature lives with the feature, and one
that wires features together lives with the composition root.

Usage: check_frontend_imports.py [SRC_DIR]  (default: frontend/src of this
repository). Prints each violation and exits 1 on any.
"""

import argparse
import posixpath
import re
import sys
from pathlib import Path

SOURCES = (".ts", ".js", ".mjs", ".svelte")
# Tried in order after the name as written, as the bundler resolves.
EXTENSIONS = (".ts", ".js", ".mjs", ".svelte", ".svelte.ts", ".svelte.js", ".json")
FEATURES = "lib/plugins/"
ROOT = ("lib/shell/", "routes/")
USES = "uses.txt"

# `from '...'` ends every `import ... from` and `export ... from`, however many
# lines the names take; `import '...'` and `import('...')` name the module alone.
SPECIFIER = re.compile(r"""(?:\bfrom\s*|\bimport\s*\(?\s*)(['"`])([^'"`\n]+)\1""")
# A comment, or a string kept whole so that a "/*" or "//" inside it starts none.
COMMENT = re.compile(r"""('(?:\\.|[^'\\\n])*'|"(?:\\.|[^"\\\n])*"|`(?:\\.|[^`\\])*`)|/\*.*?\*/|//[^\n]*""", re.S)


def read_tree(src: Path):
    files = {}
    for file in sorted(src.rglob("*")):
        rel = file.relative_to(src).as_posix()
        if file.is_file() and file.name.endswith(SOURCES) and "node_modules/" not in rel:
            files[rel] = file.read_text(encoding="utf-8")
    return files


def specifiers(text: str):
    """(line number, specifier) of every import in `text`."""
    text = COMMENT.sub(lambda m: m.group(1) or "\n" * m.group(0).count("\n"), text)
    for match in SPECIFIER.finditer(text):
        yield text.count("\n", 0, match.start(2)) + 1, match.group(2)


def resolve(path: str, spec: str, exists):
    """The tree's file an import names; None for a package or another alias,
    "" for a local spelling that names no file."""
    if spec.startswith("$lib/") or spec == "$lib":
        base = "lib" + spec[len("$lib"):]
    elif spec.startswith("/"):
        # From the project's root, as the bundler reads it: only `/src/...`
        # can name a file of the tree.
        base = posixpath.normpath(spec[len("/src/"):]) if spec.startswith("/src/") else "/"
    elif spec.startswith(("./", "../")) or spec in (".", ".."):
        base = posixpath.normpath(posixpath.join(posixpath.dirname(path), spec))
    else:
        return None
    for candidate in [base] + [base + ext for ext in EXTENSIONS] + [f"{base}/index{ext}" for ext in EXTENSIONS]:
        if exists(candidate):
            return candidate
    return ""


def feature_of(path: str):
    """The feature a file belongs to; None for a shared or root file."""
    if path.startswith(FEATURES):
        rest = path[len(FEATURES):]
        if "/" in rest:
            return rest.split("/", 1)[0]
    return None


def is_root(path: str) -> bool:
    return path.startswith(ROOT)


def read_uses(src: Path, features):
    """feature -> {declared feature: line number}, and the problems of the files."""
    uses, problems = {}, []
    for feature in sorted(features):
        listed = src / FEATURES / feature / USES
        declared = {}
        if listed.is_file():
            for number, raw in enumerate(listed.read_text(encoding="utf-8").splitlines(), start=1):
                for name in raw.split("#", 1)[0].split():
                    where = f"{FEATURES}{feature}/{USES}:{number}"
                    if name == feature:
                        problems.append(f"{where}: the feature {feature} declares itself")
                    elif name not in features:
                        problems.append(f"{where}: declares {name}, which is no feature folder")
                    elif name in declared:
                        problems.append(f"{where}: declares {name} twice")
                    else:
                        declared[name] = number
        uses[feature] = declared
    return uses, problems


def rings(uses):
    """Every ring of declared uses, each once, as the features along it."""
    found, state = [], {}
    stack = []

    def visit(feature):
        state[feature] = "open"
        stack.append(feature)
        for used in sorted(uses.get(feature, {})):
            if state.get(used) == "open":
                found.append(stack[stack.index(used):] + [used])
            elif used not in state:
                visit(used)
        stack.pop()
        state[feature] = "done"

    for feature in sorted(uses):
        if feature not in state:
            visit(feature)
    return found


def check(src: Path):
    files = read_tree(src)
    exists = lambda candidate: candidate in files or (src / candidate).is_file()
    features = {p.name for p in (src / FEATURES).iterdir() if p.is_dir()} if (src / FEATURES).is_dir() else set()
    uses, problems = read_uses(src, features)
    imported = {feature: set() for feature in features}
    for path in sorted(files):
        own = feature_of(path)
        for number, spec in specifiers(files[path]):
            if "${" in spec:
                problems.append(f"{path}:{number}: '{spec}': an import built at run time, which the check "
                                f"cannot follow; name the module")
                continue
            target = resolve(path, spec, exists)
            if target is None:
                continue
            where = f"{path}:{number}: '{spec}'"
            if target == "":
                problems.append(f"{where}: names no file of the tree")
                continue
            if is_root(target) and not is_root(path):
                problems.append(f"{where}: imports the composition root's {target}; only the root imports "
                                f"the root: move what it needs to a shared folder, or the test to the root")
                continue
            other = feature_of(target)
            if other is None or other == own or is_root(path):
                continue
            if own is None:
                problems.append(f"{where}: a shared file imports the feature {other}; "
                                f"move what it needs to a shared folder or have {other} hand it in")
            elif other not in uses[own]:
                problems.append(f"{where}: the feature {own} imports {other}, "
                                f"which {FEATURES}{own}/{USES} does not declare")
            else:
                imported[own].add(other)
    for feature in sorted(uses):
        for used, number in sorted(uses[feature].items()):
            if used not in imported[feature] and not any(p.startswith(f"{FEATURES}{feature}/{USES}:{number}:")
                                                         for p in problems):
                problems.append(f"{FEATURES}{feature}/{USES}:{number}: declares {used}, "
                                f"which no file of {feature} imports")
    for ring in rings(uses):
        problems.append(f"the features use each other in a ring: {' -> '.join(ring)}")
    return problems


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description="The front end's import direction.")
    default = Path(__file__).resolve().parents[1] / "frontend" / "src"
    parser.add_argument("src", type=Path, nargs="?", default=default)
    args = parser.parse_args(argv)
    problems = check(args.src)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
