#pragma once

// The item-name decisions of the inventory excursions: whether an item in
// hand is a shovel, and which potion or scroll the belt-and-pocket fill puts
// on next. Pure; any thread.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ruzad_ived/plugins/inventory/page/inventory.hpp"
#include "ruzad_ived/plugins/loadout/settings/loadout.hpp"

namespace ruzad_ived::plugins::loadout
{

// Also the default of the digging section's "shovels".
inline constexpr std::array<std::string_view, 4> SHOVEL_NAMES = {
    "Лопата",
    "Походная лопатка",
    "Лопата археолога",
    "Лопата кладоискателя",
};

// One of the built-in shovels, compared the game's way.
[[nodiscard]] bool is_shovel(std::string_view name);

// The shovels automatic digging may take, from the digging section's
// "shovels": the strings that name a built-in shovel, as written and in
// order; nothing when the value is not an array.
[[nodiscard]] std::optional<std::vector<std::string>> read_shovel_list(const nlohmann::json& value);

// Some element has the same normal form as `name`.
[[nodiscard]] bool name_in_list(std::span<const std::string> list, std::string_view name);

struct BeltPick
{
    std::string name;
    bool operator==(const BeltPick&) const = default;
};

struct PocketPick
{
    std::string name;
    bool operator==(const PocketPick&) const = default;
};

struct NothingToDo
{
    bool operator==(const NothingToDo&) const = default;
};

using LoadoutPick = std::variant<NothingToDo, BeltPick, PocketPick>;

// The next item to put on: a configured potion while a belt slot is free and
// fewer slots than its count hold it, else a configured scroll for an empty
// pocket. `occupancy` absent: not read, so no belt pick. The carried lists
// are the listed item names of the tab the caller read (one of them empty).
[[nodiscard]] LoadoutPick pick_loadout_item(
    const settings::loadout::LoadoutSettings& settings,
    const std::optional<inventory::page::inventory::SlotOccupancy>& occupancy,
    std::span<const std::string> carried_for_belt,
    std::span<const std::string> carried_for_pocket);

} // namespace ruzad_ived::plugins::loadout
