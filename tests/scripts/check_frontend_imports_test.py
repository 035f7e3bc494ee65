#!/usr/bin/env python3
"""The front end's import check on small planted trees: shared folders into
features, undeclared and two-way feature uses, and every import spelling."""

import contextlib
import importlib.util
import io
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check_frontend_imports.py"
spec = importlib.util.spec_from_file_location("check_frontend_imports", SCRIPT)
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)

# A store, a widget, two features (hunt uses fish) and the composition root.
CLEAN = {
    "lib/bridge.ts": "export const invoke = 1;\n",
    "lib/stores/settings.svelte.ts": "import { invoke } from '../bridge';\nexport const settings = invoke;\n",
    "lib/widgets/Row.svelte": "<script lang=\"ts\">\n  import { settings } from '../stores/settings.svelte';\n</script>\n",
    "lib/plugins/fish/catalog.ts": "import { settings } from '$lib/stores/settings.svelte';\nexport const RODS = [settings];\n",
    "lib/plugins/fish/Panel.svelte": "<script lang=\"ts\">\n  import Row from '../../widgets/Row.svelte';\n</script>\n",
    "lib/plugins/hunt/hunt.ts": "import { RODS } from '../fish/catalog';\nexport const hunt = RODS;\n",
    "lib/plugins/hunt/uses.txt": "# what the hunt reads of the others\nfish\n",
    "lib/shell/Shell.svelte": "<script lang=\"ts\">\n  import Panel from '../plugins/fish/Panel.svelte';\n"
    "  import { hunt } from '../plugins/hunt/hunt';\n</script>\n",
    "routes/+page.svelte": "<script lang=\"ts\">\n  import Panel from '$lib/plugins/fish/Panel.svelte';\n</script>\n",
}


def run(tree: dict):
    """The check's exit code and printed lines on `tree` (path -> text; None drops a file)."""
    with tempfile.TemporaryDirectory() as folder:
        for path, text in tree.items():
            if text is None:
                continue
            file = Path(folder) / path
            file.parent.mkdir(parents=True, exist_ok=True)
            file.write_text(text, encoding="utf-8")
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check.main([folder])
        return code, out.getvalue().splitlines()


def planted(extra: dict):
    tree = dict(CLEAN)
    tree.update(extra)
    return tree


SHARED_INTO_FISH = ": a shared file imports the feature fish; move what it needs to a shared folder or have fish hand it in"


