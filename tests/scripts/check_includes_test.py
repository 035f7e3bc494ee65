#!/usr/bin/env python3
"""The include check on small planted trees: folder cycles, the printed chain,
and the composition root's free includes."""

import contextlib
import importlib.util
import io
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check_includes.py"
spec = importlib.util.spec_from_file_location("check_includes", SCRIPT)
check_includes = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_includes)

E = "rozuz_ovezoz"


def plant(root: Path, tree: dict):
    """`tree` maps a path below src to the paths it includes, in order."""
    for path, included in tree.items():
        file = root / path
        file.parent.mkdir(parents=True, exist_ok=True)
        lines = ["#pragma once", ""] + [f'#include "{other}"' for other in included]
        file.write_text("\n".join(lines) + "\n", encoding="utf-8")


def run(tree: dict, layers=False, text=None):
    """The check's exit code and output on `tree`; `text` maps a path to
    source lines added after its includes (the file is made if absent)."""
    with tempfile.TemporaryDirectory() as folder:
        plant(Path(folder), tree)
        for path, lines in (text or {}).items():
            (Path(folder) / path).parent.mkdir(parents=True, exist_ok=True)
            with (Path(folder) / path).open("a", encoding="utf-8") as file:
                file.write(lines)
        argv = [folder] + (["--layers"] if layers else [])
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check_includes.main(argv)
        return code, out.getvalue()


# Three folders in a line, lowest first: queue, store, driver.
CLEAN = {
    f"{E}/util.hpp": [],
    f"{E}/queue/queue.hpp": [f"{E}/util.hpp"],
    f"{E}/queue/queue.cpp": [f"{E}/queue/queue.hpp"],
    f"{E}/store/store.hpp": [f"{E}/queue/queue.hpp"],
    f"{E}/store/store.cpp": [f"{E}/store/store.hpp", f"{E}/util.hpp"],
    f"{E}/driver/driver.hpp": [f"{E}/store/store.hpp"],
    f"{E}/driver/driver.cpp": [f"{E}/driver/driver.hpp", f"{E}/util.hpp"],
}


def with_(tree, path, *included):
    planted = {key: list(value) for key, value in tree.items()}
    planted.setdefault(path, []).extend(included)
    return planted


