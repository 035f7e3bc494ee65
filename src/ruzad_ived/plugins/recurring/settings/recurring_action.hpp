#pragma once

// The action a recurring series repeats, in its stored JSON form: an object
// whose "kind" names the action ("bait", "attack", "protect", "totem") beside
// the action's fields.
//
// Thread: any; pure.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/record_reader.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"

namespace ruzad_ived::plugins::recurring::settings::recurring_action
{

// Lay out a summoning item.
struct Bait
{
    inventory::page::inventory::BaitKind item = inventory::page::inventory::BaitKind::Bait;

    bool operator==(const Bait&) const = default;
};

// Attack `nick` with the player action `action_id`.
struct Attack
{
    std::string nick;
    std::string action_id;

    bool operator==(const Attack&) const = default;
};

// Protect a player with a scroll; kept as stored, not startable in this build.
struct Protect
{
    std::string nick;
    std::optional<std::string> last_fight;
    std::uint16_t retry_secs = 30;

    bool operator==(const Protect&) const = default;
};

// The totem action; kept as stored, not startable in this build.
struct Totem
{
    std::string nick;
    std::uint32_t own_level = 0;
    std::optional<std::uint64_t> last_at_ms;

    bool operator==(const Totem&) const = default;
};

using RecurringAction = std::variant<Bait, Attack, Protect, Totem>;

// The action, or the text of the first problem found. The object form and the
// array form (the kind, then the fields in order) are read; keys of no field
// are ignored; a bait item is matched as a game name.
[[nodiscard]] common::record_reader::Result<RecurringAction> read_recurring_action(const nlohmann::json& value);

// The object form; a bait item is written with its exact item name and an
// absent optional field is left out.
[[nodiscard]] nlohmann::json write_recurring_action(const RecurringAction& action);

} // namespace ruzad_ived::plugins::recurring::settings::recurring_action
