#pragma once

// The session executor's context forms as the callables the executors'
// ports hold, for the builders of those ports. Each holds the context by
// reference, so it must not outlive the action that built it.
//
// Thread: the dispatcher's task.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/engine/context.hpp"

namespace rozuz_ovezoz::action_queue::executor_ports::session_calls
{

namespace session = executors::session;

using OpenInventory = std::function<std::expected<std::string, session::InventoryOpenError>(
    session::GuardLevel level,
    std::string_view label,
    const std::optional<session::InventoryCategory>& category)>;
using Settle =
    std::function<void(const std::optional<std::string>& page, std::string_view label, excursion::SettleMode mode)>;
using LinkUrl = std::function<std::expected<std::string, std::string>(std::string_view link)>;

[[nodiscard]] inline OpenInventory open_inventory(engine::context::EngineContext& context)
{
    return [&context](
               session::GuardLevel level,
               std::string_view label,
               const std::optional<session::InventoryCategory>& category) {
        return session::open_inventory_page(context, level, label, category);
    };
}

[[nodiscard]] inline Settle settle(engine::context::EngineContext& context)
{
    return [&context](const std::optional<std::string>& page, std::string_view label, excursion::SettleMode mode) {
        session::settle_excursion(context, page, label, mode);
    };
}

[[nodiscard]] inline LinkUrl link_url(engine::context::EngineContext& context)
{
    return [&context](std::string_view link) {
        return session::page_link_url(context, link);
    };
}

} // namespace rozuz_ovezoz::action_queue::executor_ports::session_calls
