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
graph_spec = importlib.util.spec_from_file_location("include_graph", SCRIPT.parent / "include_graph.py")
include_graph = importlib.util.module_from_spec(graph_spec)
graph_spec.loader.exec_module(include_graph)

E = "rozuz_ovezoz"


def plant(root: Path, tree: dict):
    """`tree` maps a path below src to the paths it includes, in order."""
    for path, included in tree.items():
        file = root / path
        file.parent.mkdir(parents=True, exist_ok=True)
        lines = ["#pragma once", ""] + [f'#include "{other}"' for other in included]
        file.write_text("\n".join(lines) + "\n", encoding="utf-8")


def run(tree: dict, layers=False, text=None, layer_list="", uses=None):
    """The check's exit code and output on `tree`; `text` maps a path to
    source lines added after its includes (the file is made if absent);
    `layer_list` is the declared list (none: no library's layers checked);
    `uses` maps a feature folder below src to the lines of its uses.txt."""
    with tempfile.TemporaryDirectory() as folder:
        plant(Path(folder), tree)
        for feature, named in (uses or {}).items():
            (Path(folder) / feature).mkdir(parents=True, exist_ok=True)
            (Path(folder) / feature / "uses.txt").write_text("".join(f"{n}\n" for n in named), encoding="utf-8")
        for path, lines in (text or {}).items():
            (Path(folder) / path).parent.mkdir(parents=True, exist_ok=True)
            with (Path(folder) / path).open("a", encoding="utf-8") as file:
                file.write(lines)
        listed = Path(folder) / "layers.txt"
        listed.write_text(layer_list, encoding="utf-8")
        argv = [folder, "--list", str(listed)] + (["--layers"] if layers else [])
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check_includes.main(argv)
        return code, out.getvalue()


# Shared machinery, a store, two features and the composition root.
CLEAN = {
    f"{E}/util/util.hpp": [],
    f"{E}/store/store.hpp": [f"{E}/util/util.hpp"],
    f"{E}/store/store.cpp": [f"{E}/store/store.hpp", f"{E}/util/util.hpp"],
    f"{E}/plugins/fish/record.hpp": [f"{E}/util/util.hpp"],
    f"{E}/plugins/fish/driver.hpp": [f"{E}/store/store.hpp", f"{E}/plugins/fish/record.hpp"],
    f"{E}/plugins/fish/driver.cpp": [f"{E}/plugins/fish/driver.hpp"],
    f"{E}/plugins/hunt/driver.hpp": [f"{E}/plugins/fish/driver.hpp"],
    f"{E}/engine/engine.cpp": [f"{E}/plugins/hunt/driver.hpp"],
}
LIST = f"""[{E}]
== shared machinery
util
== stores
store
== features
plugins/fish
plugins/hunt
== composition root
engine
"""


def with_(tree, path, *included):
    planted = {key: list(value) for key, value in tree.items()}
    planted.setdefault(path, []).extend(included)
    return planted