class Layers(unittest.TestCase):
    def test_a_clean_tree_passes_and_prints_its_layers(self):
        code, out = run(CLEAN, layers=True)
        self.assertEqual(code, 0, out)
        self.assertEqual(out, "0: ./util\n1: queue\n2: store\n3: driver\n")

    def test_a_planted_include_through_a_third_folder_fails_with_its_chain(self):
        # queue.hpp -> driver closes queue -> driver -> store -> queue.
        code, out = run(with_(CLEAN, f"{E}/queue/queue.hpp", f"{E}/driver/driver.hpp"))
        self.assertEqual(code, 1, out)
        self.assertEqual(out.splitlines(), [
            "folder cycle driver -> store -> queue -> driver; the chain of includes that closes it:",
            f'  {E}/driver/driver.hpp:3: #include "{E}/store/store.hpp"',
            f'  {E}/store/store.hpp:3: #include "{E}/queue/queue.hpp"',
            f'  {E}/queue/queue.hpp:4: #include "{E}/driver/driver.hpp"',
        ])

    def test_the_chain_follows_includes_and_steps_within_a_folder_only_without_one(self):
        cases = [
            ("through a folder's own includes", {
                f"{E}/a/top.hpp": [f"{E}/b/entry.hpp"],
                f"{E}/b/entry.hpp": [f"{E}/b/inner.hpp"],
                f"{E}/b/inner.hpp": [f"{E}/a/low.hpp"],
                f"{E}/a/low.hpp": [],
            }, [
                f'  {E}/a/top.hpp:3: #include "{E}/b/entry.hpp"',
                f'  {E}/b/entry.hpp:3: #include "{E}/b/inner.hpp"',
                f'  {E}/b/inner.hpp:3: #include "{E}/a/low.hpp"',
            ]),
            # No header includes the other folder back; b's source does.
            ("a source file closes it like a header", {
                f"{E}/a/a.hpp": [f"{E}/b/b.hpp"],
                f"{E}/b/b.hpp": [],
                f"{E}/b/b.cpp": [f"{E}/b/b.hpp", f"{E}/a/a.hpp"],
            }, [
                f'  {E}/a/a.hpp:3: #include "{E}/b/b.hpp"',
                f"  {E}/b/b.cpp (beside {E}/b/b.hpp in b/, no include between them)",
                f'  {E}/b/b.cpp:4: #include "{E}/a/a.hpp"',
            ]),
        ]
        for name, tree, chain in cases:
            with self.subTest(name):
                code, out = run(tree)
                self.assertEqual(code, 1, out)
                self.assertEqual(out.splitlines(), ["folder cycle a -> b -> a; the chain of includes that closes it:"]
                                 + chain)

    def test_what_counts_as_one_folder(self):
        cases = [
            # (name, tree, the cycle printed, or None where the tree passes)
            ("root modules are layers of their own",
             {f"{E}/one.cpp": [f"{E}/two.hpp"], f"{E}/two.cpp": [f"{E}/one.hpp"],
              f"{E}/one.hpp": [], f"{E}/two.hpp": []}, "./one -> ./two -> ./one"),
            ("root modules may include each other one way",
             {f"{E}/one.cpp": [f"{E}/two.hpp"], f"{E}/one.hpp": [], f"{E}/two.hpp": []}, None),
            ("each module of a feature is a layer of its own",
             {f"{E}/plugins/fish/fish.cpp": [f"{E}/plugins/hunt/hunt.hpp"],
              f"{E}/plugins/hunt/hunt.cpp": [f"{E}/plugins/fish/fish.hpp"],
              f"{E}/plugins/fish/fish.hpp": [], f"{E}/plugins/hunt/hunt.hpp": []},
             f"{E}/plugins/fish/fish -> {E}/plugins/hunt/hunt -> {E}/plugins/fish/fish"),
            ("a feature's records below other features, its driver above them",
             {f"{E}/plugins/fish/driver.cpp": [f"{E}/plugins/hunt/hunt.hpp", f"{E}/plugins/fish/record.hpp"],
              f"{E}/plugins/hunt/hunt.cpp": [f"{E}/plugins/fish/record.hpp"],
              f"{E}/plugins/fish/record.hpp": [], f"{E}/plugins/hunt/hunt.hpp": []}, None),
            ("the modules of shared machinery are layers of their own",
             {f"{E}/events/sink.cpp": [f"{E}/plugins/fish/fish.hpp"],
              f"{E}/plugins/fish/fish.cpp": [f"{E}/events/notices.hpp"],
              f"{E}/events/sink.hpp": [], f"{E}/events/notices.hpp": [], f"{E}/plugins/fish/fish.hpp": []}, None),
            ("the files right in plugins/ are one more folder",
             {f"{E}/plugins/registry.cpp": [f"{E}/plugins/fish/fish.hpp"],
              f"{E}/plugins/fish/fish.cpp": [f"{E}/plugins/registry.hpp"],
              f"{E}/plugins/registry.hpp": [], f"{E}/plugins/fish/fish.hpp": []},
             f"plugins -> {E}/plugins/fish/fish -> plugins"),
            ("subfolders belong to their folder",
             {f"{E}/queue/executors/run.cpp": [f"{E}/store/store.hpp"],
              f"{E}/store/store.cpp": [f"{E}/queue/queue.hpp"],
              f"{E}/store/store.hpp": [], f"{E}/queue/queue.hpp": []},
             "queue -> store -> queue"),
            ("the executors are a folder above the features whose kinds the queue holds",
             {f"{E}/action_queue/executors/fish.cpp": [f"{E}/plugins/fish/record.hpp",
                                                       f"{E}/action_queue/executors/fish_kinds.hpp"],
              f"{E}/action_queue/queue.hpp": [f"{E}/action_queue/executors/fish_kinds.hpp"],
              f"{E}/plugins/fish/driver.cpp": [f"{E}/action_queue/queue.hpp", f"{E}/plugins/fish/record.hpp"],
              f"{E}/action_queue/executors/fish_kinds.hpp": [], f"{E}/plugins/fish/record.hpp": []}, None),
            ("the executors are one layer, in the queue's folder or in their features",
             {f"{E}/plugins/fish/executor.cpp": [f"{E}/plugins/fish/record.hpp", f"{E}/plugins/fish/kinds.hpp",
                                                 f"{E}/action_queue/executors/session.hpp"],
              f"{E}/action_queue/queue.hpp": [f"{E}/plugins/fish/kinds.hpp"],
              f"{E}/plugins/fish/driver.cpp": [f"{E}/action_queue/queue.hpp", f"{E}/plugins/fish/record.hpp"],
              f"{E}/action_queue/executors/session.hpp": [],
              f"{E}/plugins/fish/kinds.hpp": [], f"{E}/plugins/fish/record.hpp": []}, None),
            ("a feature that includes an executor closes a cycle",
             {f"{E}/action_queue/executors/fish.cpp": [f"{E}/plugins/fish/record.hpp"],
              f"{E}/plugins/fish/record.cpp": [f"{E}/action_queue/executors/fish.hpp"],
              f"{E}/action_queue/executors/fish.hpp": [], f"{E}/plugins/fish/record.hpp": []},
             f"executors -> {E}/plugins/fish/record -> executors"),
            ("a kinds header that includes an executor closes a cycle",
             {f"{E}/action_queue/executors/fish_kinds.hpp": [f"{E}/action_queue/executors/session.hpp"],
              f"{E}/action_queue/executors/session.hpp": [f"{E}/action_queue/queue.hpp"],
              f"{E}/action_queue/queue.hpp": []},
             "action_queue -> executors -> action_queue"),
            ("a feature's subfolder is one layer, which its modules close no cycle with",
             {f"{E}/plugins/fish/net/net.cpp": [f"{E}/plugins/fish/fish.hpp"],
              f"{E}/plugins/fish/fish.hpp": [f"{E}/plugins/fish/net/net.hpp"],
              f"{E}/plugins/fish/net/net.hpp": []}, f"plugins/fish/net -> {E}/plugins/fish/fish -> plugins/fish/net"),
            ("a feature's subfolder may hold modules that include each other",
             {f"{E}/plugins/fish/net/net.cpp": [f"{E}/plugins/fish/net/knot.hpp"],
              f"{E}/plugins/fish/net/knot.cpp": [f"{E}/plugins/fish/net/net.hpp"],
              f"{E}/plugins/fish/net/net.hpp": [], f"{E}/plugins/fish/net/knot.hpp": []}, None),
            ("includes outside the engine do not count",
             {f"{E}/a/a.cpp": ["common/log.hpp"], "common/log.hpp": [f"{E}/a/a.hpp"],
              f"{E}/a/a.hpp": []}, None),
        ]
        for name, tree, cycle in cases:
            with self.subTest(name):
                code, out = run(tree)
                if cycle is None:
                    self.assertEqual((code, out), (0, ""))
                else:
                    self.assertEqual(code, 1, out)
                    self.assertIn(f"folder cycle {cycle};", out)

    def test_a_root_file_may_include_anything(self):
        # The store includes a header of the file's folder; the file includes
        # the driver, above the store, which closes a cycle unless it is root.
        cases = [
            # (file, a header beside it, root)
            (f"{E}/engine/context.hpp", f"{E}/engine/records.hpp", True),
            (f"{E}/engine/context.cpp", f"{E}/engine/records.hpp", True),
            (f"{E}/engine/engine.cpp", f"{E}/engine/records.hpp", True),
            (f"{E}/engine/ports.hpp", f"{E}/engine/records.hpp", True),
            (f"{E}/engine/ports_session.cpp", f"{E}/engine/records.hpp", True),
            (f"{E}/plugins/plugins.cpp", f"{E}/plugins/registry.hpp", True),
            (f"{E}/plugins/inits.cpp", f"{E}/plugins/registry.hpp", True),
            (f"{E}/plugins/fish/init.cpp", f"{E}/plugins/fish/fish.hpp", True),
            (f"{E}/engine/records.cpp", f"{E}/engine/records.hpp", False),
            (f"{E}/engine/context_view.hpp", f"{E}/engine/records.hpp", False),
            (f"{E}/engine/sub/ports.cpp", f"{E}/engine/records.hpp", False),
            (f"{E}/plugins/registry.cpp", f"{E}/plugins/registry.hpp", False),
            (f"{E}/plugins/fish/net/init.cpp", f"{E}/plugins/fish/fish.hpp", True),
            (f"{E}/plugins/fish/fish.cpp", f"{E}/plugins/fish/fish.hpp", False),
        ]
        for path, beside, root in cases:
            with self.subTest(path):
                tree = with_(CLEAN, f"{E}/store/store.hpp", beside)
                tree[beside] = []
                code, out = run(with_(tree, path, f"{E}/driver/driver.hpp"))
                if root:
                    self.assertEqual((code, out), (0, ""))
                else:
                    self.assertEqual(code, 1, out)
                    self.assertIn(f'  {path}:3: #include "{E}/driver/driver.hpp"', out)


