#pragma once

// The proxy commands: reading a proxy line, the egress proxy of the running
// session, the proxy staged for a character's next login, and finding out
// which protocol a proxy speaks. A proxy setting is read from its object form
// or its array form [enabled, scheme, host, port, username?, password?];
// absent or null means a direct connection. No log line or error of these
// commands holds a proxy's credentials.
//
// Thread: the main thread, except `detect_proxy`, a task.

#include <chrono>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/commands/declared.hpp"
#include "ruzad_ived/settings/proxy.hpp"

namespace keldmark_lib::commands::proxy
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::commands::proxy";
inline constexpr std::chrono::seconds DETECT_TIMEOUT{6};
// A probe judges a body by its first bytes only.
inline constexpr std::size_t DETECT_BODY_LIMIT = 8191;

using ruzad_ived::settings::proxy::ProxyConfig;

// The reason alone, without the argument wrapper; none for absent or null.
[[nodiscard]] std::expected<std::optional<ProxyConfig>, std::string> read_proxy_config(const nlohmann::json* value);

// parse_proxy_line, set_proxy_config, set_session_proxy, detect_proxy.
[[nodiscard]] std::span<const declared::Command> proxy_commands();

} // namespace keldmark_lib::commands::proxy