class Layers(unittest.TestCase):
    def test_a_clean_tree_passes_and_prints_the_declared_list(self):
        code, out = run(CLEAN, layers=True, layer_list=LIST)
        self.assertEqual(code, 0, out)
        self.assertEqual(out.splitlines(), [
            f"[{E}]", "== shared machinery", "0: util", "== stores", "1: store",
            "== features", "2: plugins/fish", "3: plugins/hunt", "== composition root", "4: engine"])

    def test_an_include_up_the_list_or_across_one_line_fails(self):
        across = LIST.replace("plugins/fish\nplugins/hunt", "plugins/fish plugins/hunt")
        cases = [
            ("from shared machinery into a feature",
             with_(CLEAN, f"{E}/util/util.hpp", f"{E}/plugins/fish/record.hpp"), LIST,
             f'{E}/util/util.hpp:3: #include "{E}/plugins/fish/record.hpp": util (shared machinery) includes '
             f"plugins/fish, which the layer list puts above it (features)"),
            ("from a source of a store into a feature",
             with_(CLEAN, f"{E}/store/store.cpp", f"{E}/plugins/hunt/driver.hpp"), LIST,
             f'{E}/store/store.cpp:5: #include "{E}/plugins/hunt/driver.hpp": store (stores) includes '
             f"plugins/hunt, which the layer list puts above it (features)"),
            ("between two features the list does not order", CLEAN, across,
             f'{E}/plugins/hunt/driver.hpp:3: #include "{E}/plugins/fish/driver.hpp": plugins/hunt includes '
             f"plugins/fish, which the layer list does not order against it (one line of features)"),
        ]
        for name, tree, listed, problem in cases:
            with self.subTest(name):
                code, out = run(tree, layer_list=listed)
                self.assertEqual((code, out.splitlines()), (1, [problem]))

    def test_the_list_holds_every_file_and_every_entry_holds_a_file(self):
        cases = [
            ("a file no entry holds", with_(CLEAN, f"{E}/stray/stray.hpp"), LIST,
             [f"{E}/stray/stray.hpp: no entry of the layer list holds it"]),
            ("an entry that holds no file", CLEAN, LIST.replace("store\n", "store gone\n"),
             [f"layer list: {E} gone holds no file"]),
            ("an entry listed twice", CLEAN, LIST.replace("engine\n", "engine util\n"),
             [f"layer list: {E} util is listed twice"]),
            ("a feature that only the root's plugins entry holds",
             with_(with_(CLEAN, f"{E}/plugins/plugins.cpp"), f"{E}/plugins/crab/crab.hpp", f"{E}/engine/engine.hpp"),
             LIST.replace("engine\n", "engine plugins\n"),
             [f"{E}/plugins/crab/crab.hpp: no entry of the layer list holds its feature plugins/crab"]),
        ]
        for name, tree, listed, problems in cases:
            with self.subTest(name):
                code, out = run(tree, layer_list=listed)
                self.assertEqual(code, 1, out)
                for problem in problems:
                    self.assertIn(problem, out.splitlines())

    def test_which_entry_holds_a_file(self):
        listed = check_includes.LayerList(f"""[{E}]
== a
util plugins/fish/record
   plugins/*/records
== b
plugins/* action_queue
   executors
""")
        cases = [
            (f"{E}/util/util.hpp", "util"),
            (f"{E}/util/deep/more.cpp", "util"),
            (f"{E}/plugins/fish/record.hpp", "plugins/fish/record"),
            (f"{E}/plugins/fish/record.cpp", "plugins/fish/record"),
            (f"{E}/plugins/fish/driver.cpp", "plugins/fish"),
            (f"{E}/plugins/fish/net/net.hpp", "plugins/fish"),
            (f"{E}/plugins/fish/actions/kinds.hpp", "action_queue"),
            (f"{E}/plugins/fish/net/actions/kinds.hpp", "action_queue"),
            (f"{E}/plugins/fish/actions/kinds_bait.hpp", "action_queue"),
            (f"{E}/plugins/fish/actions/executor.cpp", "executors"),
            (f"{E}/plugins/fish/actions/executor_net.hpp", "executors"),
            # The layer follows from the folder, not the name.
            (f"{E}/plugins/fish/kinds.hpp", "plugins/fish"),
            (f"{E}/plugins/fish/executor.cpp", "plugins/fish"),
            (f"{E}/plugins/fish/records/catch.hpp", "plugins/fish/records"),
            (f"{E}/plugins/fish/net/records/mesh.hpp", "plugins/fish/records"),
            (f"{E}/plugins/records/records.hpp", "plugins/records"),
            (f"{E}/action_queue/executors/items.cpp", "executors"),
            (f"{E}/action_queue/executors/items_kinds.hpp", "action_queue"),
            (f"{E}/unlisted/x.hpp", None),
        ]
        for path, entry in cases:
            with self.subTest(path):
                self.assertEqual(listed.entry_of(path), (E, entry))
        self.assertIsNone(listed.entry_of("common/log.hpp"))
        # The continued line is the same layer: the list does not order them.
        self.assertEqual(listed.where[(E, "executors")], listed.where[(E, "action_queue")])

    def test_a_features_records_rank_below_the_features(self):
        # Each feature's records/ is its part of `plugins/*/records`, below
        # the stores' users and above nothing a feature's drivers hold.
        listed = f"""[{E}]
== shared
util
== records
plugins/*/records
== services
service
== features
plugins/*
"""
        tree = {
            f"{E}/util/util.hpp": [],
            f"{E}/plugins/fish/records/catch.hpp": [f"{E}/util/util.hpp"],
            f"{E}/plugins/hunt/records/game.hpp": [f"{E}/plugins/fish/records/catch.hpp"],
            f"{E}/service/service.hpp": [f"{E}/plugins/fish/records/catch.hpp"],
            f"{E}/plugins/fish/driver.hpp": [f"{E}/service/service.hpp", f"{E}/plugins/fish/records/catch.hpp"],
            f"{E}/plugins/hunt/driver.hpp": [f"{E}/plugins/hunt/records/game.hpp"],
        }
        uses = {f"{E}/plugins/hunt": ["fish"]}
        self.assertEqual(run(tree, layer_list=listed, uses=uses), (0, ""))
        cases = [
            ("a feature's records reach its drivers",
             with_(tree, f"{E}/plugins/fish/records/catch.hpp", f"{E}/plugins/fish/driver.hpp"), uses,
             f'{E}/plugins/fish/records/catch.hpp:4: #include "{E}/plugins/fish/driver.hpp": plugins/fish/records '
             f"(records) includes plugins/fish, which the layer list puts above it (features)"),
            ("another feature's records, not named in uses.txt", tree, {},
             f'{E}/plugins/hunt/records/game.hpp:3: #include "{E}/plugins/fish/records/catch.hpp": plugins/hunt '
             f"includes plugins/fish, which {E}/plugins/hunt/uses.txt does not name"),
            ("a shared service reaches a feature's drivers",
             with_(tree, f"{E}/service/service.hpp", f"{E}/plugins/hunt/driver.hpp"), uses,
             f'{E}/service/service.hpp:4: #include "{E}/plugins/hunt/driver.hpp": service (services) includes '
             f"plugins/hunt, which the layer list puts above it (features)"),
        ]
        for name, planted, named, problem in cases:
            with self.subTest(name):
                code, out = run(planted, layer_list=listed, uses=named)
                self.assertEqual(code, 1, out)
                self.assertIn(problem, out.splitlines())

    def test_the_logic_library_is_checked_the_same_way(self):
        logic = {"ruzad_ived/page/text.hpp": [], "ruzad_ived/plugins/chat/line.hpp": ["ruzad_ived/page/text.hpp"]}
        listed = "[ruzad_ived]\n== base\npage\n== features\nplugins/chat\n"
        self.assertEqual(run(logic, layer_list=listed), (0, ""))
        code, out = run(with_(logic, "ruzad_ived/page/text.hpp", "ruzad_ived/plugins/chat/line.hpp"),
                        layer_list=listed)
        self.assertEqual(code, 1, out)
        self.assertIn("page (base) includes plugins/chat, which the layer list puts above it (features)", out)

    def test_a_root_file_may_include_anything(self):
        # The file includes the hunt driver, above every other entry but the
        # root, which fails unless the file is the composition root's.
        cases = [
            # (file, root)
            (f"{E}/engine/context.hpp", True),
            (f"{E}/engine/context.cpp", True),
            (f"{E}/engine/engine.cpp", True),
            (f"{E}/engine/ports.hpp", True),
            (f"{E}/engine/ports_session.cpp", True),
            (f"{E}/engine/queued_variant.cpp", True),
            (f"{E}/plugins/plugins.cpp", True),
            (f"{E}/plugins/inits.cpp", True),
            (f"{E}/plugins/fish/init/init.cpp", True),
            (f"{E}/plugins/fish/net/init/init.cpp", True),
            (f"{E}/plugins/fish/init/init_executor.cpp", True),
            (f"{E}/plugins/fish/net/init/init_ports.hpp", True),
            (f"{E}/plugins/fish/init/initial.cpp", True),
            (f"{E}/plugins/fish/init.cpp", False),
            (f"{E}/plugins/fish/init_executor.cpp", False),
            (f"{E}/plugins/fish/initial.cpp", False),
            (f"{E}/store/init_ports.cpp", False),
            (f"{E}/store/records.cpp", False),
            (f"{E}/store/sub/ports.cpp", False),
            (f"{E}/plugins/fish/fish.cpp", False),
        ]
        listed = LIST.replace("engine\n", "engine plugins\n")
        for path, root in cases:
            with self.subTest(path):
                tree = with_(with_(CLEAN, f"{E}/plugins/plugins.hpp"), path, f"{E}/plugins/hunt/driver.hpp")
                code, out = run(tree, layer_list=listed)
                if root:
                    self.assertEqual((code, out), (0, ""))
                else:
                    self.assertEqual(code, 1, out)
                    self.assertIn(f'{path}:3: #include "{E}/plugins/hunt/driver.hpp"', out)


