#pragma once

// The proxy line as a user types or pastes it: "host:port",
// "host:port:user:pass", "user:pass:host:port", "user:pass@host:port", each
// with an optional "scheme://" in front. Errors are English texts for the
// front end; none of them holds the credentials. The password goes from the
// line straight into guarded memory: no plain copy of it is freed unwiped.
//
// Thread: any; pure.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/guarded_text.hpp"
#include "ruzad_ived/settings/proxy.hpp"

namespace keldmark_lib::commands::proxy_line
{

struct ParsedProxyLine
{
    std::optional<ruzad_ived::settings::proxy::ProxyScheme> scheme;
    std::string host;
    std::uint16_t port = 0;
    std::optional<std::string> username;
    std::optional<common::guarded_text::GuardedText> password;

    bool operator==(const ParsedProxyLine&) const = default;
};

[[nodiscard]] std::expected<ParsedProxyLine, std::string> parse_proxy_line(std::string_view line);

// {"scheme", "host", "port", "username", "password"}, in that order.
[[nodiscard]] nlohmann::ordered_json to_json(const ParsedProxyLine& parsed);

} // namespace keldmark_lib::commands::proxy_line
