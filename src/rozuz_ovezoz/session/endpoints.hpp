#pragma once

// Measuring each built-in route's time to the game's first answer, through
// throwaway clients with empty jars: nothing of the session is used or
// changed. An answer counts as the game's only by its watermark cookie or
// its "Please Wait" page, never by its status.
//
// Thread: the command's task; the three measurements run on tasks of their
// own, at the same time, each bounded by 4 s.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"

namespace rozuz_ovezoz::session::endpoints
{

inline constexpr std::string_view LOG_TARGET = "rozuz_ovezoz::proxy_state";
inline constexpr std::chrono::milliseconds MEASURE_LIMIT{4000};
inline constexpr std::size_t GAME_CHECK_BYTES = 8192;

// Whether an answer comes from the game; reads at most 8192 body bytes.
[[nodiscard]] std::expected<bool, std::string> is_game_response(http::Response& response);

// (route index, ms to the first byte or none).
[[nodiscard]] std::pair<std::size_t, std::optional<std::uint32_t>> measure_endpoint(
    std::string_view route_id,
    std::size_t route_index,
    const std::expected<std::shared_ptr<http::Client>, std::string>& client,
    const std::string& url);

// Runs one measurement as its task does: one that ends by an exception gives
// nothing and a warning line with the exception's text.
[[nodiscard]] std::optional<std::pair<std::size_t, std::optional<std::uint32_t>>> run_measurement(
    const std::function<std::pair<std::size_t, std::optional<std::uint32_t>>()>& measure);

// [{"id":"default","ttfbMs":N|null}, ...] in route table order.
// The routes and the saved proxy come from the session's state, the game's
// address from the hosts.
[[nodiscard]] nlohmann::ordered_json probe_endpoints(
    proxy_state::ProxyState& state,
    const upstream::hosts::UpstreamHosts& hosts);

} // namespace rozuz_ovezoz::session::endpoints