# The same tree with its features unranked: `plugins/*` and the uses files.
FEATURE_LIST = LIST.replace("plugins/fish\nplugins/hunt\n", "plugins/*\n")
FEATURE_USES = {f"{E}/plugins/hunt": ["# what the hunt builds on", "fish"]}


class Uses(unittest.TestCase):
    """Features name what they use in their own folder; no two name each other."""

    def test_a_clean_tree_passes_and_prints_each_feature_with_what_it_uses(self):
        code, out = run(CLEAN, layers=True, layer_list=FEATURE_LIST, uses=FEATURE_USES)
        self.assertEqual(code, 0, out)
        self.assertEqual(out.splitlines(), [
            f"[{E}]", "== shared machinery", "0: util", "== stores", "1: store", "== features", "2: plugins/*",
            "   plugins/fish uses no other feature", "   plugins/hunt uses plugins/fish",
            "== composition root", "3: engine"])

    def test_what_the_uses_files_forbid_is_named(self):
        fish_to_hunt = with_(CLEAN, f"{E}/plugins/fish/driver.cpp", f"{E}/plugins/hunt/driver.hpp")
        cases = [
            ("an include of a feature its folder does not name", CLEAN, {},
             [f'{E}/plugins/hunt/driver.hpp:3: #include "{E}/plugins/fish/driver.hpp": plugins/hunt includes '
              f"plugins/fish, which {E}/plugins/hunt/uses.txt does not name"]),
            ("two features both ways", fish_to_hunt, {**FEATURE_USES, f"{E}/plugins/fish": ["hunt"]},
             [f"{E}: plugins/fish and plugins/hunt name each other in their uses.txt"]),
            ("a name that is no feature", CLEAN, {f"{E}/plugins/hunt": ["fish", "bird"]},
             [f"{E}/plugins/hunt/uses.txt: names plugins/bird, which is no feature folder"]),
            ("a feature named and never included", CLEAN, {**FEATURE_USES, f"{E}/plugins/fish": ["hunt"]},
             [f"{E}/plugins/fish/uses.txt: names plugins/hunt, yet includes none of its files",
              f"{E}: plugins/fish and plugins/hunt name each other in their uses.txt"]),
        ]
        for name, tree, uses, problems in cases:
            with self.subTest(name):
                code, out = run(tree, layer_list=FEATURE_LIST, uses=uses)
                self.assertEqual((code, sorted(out.splitlines())), (1, sorted(problems)))

    def test_three_features_in_a_ring_fail(self):
        tree = with_(with_(CLEAN, f"{E}/plugins/bird/nest.hpp", f"{E}/plugins/hunt/driver.hpp"),
                     f"{E}/plugins/fish/driver.cpp", f"{E}/plugins/bird/nest.hpp")
        uses = {**FEATURE_USES, f"{E}/plugins/fish": ["bird"], f"{E}/plugins/bird": ["hunt"]}
        code, out = run(tree, layer_list=FEATURE_LIST, uses=uses)
        self.assertEqual((code, out.splitlines()),
                         (1, [f"{E}: the features plugins/bird -> plugins/hunt -> plugins/fish -> plugins/bird "
                              f"use each other in a ring"]))

    def test_a_feature_module_other_layers_hold_keeps_its_place(self):
        # The store reads the fish record, pinned below it; the record's
        # own includes are still judged by the list.
        listed = FEATURE_LIST.replace("util\n", "util\n  \n== records\nplugins/fish/record\n", 1)
        tree = with_(CLEAN, f"{E}/store/store.hpp", f"{E}/plugins/fish/record.hpp")
        self.assertEqual(run(tree, layer_list=listed, uses=FEATURE_USES), (0, ""))
        code, out = run(with_(tree, f"{E}/plugins/fish/record.hpp", f"{E}/plugins/fish/driver.hpp"),
                        layer_list=listed, uses=FEATURE_USES)
        self.assertEqual(code, 1, out)
        self.assertIn("plugins/fish/record (records) includes plugins/fish, which the layer list puts above it", out)

    def test_a_feature_listed_beside_the_features_entry_fails(self):
        listed = FEATURE_LIST.replace("plugins/*\n", "plugins/*\nplugins/hunt\n")
        code, out = run(CLEAN, layer_list=listed, uses=FEATURE_USES)
        self.assertEqual(code, 1, out)
        self.assertIn(f"layer list: {E} plugins/hunt is a feature, which `plugins/*` holds; its uses.txt orders it",
                      out)


    def test_the_roots_plugins_entry_and_a_module_beside_the_features_leave_the_features_theirs(self):
        # The engine's root holds the wiring in `plugins/` itself, and a shared
        # module there (the registry) is ranked low: neither takes a feature's
        # files, so the hunt's include of the fish is judged by its uses.txt.
        listed = FEATURE_LIST.replace("util\n", "util\nplugins/registry\n", 1).replace(
            "engine\n", "engine plugins\n")
        tree = with_(with_(CLEAN, f"{E}/plugins/registry.hpp", f"{E}/util/util.hpp"),
                     f"{E}/plugins/plugins.cpp", f"{E}/plugins/hunt/driver.hpp")
        self.assertEqual(run(tree, layer_list=listed, uses=FEATURE_USES), (0, ""))
        code, out = run(tree, layer_list=listed, uses={})
        self.assertEqual(code, 1, out)
        self.assertIn(f"plugins/hunt includes plugins/fish, which {E}/plugins/hunt/uses.txt does not name", out)
        code, out = run(with_(tree, f"{E}/plugins/fish/driver.cpp", f"{E}/plugins/registry.hpp"),
                        layer_list=listed, uses=FEATURE_USES)
        self.assertEqual((code, out), (0, ""))


