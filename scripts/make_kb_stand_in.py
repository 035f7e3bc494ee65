#!/usr/bin/env python3
"""Writes the stand-in item catalog of the knowledge base into data/kb/.

The real catalog (every resource and craftable item with its recipes and
icons) is game data this repository does not hold. The stand-in holds the
gathering plants the client already knows (src/ruzad_ived/plugins/gathering/
catalog.cpp, with their game ids), a few hand-made rows around them that
show a recipe, a fish with its butchering products and a tool, and nothing
else: 27 files of JSON arrays, one per item group, in the catalog's own
fields, and city_hall_rep.json (item id → {qty, rep}). Every file is marked as a stand-in by data/kb/README.md; a full
catalog folder (the same 27 files and an icons/ folder) replaces it through
the CMake setting KELDMARK_KB_DATA.

Run from the repository's root: python3 scripts/make_kb_stand_in.py
"""

import json
import re
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "data" / "kb"

FILES = [
    "armor", "blueprints", "books", "calligraphy", "dishes", "doctor_kits", "drinks", "elixirs",
    "fish", "fish_parts", "gems", "herbs", "hunt", "metals", "misc", "ore", "potions",
    "preps_alchemist", "preps_carpenter", "preps_cook", "repair_kits", "runes", "scrolls",
    "tools", "trees", "weapons", "wood",
]

LETTERS = {
    "а": "a", "б": "b", "в": "v", "г": "g", "д": "d", "е": "e", "ё": "e", "ж": "zh", "з": "z",
    "и": "i", "й": "j", "к": "k", "л": "l", "м": "m", "н": "n", "о": "o", "п": "p", "р": "r",
    "с": "s", "т": "t", "у": "u", "ф": "f", "х": "h", "ц": "c", "ч": "ch", "ш": "sh", "щ": "shh",
    "ъ": "", "ы": "y", "ь": "", "э": "e", "ю": "yu", "я": "ya",
}


def slug(name: str) -> str:
    text = "".join(LETTERS.get(c, c) for c in name.lower())
    return re.sub(r"[^a-z0-9]+", "-", text).strip("-")


ROW = re.compile(r'\{(\d+), "([^"]+)", (\d+), (\d+), "([^"]*)", (\d+), "([^"]*)", P::(\w+), (?:true|false)\}')


def plants():
    source = (ROOT / "src/ruzad_ived/plugins/gathering/catalog.cpp").read_text(encoding="utf-8")
    trees, herbs = [], []
    for game_id, name, respawn, skill, group, price, count, profession in ROW.findall(source):
        item = {
            "id": slug(name),
            "name": name,
            "cat": "tree" if profession == "Lumberjack" else "herb",
            "game_id": int(game_id),
            "stats": {
                "price": int(price),
                "skill": int(skill),
                "grow": f"{respawn} мин",
                "yield": count,
                "group": group,
            },
        }
        (trees if profession == "Lumberjack" else herbs).append(item)
    return trees, herbs


