#pragma once

// The executors' game requests and busy periods over the engine context, for
// the callers that still hold one. Part of the composition root.
//
// Thread: the caller's; the requests block.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/engine/context.hpp"
#include "rozuz_ovezoz/engine/ports_session.hpp"

namespace rozuz_ovezoz::action_queue::util
{

// The executors' request ports are the session's access handles.
inline constexpr auto& game_ports = engine::session_access;

[[nodiscard]] GetOutcome game_get(
    engine::context::EngineContext& context,
    const std::string& url,
    std::string_view label);

[[nodiscard]] std::expected<std::string, std::string> get_body(
    engine::context::EngineContext& context,
    const std::string& url,
    std::string_view label);

[[nodiscard]] std::expected<std::string, std::string> get_body_retrying(
    engine::context::EngineContext& context,
    const std::string& url,
    std::string_view label,
    std::uint32_t attempts);

[[nodiscard]] std::expected<std::string, PostFailure> post_game_form(
    engine::context::EngineContext& context,
    std::string_view path,
    std::string_view form,
    std::string_view tag);

[[nodiscard]] std::expected<std::string, std::string> post_form_tagged(
    engine::context::EngineContext& context,
    std::string_view path,
    std::string_view form,
    std::string_view tag);

[[nodiscard]] std::expected<std::string, std::string> post_main_php_tagged(
    engine::context::EngineContext& context,
    std::string_view form,
    std::string_view tag);

[[nodiscard]] BusyPorts busy_ports(const engine::context::EngineContext& context);

} // namespace rozuz_ovezoz::action_queue::util