class Spellings(unittest.TestCase):
    """Every spelling of one include is read as the compiler reads it."""

    def test_a_shared_include_into_a_feature_fails_however_it_is_spelled(self):
        problem = (f"{E}/util/util.hpp:3: {{line}}: util (shared machinery) includes plugins/fish, "
                   f"which the layer list puts above it (features)")
        for spelled in (f'"{E}/plugins/fish/record.hpp"', '"../plugins/fish/record.hpp"',
                        f"<{E}/plugins/fish/record.hpp>",
                        # Folded as the compiler folds them.
                        f'"{E}/util/../plugins/fish/record.hpp"', f'"{E}//plugins/fish/record.hpp"',
                        f'"{E}/./plugins/fish//record.hpp"', f"<{E}/util/../plugins/fish/record.hpp>",
                        f"<{E}//plugins/fish/record.hpp>", '"../util/../plugins/fish/./record.hpp"'):
            with self.subTest(spelled):
                code, out = run(CLEAN, layer_list=LIST, text={f"{E}/util/util.hpp": f"#include {spelled}\n"})
                self.assertEqual((code, out.splitlines()),
                                 (1, [problem.format(line=f"#include {spelled}")]))

    def test_an_include_beside_the_file_is_read_before_one_from_src(self):
        tree = with_(CLEAN, f"{E}/plugins/fish/util/util.hpp")
        # "util/util.hpp" from the fish folder is its own util, not the shared one.
        code, out = run(tree, layer_list=LIST, text={f"{E}/plugins/fish/driver.cpp": '#include "util/util.hpp"\n'})
        self.assertEqual(code, 0, out)
        # From a folder without one, the same spelling is the shared util, read from src/.
        code, out = run(CLEAN, layer_list=LIST, text={f"{E}/plugins/fish/driver.cpp": '#include "record.hpp"\n'})
        self.assertEqual(code, 0, out)

    def test_a_header_from_outside_the_tree_is_left_alone(self):
        code, out = run(CLEAN, layer_list=LIST,
                        text={f"{E}/util/util.hpp": '#include <vector>\n#include "../../outside.hpp"\n'})
        self.assertEqual(code, 0, out)