def main() -> None:
    trees, herbs = plants()
    # The catalog's own example of a herb row, over the plant list's.
    for item in herbs:
        if item["id"] == "mohovik":
            item["stats"] = {"price": 18, "skill": 0, "grow": "1 час", "yield": "16", "rating": 5, "group": "5",
                             "biome": "Леса средней полосы"}
            item["uses"] = ["Настой моховика", "Зелья алхимика"]
    groups = {name: [] for name in FILES}
    groups["trees"] = trees
    groups["herbs"] = herbs
    groups["armor"] = [{
        "id": "vethie-shtany-2", "name": "Ветхие штаны", "cat": "armor",
        "stats": {"kind": "Штаны", "level": 2, "price": 20, "mass": 4, "time": "2 мин", "craft_cost": 12.75, "hammer": 1},
        "recipe": [{"id": "kozha", "qty": 0.25}, {"id": "tkan", "qty": 0.45}],
    }]
    groups["hunt"] = [{"id": "kozha", "name": "Кожа", "cat": "hunt", "stats": {"price": 6}}]
    groups["misc"] = [{"id": "tkan", "name": "Ткань", "cat": "misc", "stats": {"price": 4}}]
    groups["fish"] = [{
        "id": "verhoplavka", "name": "Верхоплавка", "cat": "fish", "game_id": 10,
        "stats": {"skill": 0, "inv": "I", "bait": "Хлеб", "bait_price": 1, "weight": 2},
        "spots": ["Озеро у Форпоста", "Река Октала"],
        "yields": [{"id": "rybnoe-file", "per_kg": 0.05}, {"id": "kosti", "per_kg": 0.15},
                   {"id": "cheshuya", "per_kg": 0.03}, {"id": "rybij-glaz", "per_kg": 0.01},
                   {"id": "puzyr", "per_kg": 0.01}],
    }]
    groups["fish_parts"] = [
        {"id": slug(name), "name": name, "cat": "fish_part", "stats": {"price": price}}
        for name, price in [("Рыбное филе", 3), ("Кости", 1), ("Чешуя", 1), ("Рыбий глаз", 2), ("Пузырь", 2)]
    ]
    groups["tools"] = [{"id": "pila-uchenika", "name": "Пила ученика", "cat": "tool", "stats": {"price": 30}}]
    groups["preps_carpenter"] = [{
        "id": "zagotovka-iz-mednogo-kaktusa", "name": "Заготовка из медного кактуса", "cat": "prep_carpenter",
        "game_id": 326, "stats": {"skill": 0, "grow": "30 минут", "price": 5},
        "tools": ["pila-uchenika"], "recipe": [{"id": "mednyj-kaktus", "qty": 1}], "yield_qty": 2,
    }]
    groups["preps_alchemist"] = [
        {"id": "mohovik-nastoj", "name": "Моховик, настой", "cat": "prep_alchemist", "stats": {"skill": 0},
         "recipe": [{"id": "mohovik", "qty": 1}]},
        {"id": "kassiya-poroshok-iz-sushenyh-kornej", "name": "Кассия, порошок из сушёных корней",
         "cat": "prep_alchemist", "stats": {"skill": 0}, "recipe": [{"id": "kassiya", "qty": 1}]},
        {"id": "kosti-molotye", "name": "Кости молотые", "cat": "prep_alchemist", "stats": {"skill": 0},
         "recipe": [{"id": "kosti", "qty": 1}]},
    ]
    groups["potions"] = [{
        "id": "zele-metabolizma", "name": "Зелье Метаболизма", "cat": "potion", "stats": {"skill": 0},
        "recipe": [{"id": "mohovik-nastoj", "qty": 1}, {"id": "kassiya-poroshok-iz-sushenyh-kornej", "qty": 1},
                   {"id": "kosti-molotye", "qty": 1}],
        "effect": "Увеличивает скорость восстановления НР на 100%. Действует 4 часа",
    }]
    # A city hall order resource (game number 5) made of a tree.
    groups["wood"] = [{
        "id": "dubovye-brevna", "name": "Дубовые брёвна", "cat": "wood", "game_id": 5,
        "stats": {"skill": 10, "level": 3, "time": "1 мин", "price": 7},
        "recipe": [{"id": "dub", "qty": 2}],
    }]
    OUT.mkdir(parents=True, exist_ok=True)
    for name in FILES:
        text = json.dumps(groups[name], ensure_ascii=False, indent=1)
        (OUT / f"{name}.json").write_text(text + "\n", encoding="utf-8")
    # The city hall's reputation per delivery: the example row and the order resource's.
    rep = {"alebarda-strazhnika-2": {"qty": 4, "rep": 0.5}, "dubovye-brevna": {"qty": 10, "rep": 2}}
    (OUT / "city_hall_rep.json").write_text(json.dumps(rep, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
