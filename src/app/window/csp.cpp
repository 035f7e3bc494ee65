#include "app/window/csp.hpp"

#include <fmt/format.h>

namespace keldmark_lib::window::csp
{

const std::vector<std::string>* Policy::sources(std::string_view directive) const
{
    for (const auto& [name, list] : directives)
    {
        if (name == directive)
        {
            return &list;
        }
    }
    return nullptr;
}

std::string Policy::header(std::span<const std::string_view> script_hashes) const
{
    std::string text;
    for (const auto& [name, list] : directives)
    {
        if (!text.empty())
        {
            text += "; ";
        }
        text += name;
        for (const auto& source : list)
        {
            text += ' ';
            text += source;
        }
        if (name == "script-src")
        {
            for (const auto hash : script_hashes)
            {
                text += ' ';
                text += hash;
            }
        }
    }
    return text;
}

Sources sources_for(const platform::webview::Origins& origins)
{
    Sources sources{
        .bridge_http = "http://ipc.localhost",
        .proxy_http = fmt::format("http://{}.localhost", platform::webview::SCHEME),
        .dev_socket = "ws://localhost:1420"};
    if (origins.front_end.starts_with("http://"))
    {
        sources.bridge_http = origins.front_end;
    }
    if (origins.content.starts_with("http://"))
    {
        sources.proxy_http = origins.content;
    }
    return sources;
}

namespace
{

Policy policy(const Sources& sources, bool development)
{
    const std::string scheme = fmt::format("{}:", platform::webview::SCHEME);
    std::vector<std::string> connect{"'self'"};
    if (development)
    {
        connect.push_back(sources.dev_socket);
    }
    connect.insert(connect.end(), {"ipc:", sources.bridge_http, scheme, sources.proxy_http});
    return Policy{
        .directives = {
            {"base-uri", {"'self'"}},
            {"connect-src", connect},
            {"default-src", {"'self'"}},
            {"font-src", {"'self'", "data:"}},
            {"frame-src", {scheme, sources.proxy_http}},
            {"img-src", {"'self'", "data:", "blob:", scheme, sources.proxy_http}},
            {"media-src", {"'self'"}},
            {"object-src", {"'none'"}},
            {"script-src", {"'self'"}},
            {"style-src", {"'self'", "'unsafe-inline'"}},
        }};
}

} // namespace

Policy release_policy(const Sources& sources)
{
    return policy(sources, false);
}

Policy development_policy(const Sources& sources)
{
    return policy(sources, true);
}

} // namespace keldmark_lib::window::csp
