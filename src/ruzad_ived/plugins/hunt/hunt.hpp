#pragma once

// The pure pieces of auto-hunt: the reader of the character's "hunt"
// settings section, the hunting knives, the worn items of a slot text, the
// texts of a knife that will not go on, and the butchering summary line.
//
// Thread: any; pure.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/settings/defaults.hpp"

namespace ruzad_ived::plugins::hunt
{

struct HuntSettings
{
    std::vector<std::string> knives{"Малый Разделочный Нож"}; // in order of preference
    bool auto_hunt = ruzad_ived::settings::defaults::HUNT_AUTO_HUNT;
    bool auto_equip_knife = ruzad_ived::settings::defaults::HUNT_AUTO_EQUIP_KNIFE;
    bool show_results_in_chat = ruzad_ived::settings::defaults::HUNT_SHOW_RESULTS_IN_CHAT;
    bool stop_on_overweight = ruzad_ived::settings::defaults::HUNT_STOP_ON_OVERWEIGHT;

    bool operator==(const HuntSettings&) const = default;
};

// Never fails: a section that is absent or no object gives every default; a
// switch that is not a JSON boolean keeps its default; "knives" as an array
// gives its texts (an empty array an empty list), anything else the default list.
[[nodiscard]] HuntSettings read_hunt_settings(const nlohmann::json* section);

// The worn item names of a slot text, in text order: records split at '@',
// each "picture:name:rest"; a record with fewer than two ':' or an empty
// third field is skipped, the name trimmed.
[[nodiscard]] std::vector<std::string> parse_worn_items(std::string_view slots);

// The built-in hunting knives, in this order.
inline constexpr std::array<std::string_view, 6> HUNT_KNIVES = {
    "Малый Разделочный Нож",
    "Охотничий Нож",
    "Вороненый Охотничий Нож",
    "Разделочный Топорик",
    "Нож Мастера-охотника",
    "Праздничный Нож Охотника",
};

// The knife whose carves count double.
inline constexpr std::string_view MASTER_KNIFE = "Нож Мастера-охотника";

// A knife that will not go on for good: the alert line and the notice text.
inline constexpr std::string_view EQUIP_GAVE_UP_LINE = "Не удалось надеть разделочный нож — авто-охота без ножа";
inline constexpr std::string_view EQUIP_GAVE_UP_NOTICE = "нет разделочного ножа — наденьте нож.";
// A temporary failure that will be tried again.
inline constexpr std::string_view EQUIP_RETRY_LINE =
    "Не удалось надеть разделочный нож (временная ошибка) — повторю через минуту";

// True when `names_match` pairs the name with one of the built-in knives.
[[nodiscard]] bool hunt_knife_names(std::string_view name);

// One item of a butchering: amounts in thousandths of a unit.
struct ButcherItem
{
    std::string name;
    std::optional<std::uint32_t> held;
    std::uint32_t gained = 0;
    bool operator==(const ButcherItem&) const = default;
};

// Thousandths as a decimal: 3000 "3", 1500 "1.5", 1050 "1.05", 7 "0.007".
[[nodiscard]] std::string thousandths_text(std::uint32_t value);

// "Разделка: «A» 3 +1, «B» ? +2.5"; none for no items.
[[nodiscard]] std::optional<std::string> butcher_summary_text(const std::vector<ButcherItem>& items);

// One carve read from a fight log.
struct Carve
{
    std::string time;
    std::string item_name;
    std::uint32_t item_id = 0;
    // The compact JSON text of the log line it came from.
    std::string line;
    bool operator==(const Carve&) const = default;
};

// What the hunt reads of a battle page (UTF-8 text).
struct HuntBattlePage
{
    // Element 8 of "fight_ty"; empty when absent.
    std::string fight_id;
    // The tokens [8, item id, "name", ...] of the "logs" lines, in page order.
    std::vector<Carve> carves;
    // `parse_worn_items` of element 1 of "slots_ow"; empty when absent.
    std::vector<std::string> worn;
    // "slots_ow" was there and read.
    bool worn_shown = false;
    bool operator==(const HuntBattlePage&) const = default;
};

// Never fails: a missing or malformed global leaves its part empty.
[[nodiscard]] HuntBattlePage read_hunt_battle_page(std::string_view page);

} // namespace ruzad_ived::plugins::hunt