class ApplicationLayers(unittest.TestCase):
    """The application's folders keep the order its part of the list gives."""

    TREE = {
        "app/events/sink.hpp": [],
        "app/shell/version.hpp": [],
        "app/commands/table.hpp": ["app/events/sink.hpp", "app/shell/version.hpp"],
        "app/shell/run.cpp": ["app/commands/table.hpp", "app/shell/version.hpp"],
    }
    LIST = """[app]
events shell/version
commands
shell
"""

    def test_the_applications_folders_are_layered(self):
        self.assertEqual(run(self.TREE, layer_list=self.LIST)[0], 0)
        cases = {
            "a low folder includes the shell": (
                "app/events/sink.hpp", '#include "app/shell/run.cpp"\n',
                'app/events/sink.hpp:3: #include "app/shell/run.cpp": events () includes shell, '
                "which the layer list puts above it ()"),
            "two entries of one line": (
                "app/events/sink.hpp", '#include "../shell/version.hpp"\n',
                'app/events/sink.hpp:3: #include "../shell/version.hpp": events includes shell/version, '
                "which the layer list does not order against it (one line of )"),
        }
        for name, (path, line, problem) in cases.items():
            with self.subTest(name):
                code, out = run(self.TREE, layer_list=self.LIST, text={path: line})
                self.assertEqual((code, out.splitlines()), (1, [problem]))

    def test_this_checkouts_list_layers_the_application(self):
        layers = check_includes.LayerList(check_includes.LIST.read_text(encoding="utf-8"))
        self.assertIn("app", layers.layers)


