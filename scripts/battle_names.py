"""The game's own names for the battle actions that the catalog listings
write in English: the game shows every action, these two magic hits too, in
Russian. Both catalog generators read their labels through `game_name`."""

GAME_NAMES = {
    "Spirit Arrow": "Стрела Духа",
    "Mind Blast": "Удар Разума",
}


def game_name(label):
    return GAME_NAMES.get(label, label)