class Direction(unittest.TestCase):
    def test_a_clean_tree_passes(self):
        self.assertEqual(run(CLEAN), (0, []))

    def test_a_shared_file_importing_a_feature_fails(self):
        cases = [
            ("a store", "lib/stores/sections.ts", "import { RODS } from '../plugins/fish/catalog';\n",
             "lib/stores/sections.ts:1: '../plugins/fish/catalog'"),
            ("a widget's component", "lib/widgets/Day.svelte",
             "<script lang=\"ts\">\n  import Panel from '../plugins/fish/Panel.svelte';\n</script>\n",
             "lib/widgets/Day.svelte:2: '../plugins/fish/Panel.svelte'"),
            ("a file directly in lib", "lib/app.ts", "export * from './plugins/fish/catalog';\n",
             "lib/app.ts:1: './plugins/fish/catalog'"),
            ("a file directly in plugins", "lib/plugins/all.ts", "import './fish/catalog';\n",
             "lib/plugins/all.ts:1: './fish/catalog'"),
            ("a test of a shared folder", "lib/stores/settings.test.ts", "import { RODS } from '../plugins/fish/catalog';\n",
             "lib/stores/settings.test.ts:1: '../plugins/fish/catalog'"),
        ]
        for name, path, text, where in cases:
            with self.subTest(name):
                self.assertEqual(run(planted({path: text})), (1, [where + SHARED_INTO_FISH]))

    def test_every_spelling_of_an_import_is_followed(self):
        extra = {
            "lib/plugins/fish/index.ts": "export const FISH = 1;\n",
            "lib/plugins/fish/state.svelte.ts": "export const state = 1;\n",
            "lib/plugins/fish/data.json": "{}\n",
        }
        cases = [
            ("a relative name without its extension", "import { RODS } from '../plugins/fish/catalog';"),
            ("with its extension", "import { RODS } from '../plugins/fish/catalog.ts';"),
            ("from the $lib alias", "import { RODS } from '$lib/plugins/fish/catalog';"),
            ("a type alone", "import type { RODS } from '../plugins/fish/catalog';"),
            ("names over several lines", "import {\n  RODS,\n  RODS as rods,\n} from '../plugins/fish/catalog';"),
            ("for its effect alone", "import '../plugins/fish/catalog';"),
            ("loaded on demand", "const load = () => import('../plugins/fish/catalog');"),
            ("loaded on demand, spaced", "const load = () => import(\n  '../plugins/fish/catalog'\n);"),
            ("passed on", "export { RODS } from '../plugins/fish/catalog';"),
            ("passed on whole", "export * from \"../plugins/fish/catalog\";"),
            ("a component", "import Panel from '../plugins/fish/Panel.svelte';"),
            ("a rune module by its .svelte name", "import { state } from '../plugins/fish/state.svelte';"),
            ("a folder's index", "import { FISH } from '../plugins/fish';"),
            ("a folder's index from $lib", "import { FISH } from '$lib/plugins/fish/index';"),
            ("a data file", "import data from '../plugins/fish/data.json';"),
            ("a dotted path", "import { RODS } from './../plugins/./fish/catalog';"),
            ("loaded on demand, backticked", "const load = () => import(`../plugins/fish/catalog`);"),
            ("from the project's root", "import { RODS } from '/src/lib/plugins/fish/catalog';"),
            ("from the project's root, dotted", "import { RODS } from '/src/lib/stores/../plugins/fish/catalog.ts';"),
            ("after a string that looks like a comment's start",
             "const icons = import.meta.glob('./icons/*.gif');\nconst url = 'http://127.0.0.1/';\nimport { RODS } from '../plugins/fish/catalog';\n// */"),
        ]
        for name, line in cases:
            with self.subTest(name):
                code, out = run(planted({**extra, "lib/stores/planted.ts": "// planted\n" + line + "\n"}))
                self.assertEqual(code, 1, out)
                self.assertEqual(len(out), 1, out)
                # The line the module's name is on.
                number = 2 + line[: line.index("plugins")].count("\n")
                self.assertTrue(out[0].startswith(f"lib/stores/planted.ts:{number}: ") and out[0].endswith(SHARED_INTO_FISH), out)

    def test_what_is_no_import_of_the_tree_is_left_alone(self):
        cases = [
            ("a package", "import { mount } from 'svelte';"),
            ("another alias", "import armor from '$kbdata/armor.json';"),
            ("a line comment", "// import { RODS } from '../plugins/fish/catalog';"),
            ("a block comment", "/* see\n import '../plugins/fish/catalog';\n */"),
            ("a url in a string", "const url = 'http://127.0.0.1/plugins/fish';"),
        ]
        for name, line in cases:
            with self.subTest(name):
                self.assertEqual(run(planted({"lib/stores/planted.ts": line + "\n"})), (0, []))

    def test_a_local_import_that_names_no_file_fails(self):
        cases = [
            ("relative", "import { gone } from '../plugins/fish/gone';", "'../plugins/fish/gone'"),
            ("from $lib", "import { gone } from '$lib/widgets/Gone.svelte';", "'$lib/widgets/Gone.svelte'"),
            ("from the project's root", "import { gone } from '/src/lib/gone';", "'/src/lib/gone'"),
            ("from the root outside src", "import { gone } from '/scripts/gone';", "'/scripts/gone'"),
        ]
        for name, line, spelled in cases:
            with self.subTest(name):
                self.assertEqual(run(planted({"lib/stores/planted.ts": line + "\n"})),
                                 (1, [f"lib/stores/planted.ts:1: {spelled}: names no file of the tree"]))

    def test_an_import_built_at_run_time_fails(self):
        line = "const load = (name) => import(`../plugins/${name}/catalog`);"
        self.assertEqual(run(planted({"lib/stores/planted.ts": line + "\n"})),
                         (1, ["lib/stores/planted.ts:1: '../plugins/${name}/catalog': an import built at run time, "
                              "which the check cannot follow; name the module"]))

    def test_only_the_root_imports_the_root(self):
        tail = "only the root imports the root: move what it needs to a shared folder, or the test to the root"
        cases = [
            ("a store", "lib/stores/planted.ts", "import { x } from '../shell/boot.svelte';",
             "lib/stores/planted.ts:1: '../shell/boot.svelte': imports the composition root's lib/shell/boot.svelte.ts; "),
            ("a feature, from $lib", "lib/plugins/fish/planted.ts", "import { x } from '$lib/shell/boot.svelte';",
             "lib/plugins/fish/planted.ts:1: '$lib/shell/boot.svelte': imports the composition root's lib/shell/boot.svelte.ts; "),
            ("a shared test of a root component", "lib/widgets/Row.test.ts", "import Shell from '../shell/Shell.svelte';",
             "lib/widgets/Row.test.ts:1: '../shell/Shell.svelte': imports the composition root's lib/shell/Shell.svelte; "),
            ("a route's file", "lib/chrome/planted.ts", "import Page from '../../routes/+page.svelte';",
             "lib/chrome/planted.ts:1: '../../routes/+page.svelte': imports the composition root's routes/+page.svelte; "),
        ]
        extra = {"lib/shell/boot.svelte.ts": "export const x = 1;\n"}
        for name, path, line, where in cases:
            with self.subTest(name):
                self.assertEqual(run(planted({**extra, path: line + "\n"})), (1, [where + tail]))
        # The root among itself is free.
        self.assertEqual(run(planted({**extra, "lib/shell/Shell.svelte": "<script>\n  import { x } from './boot.svelte';\n</script>\n"})), (0, []))

    def test_the_composition_root_imports_any_feature(self):
        tree = planted({
            "lib/shell/boot.svelte.ts": "import { hunt } from '../plugins/hunt/hunt';\nimport '../plugins/fish/catalog';\n",
            "routes/+layout.ts": "export * from '$lib/plugins/hunt/hunt';\n",
        })
        self.assertEqual(run(tree), (0, []))