class Libraries(unittest.TestCase):
    """The libraries' own order, include by include."""

    def test_an_include_up_the_libraries_fails(self):
        base = {
            "common/log.hpp": [],
            "runtime/task.hpp": [],
            "ruzad_ived/page/page.hpp": ["common/log.hpp"],
            f"{E}/util/util.hpp": ["ruzad_ived/page/page.hpp", "runtime/task.hpp"],
            "app/shell/run.hpp": [f"{E}/util/util.hpp"],
            "main.cpp": ["app/shell/run.hpp"],
        }
        self.assertEqual(run(base)[0], 0, run(base)[1])
        cases = [
            ("logic into the engine", "ruzad_ived/page/page.hpp", f"{E}/util/util.hpp",
             "the library ruzad_ived includes rozuz_ovezoz, which it may not (it uses common)"),
            ("common into the engine", "common/log.hpp", f"{E}/util/util.hpp",
             "the library common includes rozuz_ovezoz, which it may not (it uses nothing)"),
            ("the engine into the application", f"{E}/util/util.hpp", "app/shell/run.hpp",
             "the library rozuz_ovezoz includes app, which it may not "
             "(it uses common, platform, runtime, ruzad_ived)"),
            ("the runtime into common", "runtime/task.hpp", "common/log.hpp",
             "the library runtime includes common, which it may not (it uses nothing)"),
        ]
        for name, path, included, problem in cases:
            with self.subTest(name):
                code, out = run(with_(base, path, included))
                self.assertEqual(code, 1, out)
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertIn(problem, out)
                self.assertTrue(out.startswith(f"{path}:"), out)


