/*
 * Imports a whole Brannik profile. import_brannik_profile first requires a user element with a
 * name, then fills the character's identity, passwords and proxy, and after that writes the
 * battle, timer and user settings through the context. Battle data is gathered in one JSON object:
 * waits_and_elixir may add the waits to it, import_groups builds the groups, and
 * write_battle_section stores both together. A missing user or name ends the import with an error;
 * later problems found here become warnings and the import goes on.
 */
#include "ruzad_ived/profile_import/brannik/brannik.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/profile_import/battle.hpp"
#include "ruzad_ived/profile_import/brannik/battle.hpp"
#include "ruzad_ived/profile_import/brannik/settings.hpp"
#include "ruzad_ived/profile_import/corvane.hpp"
#include "ruzad_ived/profile_import/timers.hpp"

namespace ruzad_ived::profile_import::brannik
{

namespace
{

using nlohmann::json;
namespace cfg = plugins::battle::scenario::config;
namespace ta = plugins::timers::settings::timer_action;
using battle::child_int;
using battle::enemy_class_name;

// Gives no value for a missing element, so callers choose the default by how they compare: "==
// true" reads missing as off, "!= false" reads it as on.
std::optional<bool> text_bool(Elements root, std::string_view name)
{
    const XmlElement* element = find_element(root, name);
    return element != nullptr ? read_bool(element->text) : std::nullopt;
}

// The waits go into battle_start, which the caller stores later, while the elixir setting is
// merged into the "doctor" section at once.
void waits_and_elixir(Elements root, json& battle_start, ImportContext& context)
{
    // One of the two toggles is enough to write both waits; with neither present, "betweenBattles"
    // is left out.
    if (find_element(root, "LezDoWaitHp") != nullptr || find_element(root, "LezDoWaitMa") != nullptr)
    {
        const auto wait = [root](std::string_view toggle, std::string_view value) -> std::int64_t {
            // Off, missing and unreadable toggles all give 0. A toggle that is on without a
            // readable number waits for 100, and 150 is cut to 100.
            if (text_bool(root, toggle) != true)
            {
                return 0;
            }
            return std::clamp<std::int64_t>(child_int(root, value).value_or(100), 0, 100);
        };
        battle_start["betweenBattles"] =
            json{{"hpWait", wait("LezDoWaitHp", "LezWaitHp")}, {"mpWait", wait("LezDoWaitMa", "LezWaitMa")}};
    }
    if (find_element(root, "LezDoDrinkHp") != nullptr || find_element(root, "LezDoDrinkMa") != nullptr)
    {
        const auto threshold = [root](std::string_view name) {
            return std::clamp<std::int64_t>(child_int(root, name).value_or(50), 1, 99);
        };
        // The two toggles have different defaults: HP must be switched on, mana counts as on
        // unless switched off. A profile with just LezDoDrinkHp set to true therefore passes both
        // as on, with 50 for each missing threshold. When no value comes back, "doctor" is not
        // touched.
        if (auto value = corvane::restore_elixir_value(
                text_bool(root, "LezDoDrinkHp") == true,
                threshold("LezDrinkHp"),
                text_bool(root, "LezDoDrinkMa") != false,
                threshold("LezDrinkMa")))
        {
            merge_section(context, "doctor", json{{"restoreElixir", std::move(*value)}});
        }
    }
}

// Works on the default groups by position: index 0 takes the people group (10), index 1 the bosses
// (21) and index 2 the bots (20) or, without such a group, "Все" (1). The default list must
// therefore hold at least three groups in that order. Groups that the profile does not have keep
// their defaults.
std::vector<cfg::BattleGroup> import_groups(Elements root, std::vector<std::string>& warnings)
{
    std::vector<cfg::BattleGroup> groups = cfg::default_battle_groups();
    const XmlElement* list = find_element(root, "LezBotsGroups");
    std::vector<const XmlElement*> elements;
    if (list != nullptr)
    {
        for (const XmlElement& child : list->children)
        {
            if (child.name == "LezBotsGroup")
            {
                elements.push_back(&child);
            }
        }
    }
    if (elements.empty())
    {
        warnings.emplace_back(
            "В профиле нет групп автобоя — оставлены группы Keldmark по умолчанию (Brannik в этом случае дрался по "
            "одной группе «Все» со всеми умениями).");
        return groups;
    }
    // A missing Id counts as 0, which has no place below and ends in the warning of the last
    // branch.
    const auto kind_of = [](const XmlElement& e) {
        return attr_int(e, "Id").value_or(0);
    };
    const auto level_of = [](const XmlElement& e) {
        return attr_int(e, "MinimalLevel");
    };
    // Tells whether an element is the base group of its kind. Kinds 1 and 21 count whatever their
    // level; for others the level must be missing or 0.
    const auto level_zero = [&](const XmlElement& e, std::int64_t kind) {
        if (kind_of(e) != kind)
        {
            return false;
        }
        if (kind == 1 || kind == 21)
        {
            return true;
        }
        const auto level = level_of(e);
        return !level || *level == 0;
    };
    const auto has_level_zero = [&](std::int64_t kind) {
        return std::ranges::any_of(elements, [&](const XmlElement* e) { return level_zero(*e, kind); });
    };
    // Found before the loop because the place of group 1 depends on the whole list. If 1 comes
    // first and 20 after it, 1 must already know to become the extra group; without a 20 it fills
    // index 2.
    const bool bots_zero = has_level_zero(20);
    // These flags let the first element of a kind win; later ones of the same kind are passed over
    // without a warning.
    bool people_taken = false;
    bool bosses_taken = false;
    bool default_taken = false;
    std::optional<cfg::BattleGroup> all;
    for (const XmlElement* element : elements)
    {
        const std::int64_t id = kind_of(*element);
        const auto level = level_of(*element);
        const auto kind_name = [id] {
            // A negative id is printed as it is, since the cast to unsigned would turn -5 into a
            // huge number.
            return id < 0 ? fmt::format("№{}", id) : enemy_class_name(static_cast<std::uint64_t>(id));
        };
        // Groups for higher levels have no counterpart among the default ones. People from level
        // 5, for example, are reported as "Люди 5+" and skipped, so they cannot take index 0 from
        // the base group.
        if (id != 1 && id != 21 && level && *level >= 1)
        {
            warnings.push_back(fmt::format(
                "Группа Brannik «{} {}+» не перенесена — в Keldmark создайте для неё свою группу (уровни от {}).",
                kind_name(),
                *level,
                *level));
            continue;
        }
        if (id == 10)
        {
            if (!people_taken)
            {
                people_taken = true;
                battle::read_user_battle_group(*element, groups[0], true, warnings);
            }
        }
        else if (id == 21)
        {
            if (!bosses_taken)
            {
                bosses_taken = true;
                battle::read_user_battle_group(*element, groups[1], false, warnings);
            }
        }
        else if (id == 20 || (id == 1 && !bots_zero))
        {
            if (!default_taken)
            {
                default_taken = true;
                battle::read_user_battle_group(*element, groups[2], false, warnings);
            }
        }
        else if (id == 1)
        {
            if (!all)
            {
                // Kept aside rather than inserted here, so the indices used in this loop stay
                // valid. The name is set before the group is read, because the reader's warnings
                // quote it.
                all = cfg::default_battle_group();
                all->id = "brannik_all";
                all->name = "Все (из Brannik)";
                all->on = false;
                // Comes before the reader's own warnings, so the user learns where the group went
                // first. The ending depends on whether a base people group exists anywhere in the
                // list.
                warnings.push_back(fmt::format(
                    "Группа Brannik «Все» перенесена выключенной группой «{}»: в Brannik {}",
                    all->name,
                    has_level_zero(10)
                        ? "до неё не доходил ни один бой — их разбирали группы «Боты» и «Люди». Сравните "
                          "и перенесите нужное."
                        : "по ней шли бои с людьми; в Keldmark «Люди» остаются с остановкой боя сразу."));
                battle::read_user_battle_group(*element, *all, false, warnings);
            }
        }
        else
        {
            // Reached by kinds such as 101 with no level or level 0, which are reported as "Орки
            // 0+".
            warnings.push_back(fmt::format(
                "Группа Brannik «{} {}+» не перенесена — в Keldmark создайте для неё свою группу.",
                kind_name(),
                level.value_or(0)));
        }
    }
    // Finds the group named in the bosses warning: the first base bots group, otherwise the first
    // "Все". It changes no settings.
    const XmlElement* bosses_source = nullptr;
    for (const XmlElement* element : elements)
    {
        if (level_zero(*element, 20))
        {
            bosses_source = element;
            break;
        }
    }
    if (bosses_source == nullptr)
    {
        const auto found = std::ranges::find_if(elements, [&](const XmlElement* e) { return kind_of(*e) == 1; });
        bosses_source = found == elements.end() ? nullptr : *found;
    }
    // When the extra group exists, its own warning already tells what happens with people.
    if (!all && !people_taken)
    {
        warnings.emplace_back(
            "«Люди»: в профиле нет отдельной группы для людей — оставлена остановка боя сразу, как в Keldmark по "
            "умолчанию.");
    }
    if (bosses_source != nullptr && !bosses_taken)
    {
        warnings.push_back(fmt::format(
            "«Боссы»: в Brannik не было отдельной группы для боссов — с ними дрались по правилам «{}». В Keldmark "
            "«Боссы» останавливают бой сразу; выключите эту группу, чтобы драться с боссами как раньше.",
            enemy_class_name(static_cast<std::uint64_t>(kind_of(*bosses_source)))));
    }
    // Done last, since an earlier insertion would have moved the bots group away from index 2. The
    // final order is people, bosses, the extra group, bots.
    if (all)
    {
        groups.insert(groups.begin() + 2, std::move(*all));
    }
    return groups;
}

// Without an "apptimers" element nothing is written. With one, the section is written even if
// every timer was skipped.
void import_timers(Elements root, std::int64_t now_ms, ImportContext& context)
{
    const XmlElement* list = find_element(root, "apptimers");
    if (list == nullptr)
    {
        return;
    }
    auto& warnings = context.warnings;
    std::vector<timers::Timer> out;
    std::size_t number = 0;
    for (const XmlElement& element : list->children)
    {
        if (element.name != "apptimer")
        {
            continue;
        }
        // Counts skipped timers too, so the id follows the position in the profile: if the second
        // of three is dropped, the others are "bk1" and "bk3".
        ++number;
        const bool castle = attr_bool(element, "IsCastleBuff").value_or(false);
        const auto potion = attr_text(element, "potion");
        const auto destination = attr_text(element, "destination");
        const auto complect = attr_text(element, "complect");
        // Settled before any check that can skip the timer, because each warning names it. The
        // fallback order is potion, destination, complect.
        std::string name;
        if (const auto description = attr_text(element, "description"))
        {
            name = *description;
        }
        else if (potion || destination || complect)
        {
            name = std::string(potion ? *potion : destination ? *destination : *complect);
        }
        else
        {
            name = castle ? "Бафф замка" : "без названия";
        }
        const bool recurring = attr_bool(element, "isrecur").value_or(false);
        if (attr_bool(element, "isherb").value_or(false))
        {
            warnings.push_back(
                fmt::format("Таймер «{}» пропущен: травами в Keldmark занимается «Сбор ресурсов».", name));
            continue;
        }
        // A castle buff is let through even when it repeats; other repeating timers are skipped.
        if (recurring && !castle)
        {
            warnings.push_back(fmt::format(
                "Таймер «{}» пропущен: не известно, в минутах или секундах Brannik хранит его повтор — создайте его "
                "заново в «Таймерах».",
                name));
            continue;
        }
        // The first match decides: castle buff, potion, destination, complect. A timer with both a
        // potion and a destination becomes UseItem. Each branch either sets the action or skips
        // the timer, so it can be dereferenced below.
        std::optional<timers::TimerAction> action;
        if (castle)
        {
            action = ta::CastleBuff{};
        }
        else if (potion)
        {
            auto key = timers::find_consumable_key(*potion);
            if (!key)
            {
                warnings.push_back(
                    fmt::format("Таймер «{}» пропущен: предмет «{}» не найден в справочнике Keldmark.", name, *potion));
                continue;
            }
            auto count = attr_int(element, "drinkcount");
            // A count that does not fit in 32 unsigned bits is treated as not given, so -1 does
            // not wrap into a huge number; the timer itself is kept.
            if (count && (*count < 0 || *count > 4294967295))
            {
                count.reset();
            }
            action = ta::UseItem{.item = std::move(*key), .count = timers::limit_use_count(count, name, warnings)};
        }
        else if (destination)
        {
            auto tile = plugins::movement::map::graph::parse_tile_code(*destination);
            if (!tile)
            {
                warnings.push_back(fmt::format("Таймер «{}» пропущен: клетка «{}» не распознана.", name, *destination));
                continue;
            }
            action = ta::GoToTile{.tile = std::move(*tile)};
        }
        else if (complect)
        {
            action = ta::EquipComplect{.name = trim(*complect)};
        }
        else
        {
            warnings.push_back(fmt::format("Таймер «{}» без действия пропущен.", name));
            continue;
        }
        // The stored interval goes on unchanged; the timer stays off until the user has seen it.
        const auto trigger = timers::build_timer_trigger(
            attr_int(element, "triggertime"),
            attr_int(element, "everyminutes"),
            recurring,
            name,
            now_ms,
            warnings);
        // Without a trigger the timer is dropped, though its action was valid.
        if (!trigger)
        {
            continue;
        }
        out.push_back(timers::imported_timer(fmt::format("bk{}", number), std::move(*action), *trigger, now_ms));
    }
    timers::write_timers_section(out, context);
}

} // namespace

std::expected<ImportedCharacter, std::string> import_brannik_profile(
    Elements root,
    ImportContext& context,
    std::int64_t now_ms,
    const TileLabels& tile_labels)
{
    auto& warnings = context.warnings;
    const XmlElement* user = find_element(root, "user");
    // Both error returns come before the context is changed, so a refused profile leaves no
    // partial settings or warnings behind.
    if (user == nullptr)
    {
        return std::unexpected("это не файл профиля Brannik: нет секции <user>");
    }
    const auto nick = attr_text(*user, "name");
    if (!nick)
    {
        return std::unexpected("в профиле не указано имя персонажа");
    }
    ImportedCharacter character;
    character.nick = std::string(*nick);
    const auto contacts = battle::split_contacts(root);
    if (contacts.own != nullptr)
    {
        // An id of 0 or one beyond 32 bits is treated as missing and leads to the warning below.
        if (const auto id = attr_int(*contacts.own, "id"); id && *id >= 1 && *id <= 4294967295)
        {
            character.puid = std::to_string(*id);
        }
    }
    if (!character.puid)
    {
        warnings.push_back(fmt::format(
            "В профиле нет номера персонажа — настройки будут записаны персонажу «{}», которым вы сейчас в игре.",
            character.nick));
    }
    // A plain password is carried over as it is. The encrypted attribute is tested for presence
    // alone, to tell the user why the password is missing; the second password below works the
    // same way.
    if (const auto password = attr_text(*user, "password"))
    {
        character.password = std::string(*password);
    }
    else if (attr_text(*user, "encryptedpassword"))
    {
        warnings.emplace_back(
            "Пароль не перенесён: в Brannik он зашифрован мастер-паролем — введите его при первом входе.");
    }
    if (const auto flash = attr_text(*user, "flash"))
    {
        character.flash_password = std::string(*flash);
    }
    else if (attr_text(*user, "encryptedflash"))
    {
        warnings.emplace_back("«Второй пароль» не перенесён: в Brannik он зашифрован мастер-паролем.");
    }
    if (attr_bool(*user, "autologon").value_or(false))
    {
        warnings.emplace_back(
            "«Автовход» не перенесён: автовход в Keldmark общий для всех персонажей — включите его в разделе «Вход».");
    }
    if (const XmlElement* proxy = find_element(root, "proxy"))
    {
        // A proxy without an address is ignored. An inactive one is still passed on, with its flag
        // off.
        if (const auto address = attr_text(*proxy, "address"))
        {
            character.proxy = corvane::build_imported_proxy(
                *address,
                attr_bool(*proxy, "active").value_or(false),
                attr_text(*proxy, "username"),
                attr_text(*proxy, "password"),
                warnings);
        }
    }
    // Must be an object from the start, so that the battle section has one to fill even when no
    // waits are added.
    json battle_start = json::object();
    waits_and_elixir(root, battle_start, context);
    if (const XmlElement* say = find_element(root, "LezSay"))
    {
        std::string lowered = say->text;
        // Lowers ASCII letters alone, which is enough to treat "No" and "NO" like "no". An empty
        // text gives no warning either.
        std::ranges::transform(lowered, lowered.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        });
        if (!say->text.empty() && lowered != "no")
        {
            warnings.emplace_back("Сообщение в чат о нападении человека не перенесено: в Keldmark такой функции нет.");
        }
    }
    auto groups = import_groups(root, warnings);
    // One flag for the whole profile, on when missing. It is copied after import_groups, so it
    // reaches every group, including defaults that no element changed.
    const bool timeout = text_bool(root, "LezDoWinTimeout").value_or(true);
    for (auto& group : groups)
    {
        group.stop.timeout = timeout;
    }
    // Takes over both values, so neither battle_start nor groups may be used after this call.
    profile_import::battle::write_battle_section(std::move(battle_start), std::move(groups), context);
    import_timers(root, now_ms, context);
    settings::read_user_settings(root, context, tile_labels);
    return character;
}

} // namespace ruzad_ived::profile_import::brannik
