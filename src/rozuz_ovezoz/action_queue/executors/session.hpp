#pragma once

// The session side of inventory excursions: the discharge of a put-off settle
// before an ordinary action, and the way into a given inventory view with the
// check that the game really shows it.
//
// Thread: the dispatcher's task.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "rozuz_ovezoz/action_queue/action_queue.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "ruzad_ived/page/page.hpp"

namespace rozuz_ovezoz::action_queue::executors::session
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::action_queue::executors::session";
inline constexpr std::uint32_t PAGE_ATTEMPTS = 3;

using ruzad_ived::page::InventoryCategory;

// Takes the pending settle, if any, and runs it; a session already on the
// map, in a mine or a city gets no return page (" — no restore").
void discharge_deferred_settle(engine::context::EngineContext& context);

// "main.php?im=<n>", "main.php?wca=<n>", none "main.php?wfo=1".
[[nodiscard]] std::string inventory_view_path(const std::optional<InventoryCategory>& category);

// The view a category shows: Special for `Im` n other than 0, else Wearables.
[[nodiscard]] ruzad_ived::page::InventoryKind expected_view(const std::optional<InventoryCategory>& category);

struct LandingMatch
{
    std::string body;
};

struct LandingOffScope
{
    std::string body;
};

struct LandingNotInventory
{
    std::string body;
};

struct LandingInBattle
{};

using InventoryLanding = std::variant<LandingMatch, LandingOffScope, LandingNotInventory, LandingInBattle>;

[[nodiscard]] InventoryLanding check_inventory_landing(
    const std::optional<InventoryCategory>& category,
    std::string body);

// Opens the view (after "main.php?im=0" unless the session is already on the
// wearables view), retrying once after a warm-up when it lands off scope.
[[nodiscard]] std::expected<std::string, std::string> open_inventory_view(
    engine::context::EngineContext& context,
    std::string_view tag,
    const std::optional<InventoryCategory>& category);

// Follows `route`, then opens the view; none when the landing is no inventory page.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> enter_inventory_view(
    engine::context::EngineContext& context,
    std::string_view route,
    std::string_view tag,
    const std::optional<InventoryCategory>& category);

} // namespace rozuz_ovezoz::action_queue::executors::session