class Context(unittest.TestCase):
    def test_only_the_root_includes_or_names_the_context(self):
        context = f"{E}/engine/context.hpp"
        cases = [
            # (file, its text, what the check says, or None)
            (f"{E}/engine/ports_fish.cpp", f'#include "{context}"\nEngineContext& c;\n', None),
            (f"{E}/plugins/fish/init.cpp", f'#include "{context}"\n', None),
            (f"{E}/store/cache.cpp", f'#include "{context}"\n',
             f"{E}/store/cache.cpp: includes {context}; only the composition root does, the rest take ports"),
            (f"{E}/store/cache.hpp", "void f(engine::context::EngineContext& context);\n",
             f"{E}/store/cache.hpp: names EngineContext; only the composition root does, the rest take ports"),
            (f"{E}/store/cache.hpp", "// EngineContextual is another word\n", None),
        ]
        for path, text, problem in cases:
            with self.subTest(path=path, text=text):
                code, out = run(CLEAN | {context: []}, text={path: text})
                if problem is None:
                    self.assertEqual((code, out), (0, ""))
                else:
                    self.assertEqual(code, 1, out)
                    self.assertIn(problem, out)


class Application(unittest.TestCase):
    CONTEXT = f"{E}/engine/context.hpp"
    PORTS = f"{E}/engine/ports_app.hpp"
    # The context, the application's ports beside it, a root header over the
    # context and the application's state over the ports.
    TREE = CLEAN | {
        CONTEXT: [f"{E}/store/store.hpp"],
        PORTS: [f"{E}/store/store.hpp"],
        f"{E}/engine/engine.hpp": [CONTEXT, PORTS],
        "app/state.hpp": [PORTS],
        "app/state.cpp": ["app/state.hpp"],
    }

    def test_the_application_takes_the_ports_and_only_its_engine_builder_reaches_the_context(self):
        cases = [
            # (file, what it includes, a word it uses, what the check says, or None)
            ("app/commands/fish.cpp", ["app/state.hpp"], "AppPorts", None),
            ("app/open.cpp", [f"{E}/engine/engine.hpp"], "Engine", None),
            ("app/commands/fish.cpp", [self.CONTEXT], "AppPorts",
             f"app/commands/fish.cpp: includes {self.CONTEXT}; the application takes the engine's ports ({self.PORTS})"),
            ("app/commands/fish.cpp", ["app/state.hpp"], "EngineContext",
             f"app/commands/fish.cpp: names EngineContext; the application takes the engine's ports ({self.PORTS})"),
            ("app/open.hpp", [f"{E}/engine/engine.hpp"], "Engine",
             f"app/open.hpp: an application header reaches the context (through {E}/engine/engine.hpp); "
             "only the sources that build the engine do"),
            # The headers over the ports then reach it as well.
            (self.PORTS, [f"{E}/engine/engine.hpp"], "AppPorts",
             f"app/state.hpp: an application header reaches the context (through {self.PORTS}); "
             "only the sources that build the engine do\n"
             f"{self.PORTS}: the application's ports reach the context (through {E}/engine/engine.hpp); "
             "they include only the headers of what they hold"),
        ]
        for path, included, word, problem in cases:
            with self.subTest(path=path, included=included, word=word):
                got = run(self.TREE | {path: included}, text={path: f"{word} used;\n"})
                self.assertEqual(got, (0, "") if problem is None else (1, problem + "\n"))


class CommandLine(unittest.TestCase):
    def test_the_script_exits_one_and_prints_the_chain(self):
        with tempfile.TemporaryDirectory() as folder:
            plant(Path(folder), with_(CLEAN, f"{E}/queue/queue.hpp", f"{E}/store/store.hpp"))
            done = subprocess.run([sys.executable, str(SCRIPT), folder], capture_output=True, text=True)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("folder cycle queue -> store -> queue; the chain of includes that closes it:\n"
                      f'  {E}/queue/queue.hpp:4: #include "{E}/store/store.hpp"\n'
                      f'  {E}/store/store.hpp:3: #include "{E}/queue/queue.hpp"\n', done.stdout)

    def test_the_tree_of_this_checkout_passes(self):
        src = SCRIPT.parents[1] / "src"
        done = subprocess.run([sys.executable, str(SCRIPT), str(src), "--layers"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertRegex(done.stdout, r"^0: ")


if __name__ == "__main__":
    unittest.main()
