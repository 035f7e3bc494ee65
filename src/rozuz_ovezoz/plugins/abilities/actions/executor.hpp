#pragma once

// The character's additional abilities used through the game's abilities
// page, and the diagnostic probe of one consumable: how the client would
// find and use it, written as a plain-text report.
//
// Thread: the dispatcher's task; the pure helpers any.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/action_queue/executors/items_kinds.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/settings/settings.hpp"

namespace rozuz_ovezoz::plugins::abilities::executor
{

inline constexpr std::size_t ABILITY_COUNT = 5;
// In ability order: "Бонус Ветерана" … "Искажающий туман".
extern const std::array<std::string_view, ABILITY_COUNT> ABILITY_NAMES;

// The judgement of the answer to a use of ability `index`; none when the
// answer says nothing the client knows.
[[nodiscard]] std::optional<action_queue::executors::items_kinds::AbilityOutcome> judge_ability_answer(
    std::uint8_t index,
    std::string_view answer,
    std::string_view nick);

// What an ability use or an item probe touches: the excursion's ports, the
// own nick and the character's settings (the kept-charge list).
struct AbilityPorts
{
    action_queue::executors::session::SessionPorts session;
    // The own nick from the session's "RuduvEder" cookie; none logged out.
    std::function<std::optional<std::string>()> own_nick;
    std::shared_ptr<settings::PlayerSettings> player_settings;
};

[[nodiscard]] action_queue::executors::items_kinds::AbilityOutcome use_ability(
    const AbilityPorts& ports,
    std::uint8_t index);

// The report for an id the catalog lacks: every row of the catalog.
[[nodiscard]] std::string unknown_item_report(std::string_view item_id);

[[nodiscard]] std::string inspect_item(const AbilityPorts& ports, std::string_view item_id);

} // namespace rozuz_ovezoz::plugins::abilities::executor