class FeatureUses(unittest.TestCase):
    def test_an_undeclared_use_fails(self):
        cases = [
            ("no uses file", {"lib/plugins/hunt/uses.txt": None},
             "lib/plugins/hunt/hunt.ts:1: '../fish/catalog': the feature hunt imports fish, "
             "which lib/plugins/hunt/uses.txt does not declare"),
            ("a uses file naming another", {"lib/plugins/bird/bird.ts": "export const bird = 1;\n",
                                            "lib/plugins/hunt/bird.ts": "import { bird } from '../bird/bird';\n",
                                            "lib/plugins/hunt/uses.txt": "fish\n"},
             "lib/plugins/hunt/bird.ts:1: '../bird/bird': the feature hunt imports bird, "
             "which lib/plugins/hunt/uses.txt does not declare"),
            ("a test of the feature", {"lib/plugins/fish/catalog.test.ts": "import { hunt } from '../hunt/hunt';\n"},
             "lib/plugins/fish/catalog.test.ts:1: '../hunt/hunt': the feature fish imports hunt, "
             "which lib/plugins/fish/uses.txt does not declare"),
        ]
        for name, extra, problem in cases:
            with self.subTest(name):
                self.assertEqual(run(planted(extra)), (1, [problem]))

    def test_two_features_using_each_other_fail(self):
        tree = planted({
            "lib/plugins/fish/uses.txt": "hunt\n",
            "lib/plugins/fish/Panel.svelte": "<script lang=\"ts\">\n  import { hunt } from '../hunt/hunt';\n</script>\n",
        })
        self.assertEqual(run(tree), (1, ["the features use each other in a ring: fish -> hunt -> fish"]))

    def test_a_longer_ring_fails(self):
        tree = planted({
            "lib/plugins/bird/bird.ts": "import { hunt } from '../hunt/hunt';\n",
            "lib/plugins/bird/uses.txt": "hunt\n",
            "lib/plugins/fish/uses.txt": "bird\n",
            "lib/plugins/fish/Panel.svelte": "<script lang=\"ts\">\n  import '../bird/bird';\n</script>\n",
        })
        self.assertEqual(run(tree), (1, ["the features use each other in a ring: bird -> hunt -> fish -> bird"]))

    def test_a_uses_file_declares_only_used_features(self):
        cases = [
            ("a feature it never imports", "fish\nbird\n", {"lib/plugins/bird/bird.ts": "export const bird = 1;\n"},
             ["lib/plugins/hunt/uses.txt:2: declares bird, which no file of hunt imports"]),
            ("no such feature", "fish\nfsh\n", {},
             ["lib/plugins/hunt/uses.txt:2: declares fsh, which is no feature folder"]),
            ("itself", "fish hunt\n", {}, ["lib/plugins/hunt/uses.txt:1: the feature hunt declares itself"]),
            ("twice", "fish\nfish # again\n", {}, ["lib/plugins/hunt/uses.txt:2: declares fish twice"]),
        ]
        for name, listed, extra, problems in cases:
            with self.subTest(name):
                self.assertEqual(run(planted({**extra, "lib/plugins/hunt/uses.txt": listed})), (1, problems))


if __name__ == "__main__":
    unittest.main()
