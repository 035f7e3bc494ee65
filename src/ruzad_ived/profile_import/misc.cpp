#include "ruzad_ived/profile_import/misc.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/plugins/hotkeys/hotkeys.hpp"
#include "ruzad_ived/plugins/movement/islands.hpp"
#include "ruzad_ived/plugins/movement/map/graph.hpp"
#include "ruzad_ived/profile_import/timers.hpp"

namespace ruzad_ived::profile_import::misc
{

namespace
{

using nlohmann::json;
using plugins::movement::map::graph::parse_tile_code;

constexpr std::string_view BLISS_ORDER_NOTE =
    "Усталость: Keldmark использует второй предмет, если первый кончился — перенесён только порядок.";

struct Switch
{
    std::string_view attribute;
    std::string_view member;
};

constexpr std::array<Switch, 10> TELEGRAM_SWITCHES = {{
    {"TelegramExchange", "exchange"},
    {"TelegramMarket", "market"},
    {"TelegramAuction", "auction"},
    {"TelegramDirectMessages", "personal"},
    {"TelegramUnlockingSpell", "unlockSpell"},
    {"TelegramSacrificialStone", "sacrificialStone"},
    {"TelegramFridayBuffs", "fridayBuff"},
    {"TelegramRecoveryElixir", "restoreElixir"},
    {"TelegramFightStop", "battleStop"},
    {"TelegramBoss", "battleBoss"},
}};

json telegram_switches(std::span<const Switch> rows, const XmlElement& element)
{
    json out = json::object();
    for (const auto& row : rows)
    {
        if (const auto value = attr_bool(element, row.attribute))
        {
            out[std::string(row.member)] = *value;
        }
    }
    return out;
}

void import_bliss(Elements root, ImportContext& context)
{
    const XmlElement* tiredness = find_element(root, "Tiredness");
    if (tiredness == nullptr)
    {
        return;
    }
    const bool potion = attr_bool(*tiredness, "UseBlissPotion").value_or(false);
    const auto raw_threshold = attr_int(*tiredness, "BlissThreshold");
    const bool has_threshold = raw_threshold && *raw_threshold >= 0 && *raw_threshold <= 4294967295;
    const auto threshold = has_threshold ? static_cast<std::uint32_t>(*raw_threshold) : 0U;
    const auto elixir = attr_bool(*tiredness, "UseBlissElixir");
    if (!elixir)
    {
        if (potion)
        {
            write_bliss_section(false, has_threshold, threshold, context);
            context.warnings.emplace_back(BLISS_ORDER_NOTE);
        }
        return;
    }
    if (!potion && !*elixir)
    {
        return;
    }
    write_bliss_section(*elixir && !potion, has_threshold, threshold, context);
    if (potion != *elixir)
    {
        context.warnings.emplace_back(BLISS_ORDER_NOTE);
    }
}

void import_sets(Elements root, ImportContext& context)
{
    const XmlElement* list = find_element(root, "DrinkSets");
    if (list == nullptr)
    {
        return;
    }
    json sets = json::array();
    for (const auto& [id, set_element] : drink_set_ids(*list))
    {
        const XmlElement& set = *set_element;
        const std::string name(attr_text(set, "Name").value_or("Набор"));
        json items = json::array();
        for (const std::string& piece : split_list(attr_text(set, "Elements"), '|'))
        {
            const std::size_t colon = piece.rfind(':');
            if (colon == std::string::npos)
            {
                continue;
            }
            const std::string item = piece.substr(0, colon);
            const std::string count_text = piece.substr(colon + 1);
            const auto key = timers::find_consumable_key(item);
            if (!key)
            {
                context.warnings.push_back(
                    fmt::format("Набор «{}»: предмет «{}» не найден в справочнике Keldmark и пропущен.", name, item));
                continue;
            }
            const auto count = read_u32(trim(count_text));
            if (!count)
            {
                context.warnings.push_back(fmt::format(
                    "Набор «{}»: у предмета «{}» не разобрано количество «{}» — предмет пропущен.",
                    name,
                    item,
                    count_text));
                continue;
            }
            const std::uint32_t kept = std::clamp<std::uint32_t>(*count, 1, 99);
            if (kept != *count)
            {
                context.warnings.push_back(fmt::format(
                    "Набор «{}»: количество «{}» изменено с {} на {} — это предел Keldmark.",
                    name,
                    item,
                    *count,
                    kept));
            }
            items.push_back(json{{"item", *key}, {"count", kept}});
        }
        if (items.empty())
        {
            continue;
        }
        sets.push_back(json{{"id", id}, {"name", name}, {"items", std::move(items)}, {"confirm", false}});
    }
    if (!sets.empty())
    {
        merge_section(context, "consumable_sets", json{{"sets", std::move(sets)}});
    }
}

void import_hotkeys(Elements root, ImportContext& context)
{
    const XmlElement* list = find_element(root, "HotKeysActions");
    if (list == nullptr)
    {
        return;
    }
    json bindings = json::array();
    std::set<std::string, std::less<>> taken;
    for (const XmlElement& entry : list->children)
    {
        if (entry.name != "HotKeyAction")
        {
            continue;
        }
        const auto key = attr_text(entry, "HotKey");
        const auto action = attr_text(entry, "Action");
        if (!key || !action)
        {
            continue;
        }
        const auto chord = plugins::hotkeys::parse_key_chord(*key);
        if (!chord)
        {
            context.warnings.push_back(
                fmt::format("Горячая клавиша {} («{}») пропущена: Keldmark её не поддерживает.", *key, *action));
            continue;
        }
        if (taken.contains(*chord))
        {
            context.warnings.push_back(
                fmt::format("Горячая клавиша {} («{}») пропущена: эта клавиша уже назначена выше.", *key, *action));
            continue;
        }
        const auto item = timers::find_consumable_key(*action);
        if (!item)
        {
            context.warnings.push_back(
                fmt::format("Горячая клавиша {}: предмет «{}» не найден в справочнике Keldmark.", *key, *action));
            continue;
        }
        taken.insert(*chord);
        bindings.push_back(json{{"key", *chord}, {"action", json{{"kind", "useItem"}, {"item", *item}, {"count", 1}}}});
    }
    if (!bindings.empty())
    {
        merge_section(context, "hotkeys", json{{"bindings", std::move(bindings)}});
    }
}

void import_movement(Elements root, ImportContext& context, const TileLabels& tile_labels)
{
    json movement = json::object();
    if (const XmlElement* map = find_element(root, "Map"))
    {
        json favourites = json::array();
        for (const std::string& piece : split_list(attr_text(*map, "FavouriteCells"), '|'))
        {
            if (const auto tile = parse_tile_code(piece))
            {
                favourites.push_back(favourite_of(*tile, tile_labels));
            }
        }
        if (!favourites.empty())
        {
            movement["favorites"] = std::move(favourites);
        }
    }
    if (const XmlElement* island = find_element(root, "Island"))
    {
        auto cell = attr_text(*island, "IslandMoveCell");
        if (!cell)
        {
            cell = attr_text(*island, "IslandCell");
        }
        if (const auto tile = cell ? parse_tile_code(*cell) : std::nullopt)
        {
            if (auto target = island_target_of_cell(*tile, context.warnings))
            {
                movement["island"] = std::move(*target);
            }
        }
        const auto in_range = [&island](std::string_view key) {
            const auto value = attr_int(*island, key);
            return value && *value >= 1 && *value <= 4294967295;
        };
        if (in_range("IslandIntervalStart") || in_range("IslandIntervalEnd"))
        {
            context.warnings.emplace_back("Острова: расписание (часы работы) не перенесено — в Keldmark его нет.");
        }
    }
    merge_section(context, "movement", std::move(movement));
}

void import_gathering(Elements root, ImportContext& context)
{
    std::vector<std::uint32_t> tracked;
    std::vector<std::string> missing;
    bool timers_flag = false;
    for (const std::string_view section : {"Herbs", "Trees"})
    {
        const XmlElement* list = find_element(root, section);
        if (list == nullptr)
        {
            continue;
        }
        for (const XmlElement& child : list->children)
        {
            const auto name = attr_text(child, "Name");
            if (!name)
            {
                continue;
            }
            timers_flag = timers_flag || attr_bool(child, "ShouldSetTimer").value_or(false);
            if (!attr_bool(child, "IsHighlighted").value_or(false))
            {
                continue;
            }
            if (const auto* row = find_gathering_resource(*name))
            {
                if (std::ranges::find(tracked, row->id) == tracked.end())
                {
                    tracked.push_back(row->id);
                }
            }
            else
            {
                missing.emplace_back(*name);
            }
        }
    }
    if (!missing.empty())
    {
        context.warnings.push_back(
            fmt::format("Сбор ресурсов: не найдены в справочнике и пропущены — {}.", fmt::join(missing, ", ")));
    }
    if (timers_flag)
    {
        context.warnings.emplace_back(
            "Сбор ресурсов: таймеры отдельных растений не перенесены — в Keldmark таймер общий для всех отмеченных.");
    }
    if (!tracked.empty())
    {
        merge_section(context, "gathering", json{{"trackedPlants", tracked}});
    }
}

void import_telegram(Elements root, ImportContext& context)
{
    const XmlElement* telegram = find_element(root, "Telegram");
    const auto token = telegram != nullptr ? attr_text(*telegram, "TelegramToken") : std::nullopt;
    if (!token)
    {
        return;
    }
    json out{{"enabled", false}, {"token", *token}};
    if (const auto chat_id = attr_text(*telegram, "TelegramChatId"))
    {
        out["chatId"] = *chat_id;
    }
    json chat = telegram_switches(std::span(TELEGRAM_SWITCHES).first(7), *telegram);
    const auto forpost = attr_bool(*telegram, "TelegramTownHallForpost");
    const auto oktal = attr_bool(*telegram, "TelegramTownHallOktal");
    if (forpost)
    {
        chat["townHall"] = *forpost || oktal.value_or(false);
    }
    else if (oktal)
    {
        chat["townHall"] = *oktal;
    }
    json events = telegram_switches(std::span(TELEGRAM_SWITCHES).last(3), *telegram);
    if (!events.empty())
    {
        out["events"] = std::move(events);
    }
    if (!chat.empty())
    {
        out["chat"] = std::move(chat);
    }
    context.warnings.emplace_back(
        "Telegram: токен перенесён, отправка выключена — включите её в настройках. Часть уведомлений Corvane (клады, "
        "контакты, новогодние события) в Keldmark не поддерживается.");
    merge_section(context, "telegram", std::move(out));
}

void features_not_carried(Elements root, ImportContext& context)
{
    const auto flag = [root](std::string_view section, std::string_view key) {
        const XmlElement* element = find_element(root, section);
        return element != nullptr && attr_bool(*element, key).value_or(false);
    };
    if (flag("Contacts", "IsContactsWatchingEnabled"))
    {
        context.warnings.emplace_back("Слежение за контактами не перенесено: такой функции в Keldmark нет.");
    }
    if (flag("Hunting", "IsHuntingEnabled"))
    {
        context.warnings.emplace_back("Охота не перенесена: включите «Автоохоту» и выберите ножи в настройках.");
    }
    if (flag("Treasure", "TreasureDiggAlways") || flag("Treasure", "TreasureDiggWhenSearch"))
    {
        context.warnings.emplace_back(
            "Раскопки не перенесены: включите «Автораскопки» и выберите лопаты в настройках.");
    }
    if (flag("DnvExchange", "IsDnvExchangeEnabled"))
    {
        context.warnings.emplace_back("Обмен DNV не перенесён: настройте «Биржу DNV» вручную.");
    }
    if (find_element(root, "Fishing") != nullptr)
    {
        context.warnings.emplace_back("Рыбалка: удочки и наживки не перенесены — отметьте нужные в настройках.");
    }
}

} // namespace

void write_bliss_section(bool elixir_first, bool has_threshold, std::uint32_t threshold, ImportContext& context)
{
    json out{{"enabled", false}};
    context.warnings.emplace_back(
        "Усталость: автоприём средства перенесён выключенным — включите его на вкладке «Усталость», проверив порог.");
    out["order"] = elixir_first ? "eliksir_first" : "zelye_first";
    if (has_threshold)
    {
        out["threshold"] = std::clamp<std::uint32_t>(threshold, 1, 99);
    }
    merge_section(context, "bliss", std::move(out));
}

std::optional<json> island_target_of_cell(const std::string& tile, std::vector<std::string>& warnings)
{
    if (plugins::movement::islands::island_by_tile(tile) == nullptr)
    {
        warnings.push_back(fmt::format("Острова: клетка {} не входит в список точек Keldmark и пропущена.", tile));
        return std::nullopt;
    }
    warnings.push_back(
        fmt::format("Острова: клетка {} перенесена, режим выключен — включите его в панели «Острова».", tile));
    return json{{"enabled", false}, {"target", tile}};
}

const plugins::gathering::GatheringPlantDef* find_gathering_resource(std::string_view name)
{
    const std::string wanted = page::names::normalize_name(name);
    for (const auto& row : plugins::gathering::gathering_catalog())
    {
        if (page::names::normalize_name(row.name) == wanted)
        {
            return &row;
        }
    }
    return nullptr;
}

json favourite_of(const std::string& tile, const TileLabels& tile_labels)
{
    std::string label;
    if (tile_labels)
    {
        if (const auto answer = tile_labels(tile))
        {
            label = trim(*answer);
        }
    }
    return json{{"kind", "tile"}, {"id", tile}, {"label", label.empty() ? tile : label}};
}

void import_corvane_misc_sections(Elements root, ImportContext& context, const TileLabels& tile_labels)
{
    import_bliss(root, context);
    import_sets(root, context);
    import_hotkeys(root, context);
    import_movement(root, context, tile_labels);
    if (const XmlElement* notepad = find_element(root, "NotepadText"))
    {
        if (const auto text = attr_text(*notepad, "NotepadText"))
        {
            merge_section(context, "notebook", json{{"text", *text}});
        }
    }
    import_gathering(root, context);
    import_telegram(root, context);
    features_not_carried(root, context);
    context.warnings.emplace_back("Не переносятся: размеры окон, настройки чата, статистика и вкладки Corvane.");
}

} // namespace ruzad_ived::profile_import::misc
