#pragma once

// The front end's content security policy: the front end loads its own files,
// talks to the native side and the proxy, frames and shows pictures of the
// proxy only, and runs no plug-in object and no script from elsewhere.

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/webview/webview.hpp"

namespace keldmark_lib::window::csp
{

// The origins a policy names besides the scheme sources.
struct Sources
{
    std::string bridge_http; // the command bridge reached over HTTP
    std::string proxy_http;  // the proxy scheme reached over HTTP
    std::string dev_socket;  // the development server's WebSocket origin
};

struct Policy
{
    // Directive names with their sources, in the order they are written.
    std::vector<std::pair<std::string, std::vector<std::string>>> directives;

    [[nodiscard]] const std::vector<std::string>* sources(std::string_view directive) const;
    // The header value, with the script hashes added to "script-src".
    [[nodiscard]] std::string header(std::span<const std::string_view> script_hashes = {}) const;
};

// On the loopback host the front end and the proxy are HTTP origins; in the
// window they are reached by the scheme itself, whose HTTP forms name the
// scheme's host below "localhost".
[[nodiscard]] Sources sources_for(const platform::webview::Origins& origins);

[[nodiscard]] Policy release_policy(const Sources& sources);
// The release policy with the development server's socket in "connect-src".
[[nodiscard]] Policy development_policy(const Sources& sources);

} // namespace keldmark_lib::window::csp