class FolderGraph(unittest.TestCase):
    """The folder-level graph that scripts/include_graph.py prints."""

    def graph_of(self, tree):
        with tempfile.TemporaryDirectory() as folder:
            plant(Path(folder), tree)
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                code = include_graph.main([folder, "--quiet"])
        return code, out.getvalue().splitlines()

    def test_a_clean_tree_has_nothing_to_say_and_the_root_is_left_out(self):
        self.assertEqual(self.graph_of(CLEAN), (0, []))

    def test_what_the_layering_forbids_is_named(self):
        cases = [
            ("shared into a feature", with_(CLEAN, f"{E}/store/store.cpp", f"{E}/plugins/fish/record.hpp"),
             [f"{E}: shared store includes the feature plugins/fish (1x)",
              f"{E}: a cycle of 2 folders: plugins/fish store"]),
            ("two features both ways", with_(CLEAN, f"{E}/plugins/fish/driver.cpp", f"{E}/plugins/hunt/driver.hpp"),
             [f"{E}: the features plugins/fish and plugins/hunt include each other (1x and 1x)",
              f"{E}: a cycle of 2 folders: plugins/fish plugins/hunt"]),
            ("a cycle through three folders",
             with_(with_(CLEAN, f"{E}/util/util.cpp", f"{E}/store/store.hpp"),
                   f"{E}/store/store.cpp", f"{E}/plugins/fish/record.hpp"),
             [f"{E}: shared store includes the feature plugins/fish (1x)",
              f"{E}: a cycle of 3 folders: plugins/fish store util"]),
        ]
        for name, tree, problems in cases:
            with self.subTest(name):
                self.assertEqual(self.graph_of(tree), (1, problems))


class Context(unittest.TestCase):
    def test_only_the_root_includes_or_names_the_context(self):
        context = f"{E}/engine/context.hpp"
        cases = [
            # (file, its text, what the check says, or None)
            (f"{E}/engine/ports_fish.cpp", f'#include "{context}"\nEngineContext& c;\n', None),
            (f"{E}/plugins/fish/init/init.cpp", f'#include "{context}"\n', None),
            (f"{E}/plugins/fish/init/init_ports.hpp", f'#include "{context}"\nEngineContext& c;\n', None),
            (f"{E}/plugins/fish/initial.cpp", f'#include "{context}"\n',
             f"{E}/plugins/fish/initial.cpp: includes {context}; only the composition root does, the rest take ports"),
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


    def test_a_features_init_header_is_the_roots_alone(self):
        # The header builds the fish feature's ports over the context: the
        # root includes it, the feature's driver may not.
        ports = f"{E}/plugins/fish/init/init_ports.hpp"
        tree = CLEAN | {f"{E}/engine/context.hpp": [], ports: [f"{E}/engine/context.hpp"]}
        for path, problem in [
            (f"{E}/engine/engine.cpp", None),
            (f"{E}/plugins/fish/init/init.cpp", None),
            (f"{E}/plugins/fish/driver.cpp", f"{E}/plugins/fish/driver.cpp: includes the composition root's {ports}"),
        ]:
            with self.subTest(path):
                code, out = run(with_(tree, path, ports))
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
    def test_the_script_exits_one_and_prints_the_include(self):
        with tempfile.TemporaryDirectory() as folder:
            plant(Path(folder), with_(CLEAN, f"{E}/store/store.hpp", f"{E}/plugins/fish/driver.hpp"))
            listed = Path(folder) / "layers.txt"
            listed.write_text(LIST, encoding="utf-8")
            done = subprocess.run([sys.executable, str(SCRIPT), folder, "--list", str(listed)],
                                  capture_output=True, text=True)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn(f'{E}/store/store.hpp:4: #include "{E}/plugins/fish/driver.hpp": store (stores) includes '
                      "plugins/fish, which the layer list puts above it (features)\n", done.stdout)

    def test_the_tree_of_this_checkout_passes_and_prints_the_declared_list(self):
        src = SCRIPT.parents[1] / "src"
        done = subprocess.run([sys.executable, str(SCRIPT), str(src), "--layers"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertTrue(done.stdout.startswith(f"[{E}]\n== shared machinery\n0: "), done.stdout[:200])
        self.assertIn("[ruzad_ived]\n", done.stdout)


if __name__ == "__main__":
    unittest.main()
