/*
 * Turns one group element of the second form into a BattleGroup and answers small lookups on
 * ability ids, enemy codes, contacts and number elements. read_user_battle_group first walks the
 * lists named in LISTS and sorts their ids into heal spells, potions, a mana source, block magic
 * and catalogue picks. Recovery, hits, blocks, the step sequence and the stop rules are set after
 * that, because they depend on what was collected. The caller's group is changed in place, and
 * settings that do not fit are told as warnings. The tables are constant, so calls share no state.
 */
#include "ruzad_ived/profile_import/brannik/battle.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <fmt/format.h>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/battle/scenario/catalog.hpp"
#include "ruzad_ived/profile_import/battle.hpp"

namespace ruzad_ived::profile_import::brannik::battle
{

namespace
{

namespace cfg = plugins::battle::scenario::config;
namespace catalog = plugins::battle::scenario::catalog;

// A row matches by id or by exact name. The key is what goes into the recovery lists, and the kind
// decides which of the two lists take it.
struct PotionRow
{
    std::uint32_t id;
    std::string_view name;
    std::string_view key;
    PotionClass kind;
};

// Searched from the top, so if an id and a name hit different rows, the upper row wins.
constexpr std::array<PotionRow, 8> RECOVERY_POTIONS = {{
    {32, "Восстановление HP", "vosst_hp", PotionClass::Hp},
    {287, "Зелье Лечения", "lechenie", PotionClass::Hp},
    {520, "Превосходное Зелье Лечения", "prev_lechenie", PotionClass::Hp},
    {33, "Восстановление MP", "vosst_mp", PotionClass::Mp},
    {306, "Зелье Восстановления Маны", "vosst_many", PotionClass::Mp},
    {521, "Превосходное Зелье Маны", "prev_many", PotionClass::Mp},
    {309, "Зелье Энергии", "energii", PotionClass::Both},
    {337, "Тыквенное зелье", "tykvennoe", PotionClass::Both},
}};

// One attribute with comma-separated ability ids, the attribute that switches it on, and the
// priority its picks get.
struct ListRow
{
    std::string_view list;
    std::string_view toggle;
    std::uint16_t priority;
};

// The order carries meaning. The first two rows are treated as the healing lists by index, and an
// id that stands in several lists belongs to the first: one in both SpellsHits and SpellsMisc gets
// priority 50, not 25.
constexpr std::array<ListRow, 5> LISTS = {{
    {"SpellsRestoreHp", "DoRestoreHp", 100},
    {"SpellsRestoreMa", "DoRestoreMa", 100},
    {"SpellsBlocks", "DoAbilBlocks", 75},
    {"SpellsHits", "DoAbilHits", 50},
    {"SpellsMisc", "DoMiscAbils", 25},
}};

// Paired by index with ENEMY_CODES, so an entry added or moved here needs the same change there. A
// shorter initializer would still compile and leave empty names at the end.
constexpr std::array<std::string_view, 25> ENEMY_CLASSES = {
    "Все",
    "Люди",
    "Боты",
    "Боссы",
    "Орки",
    "Гоблины",
    "Крысы",
    "Кабаны",
    "Ядовитые пауки",
    "Скелеты",
    "Скелеты-мечники",
    "Зомби",
    "Тролли",
    "Огры",
    "Огры-берсеркеры",
    "Сильфы",
    "Нетопыри",
    "Разбойники",
    "Грабители",
    "Призраки",
    "Некроманты",
    "Элементали",
    "Дварфы",
    "Медведи",
    "Воины Таэров",
};

// Code 101 is at index 4 and so names "Орки"; 121 is the last, at index 24.
constexpr std::array<std::uint64_t, 25> ENEMY_CODES = {1,   10,  20,  21,  101, 102, 103, 104, 105, 106, 107, 108, 109,
                                                       110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121};

// Compares labels, not ids, so an ability without a label is no heal spell here unless the
// catalogue lists an empty name.
bool is_heal_spell(std::string_view name)
{
    return std::ranges::find(catalog::HEAL_SPELLS, name) != catalog::HEAL_SPELLS.end();
}

// Keeps the order of first appearance and drops repeats.
template <class T>
void add_once(std::vector<T>& list, const T& value)
{
    if (std::ranges::find(list, value) == list.end())
    {
        list.push_back(value);
    }
}

} // namespace

std::string_view ability_name(std::uint32_t id)
{
    // The id is used directly as an index into ACTIONS, so the range check has to come before
    // has_label is read.
    if (id >= catalog::ACTION_COUNT || !catalog::ACTIONS[id].has_label)
    {
        return {};
    }
    return catalog::ACTIONS[id].label;
}

std::optional<RecoveryPotion> recovery_potion(std::uint32_t id, std::string_view name)
{
    for (const auto& row : RECOVERY_POTIONS)
    {
        // Either match is enough: an id missing from the table whose label is "Зелье Энергии"
        // still gives "energii".
        if (row.id == id || (!name.empty() && row.name == name))
        {
            return RecoveryPotion{.key = row.key, .kind = row.kind};
        }
    }
    return std::nullopt;
}

AbilityClass ability_class(std::uint32_t id)
{
    // The order of the three tests decides for a number found in several catalogues: block magic
    // wins over magic, and magic over technique.
    if (std::ranges::any_of(catalog::BLOCK_SPELLS, [id](const auto& row) { return row.number == id; }))
    {
        return AbilityClass::BlockMagic;
    }
    if (std::ranges::any_of(catalog::SPELLS, [id](const auto& row) { return row.number == id; }))
    {
        return AbilityClass::Magic;
    }
    if (std::ranges::any_of(catalog::TECHNIQUES, [id](const auto& row) { return row.number == id; }))
    {
        return AbilityClass::Technique;
    }
    return AbilityClass::None;
}

// The group arrives with its defaults and its name already set: the name is quoted in the
// warnings, and fields not assigned here keep what the caller put there. The players_group flag
// matters at the very end alone, for the stop on a bloody attack.
void read_user_battle_group(
    const XmlElement& element,
    BattleGroup& group,
    bool players_group,
    std::vector<std::string>& warnings)
{
    const std::string& name = group.name;
    // The choice between this helper and is_true sets a toggle's default: without a value this one
    // answers on and is_true answers off.
    const auto on_unless_false = [&element](std::string_view key) {
        return attr_bool(element, key).value_or(true);
    };
    const auto is_true = [&element](std::string_view key) {
        return attr_bool(element, key).value_or(false);
    };
    // Ranges are not checked here; each use clamps or compares the number itself.
    const auto number = [&element](std::string_view key, std::int64_t fallback) {
        return attr_int(element, key).value_or(fallback);
    };

    // Shared by all the lists, which is what makes an id belong to the first list that holds it.
    std::unordered_set<std::uint32_t> seen;
    std::vector<std::string> heal_spells;
    std::vector<std::string> hp_potions;
    std::vector<std::string> mp_potions;
    bool mana_source = false;
    std::vector<std::uint32_t> block_magic;
    // Set once block magic comes from SpellsBlocks; it moves the block step ahead of spells and
    // techniques in the sequence.
    bool blocks_first = false;
    // Ids are unique here (each is taken once), so one list serves both.
    std::vector<profile_import::battle::AbilityPick> picks;
    // Abilities from the healing lists that do not restore HP or MP but are still carried; they
    // feed the warning about the lost HP condition.
    std::vector<std::string> heal_list_names;
    std::vector<std::string> not_carried;

    for (std::size_t index = 0; index < LISTS.size(); ++index)
    {
        const ListRow& row = LISTS[index];
        const bool on = on_unless_false(row.toggle);
        std::vector<std::uint32_t> ids;
        for (const std::string& piece : split_list(attr_text(element, row.list), ','))
        {
            if (const auto id = read_u32(piece))
            {
                ids.push_back(*id);
            }
            else
            {
                // Reported even when the list is switched off, since the toggle is looked at
                // later.
                not_carried.push_back("«" + piece + "»");
            }
        }
        // Also true when every piece was unreadable, because only parsed ids are counted.
        if (on && ids.empty())
        {
            warnings.push_back(fmt::format(
                "Группа «{}»: список {} в профиле пуст ({} брал все умения) — отметьте нужные вручную.",
                name,
                row.list,
                CLIENT_NAME));
        }
        // Bound to the first two rows of LISTS; reordering that table would change which ids are
        // treated as healing.
        const bool heal_list = index < 2;
        for (const std::uint32_t id : ids)
        {
            // The id is claimed before the toggle is tested, so one first met in a switched-off
            // list is not taken from a later list that is on.
            if (!seen.insert(id).second)
            {
                continue;
            }
            if (!on)
            {
                continue;
            }
            const std::string_view ability = ability_name(id);
            std::uint16_t priority = row.priority;
            if (heal_list)
            {
                // Heal spells go to the recovery settings and skip the catalogue picks. The same
                // spell in one of the other lists does not come through here and is classed by its
                // id.
                if (is_heal_spell(ability))
                {
                    add_once(heal_spells, std::string(ability));
                    continue;
                }
                if (ability == catalog::MP_SPRING)
                {
                    mana_source = true;
                    continue;
                }
                if (const auto potion = recovery_potion(id, ability))
                {
                    // The two negated tests let a potion of kind Both through twice: 309 puts
                    // "energii" into the HP list and the MP list, while 33 reaches the MP list
                    // alone.
                    if (potion->kind != PotionClass::Mp)
                    {
                        add_once(hp_potions, std::string(potion->key));
                    }
                    if (potion->kind != PotionClass::Hp)
                    {
                        add_once(mp_potions, std::string(potion->key));
                    }
                    continue;
                }
                priority = 100;
            }
            switch (ability_class(id))
            {
                case AbilityClass::BlockMagic:
                    // Block magic is kept out of the picks, as it has its own list in the scenario
                    // and its own step.
                    add_once(block_magic, id);
                    blocks_first = blocks_first || row.list == "SpellsBlocks";
                    break;
                case AbilityClass::Magic:
                case AbilityClass::Technique:
                    picks.push_back({.code = id, .priority = priority});
                    break;
                case AbilityClass::None:
                    not_carried.push_back(ability.empty() ? std::to_string(id) : fmt::format("{} ({})", ability, id));
                    // Continues the loop over ids, not the switch, so an ability that is not
                    // carried never reaches heal_list_names.
                    continue;
            }
            if (heal_list)
            {
                heal_list_names.emplace_back(ability);
            }
        }
    }
    if (!not_carried.empty())
    {
        warnings.push_back(fmt::format(
            "Группа «{}»: нет в справочнике Keldmark и не перенесены — {}.",
            name,
            fmt::join(not_carried, ", ")));
    }

    auto& hp = group.recovery.hp;
    auto& mp = group.recovery.mp;
    // A value up to 99 becomes a threshold of at least 1, and 100 or more means every turn: 0
    // gives 1, 50 stays 50, 100 gives Always. The limits also keep the narrowing cast in range.
    const std::int64_t hp_t = number("RestoreHp", 50);
    const std::int64_t mp_t = number("RestoreMa", 50);
    if (hp_t <= 99)
    {
        hp.mode = cfg::HpRecoveryMode::Threshold;
        hp.threshold = static_cast<std::uint8_t>(std::max<std::int64_t>(hp_t, 1));
    }
    else
    {
        hp.mode = cfg::HpRecoveryMode::Always;
    }
    if (mp_t <= 99)
    {
        mp.mode = cfg::MpRecoveryMode::Threshold;
        mp.threshold = static_cast<std::uint8_t>(std::max<std::int64_t>(mp_t, 1));
    }
    else
    {
        mp.mode = cfg::MpRecoveryMode::Always;
    }
    // The collected lists replace the group's defaults even when they are empty.
    hp.heal_spells = heal_spells;
    hp.heal_potions = hp_potions;
    mp.mana_potions = mp_potions;
    mp.use_spell = mana_source;

    const bool hp_on = on_unless_false("DoRestoreHp");
    // With neither a mana potion nor the MP_SPRING ability collected, the mana step is off
    // whatever the toggle says.
    const bool mp_on = on_unless_false("DoRestoreMa") && (!mp_potions.empty() || mana_source);
    bool heal_step = false;
    if (hp_on)
    {
        if (!heal_spells.empty() || !hp_potions.empty())
        {
            heal_step = true;
            // A limit of 100 or more has become Always above, so potions would be drunk at full
            // health; heal spells alone give no such warning.
            if (hp_t >= 100 && !hp_potions.empty())
            {
                warnings.push_back(fmt::format(
                    "Группа «{}»: в {} лечение работало при любом HP (порог 100) — перенесено как «Каждый ход», и "
                    "зелья "
                    "из списка будут выпиваться даже при полном здоровье. Задайте порог на вкладке «Восстановление», "
                    "чтобы их беречь.",
                    name,
                    CLIENT_NAME));
            }
        }
        else
        {
            warnings.push_back(fmt::format(
                "Группа «{}»: лечение включено, но в профиле нечем лечиться — выберите заклинания или зелья в "
                "«Восстановлении».",
                name));
        }
    }
    if (mp_t >= 100 && mp_on && !mp_potions.empty())
    {
        warnings.push_back(fmt::format(
            "Группа «{}»: восстановление маны в {} работало при любом MP (порог 100) — перенесено как «Каждый ход», "
            "вместе с зельями из списка.",
            name,
            CLIENT_NAME));
    }
    // At 100 or more there was no HP condition to lose, so the warning is left out.
    if (hp_t < 100 && !heal_list_names.empty())
    {
        warnings.push_back(fmt::format(
            "Группа «{}»: умения из списка лечения ({}) в {} шли в ход только при HP не выше {}%, а в Keldmark — "
            "всегда, когда хватает ОД.",
            name,
            fmt::join(heal_list_names, ", "),
            CLIENT_NAME,
            hp_t));
    }

    auto& scenario = group.scenario;
    const bool physical = on_unless_false("DoHits");
    const bool magical = on_unless_false("DoMagHits");
    // With both kinds of hit off, the hit settings stay as they were and the disabled steps below
    // keep them from running.
    if (physical || magical)
    {
        scenario.hits.singles = {true, true, true, true};
        scenario.hits.fill_zones = false;
    }
    // With both kinds on, the mode is left as the group has it; it changes to Magical when magical
    // hits alone are on.
    if (physical && magical)
    {
        warnings.push_back(fmt::format(
            "Группа «{}»: {} чередовал физические и магические удары — перенесены физические; магические можно выбрать "
            "в «Удары и блоки».",
            name,
            CLIENT_NAME));
    }
    else if (magical)
    {
        scenario.hits.mode = cfg::HitMode::Magical;
        // Strike mana is held to 5 through 999, so a stored 3 becomes 5.
        scenario.hits.strike_mana = static_cast<std::uint16_t>(std::clamp<std::int64_t>(number("MagHits", 5), 5, 999));
    }
    const bool hits_on = physical || magical;
    const bool blocks_on = on_unless_false("DoBlocks");
    // Only the off case changes anything: with blocks on, the zones, doubles and triples already
    // in the group stay.
    if (!blocks_on)
    {
        scenario.blocks.zones = {};
        scenario.blocks.doubles = {};
        scenario.blocks.triples = {};
    }

    // Sets the whole spell and technique catalogues, and its answer switches the SpellTech and
    // Tech steps below.
    const auto chosen = profile_import::battle::set_catalog_picks(scenario, picks);
    // Must come before the catalogue loop, which reads block_magic. An id the lists already gave
    // is not added twice.
    if (is_true("DoMagBlocks"))
    {
        for (const std::uint32_t id : {29U, 30U, 31U})
        {
            add_once(block_magic, id);
        }
    }
    // Rebuilt from the catalogue, so every block spell is present in catalogue order and the
    // collected ones are on.
    scenario.blocks.magic.clear();
    bool any_block_magic = false;
    for (const auto& row : catalog::BLOCK_SPELLS)
    {
        const bool on = std::ranges::find(block_magic, row.number) != block_magic.end();
        any_block_magic = any_block_magic || on;
        scenario.blocks.magic.push_back(
            cfg::BlockMagicPick{.id = std::string(row.id), .on = on, .max_mana = std::nullopt});
    }
    using K = cfg::SeqStepKind;
    const auto step = [](K kind, bool enabled) {
        return cfg::SeqStep{.kind = kind, .enabled = enabled};
    };
    // Block magic keeps this step enabled even when DoBlocks is false and the zones were cleared.
    const cfg::SeqStep block_step = step(K::Block, blocks_on || any_block_magic);
    // Replaces the default sequence. Steps that are off are still listed, so each kind keeps one
    // place in it. The block step goes in at one of two places: before SpellTech and Tech when
    // blocks_first is set, after them otherwise.
    scenario.seq = {step(K::BasicHit, hits_on), step(K::HealHp, heal_step), step(K::HealMp, mp_on)};
    if (blocks_first)
    {
        scenario.seq.push_back(block_step);
    }
    scenario.seq.push_back(step(K::SpellTech, chosen.any_spell));
    scenario.seq.push_back(step(K::Tech, chosen.any_technique));
    if (!blocks_first)
    {
        scenario.seq.push_back(block_step);
    }
    scenario.seq.push_back(step(K::MultiHit, hits_on));
    scenario.seq.push_back(step(K::Aim, hits_on));
    scenario.seq.push_back(step(K::UsePotion, false));
    scenario.seq.push_back(step(K::UseScroll, false));
    warnings.push_back(fmt::format(
        "Группа «{}»: {} сам подбирал лучшее сочетание действий на каждый ход; в Keldmark их порядок задают «Сценарий "
        "хода» и списки — проверьте порядок воинских приёмов и заклинаний.",
        name,
        CLIENT_NAME));

    auto& stop = group.stop;
    stop.instant = is_true("DoStopNow");
    // The percentage is stored even when its toggle is off, and clamped to 1 through 99, so 0
    // becomes 1.
    stop.hp_below = cfg::ToggleThreshold{
        .on = is_true("DoStopLowHp"),
        .percent = static_cast<std::uint8_t>(std::clamp<std::int64_t>(number("StopLowHp", 25), 1, 99))};
    stop.mp_below = cfg::ToggleThreshold{
        .on = is_true("DoStopLowMa"),
        .percent = static_cast<std::uint8_t>(std::clamp<std::int64_t>(number("StopLowMa", 25), 1, 99))};
    if (is_true("DoExit"))
    {
        stop.logout = true;
        // Closing the client follows any stop of the group, so it now covers HP and MP stops too,
        // and the user is told.
        if (stop.hp_below.on || stop.mp_below.on)
        {
            warnings.push_back(fmt::format(
                "Группа «{}»: {} закрывался только при остановке «сразу», Keldmark закроется и при остановке по HP / "
                "MP.",
                name,
                CLIENT_NAME));
        }
    }
    // Unlike the other stop toggles, this one is on when the attribute gives no value.
    if (players_group && on_unless_false("DoExitDoExitRisky"))
    {
        stop.bloody = true;
        // Logout applies to every stop, so it is added for bloody attacks when no other stop is
        // set. With DoStopNow on and DoExit off, logout is not added and the warning explains why;
        // if logout is already set, nothing is left to do.
        if (stop.logout || stop.instant || stop.hp_below.on || stop.mp_below.on)
        {
            if (!stop.logout)
            {
                warnings.push_back(fmt::format(
                    "Группа «{}»: «закрыть клиент при кровавом нападении» не перенесено — в Keldmark клиент "
                    "закрывается "
                    "при любой остановке группы, а здесь бой останавливается и без кровавого нападения.",
                    name));
            }
        }
        else
        {
            stop.logout = true;
        }
    }
}

std::string enemy_class_name(std::uint64_t code)
{
    for (std::size_t i = 0; i < ENEMY_CODES.size(); ++i)
    {
        if (ENEMY_CODES[i] == code)
        {
            return std::string(ENEMY_CLASSES[i]);
        }
    }
    // A code outside the table still gets readable text: 122 gives "№122".
    return fmt::format("№{}", code);
}

Contacts split_contacts(Elements root)
{
    // The result points into the parsed tree, so the tree must outlive it. Without a contacts
    // element it stays empty.
    Contacts out;
    const XmlElement* user = find_element(root, "user");
    const auto user_name = user != nullptr ? attr_text(*user, "name") : std::nullopt;
    // Without a user name no entry can be the own one, and all of them go to the others.
    const std::optional<std::string> own_name =
        user_name ? std::optional(page::names::lower_case(trim(*user_name))) : std::nullopt;
    const XmlElement* contacts = find_element(root, "contacts");
    if (contacts == nullptr)
    {
        return out;
    }
    for (const XmlElement& entry : contacts->children)
    {
        if (entry.name != "contactentry")
        {
            continue;
        }
        const auto name = attr_text(entry, "name");
        const bool own = own_name && name && page::names::lower_case(trim(*name)) == *own_name;
        // The first match is taken as the own entry; a second one of the same name is kept among
        // the others, so no contact is lost.
        if (own && out.own == nullptr)
        {
            out.own = &entry;
        }
        else
        {
            out.others.push_back(&entry);
        }
    }
    return out;
}

std::optional<std::int64_t> child_int(Elements root, std::string_view name)
{
    const XmlElement* element = find_element(root, name);
    // An empty element counts as a missing one, so callers fall back to the same default for both.
    if (element == nullptr || element->text.empty())
    {
        return std::nullopt;
    }
    // The text is read as it stands: a blank is no digit.
    if (trim(element->text) != element->text)
    {
        return std::nullopt;
    }
    return read_int(element->text);
}

} // namespace ruzad_ived::profile_import::brannik::battle
