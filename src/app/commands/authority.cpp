/*
 * Decides whether a caller may run a plugin command and whether a URL may be opened, using
 * wildcard patterns from one shared table. A command check goes from gate to access, which looks
 * at denials before grants and compares each entry with the caller through matches. The URL check
 * uses the same glob function on the opener's global scope. In both, a denial outweighs a grant
 * and a missing entry means no.
 */
#include "app/commands/authority.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/commands/authority_table.hpp"

namespace keldmark_lib::commands::authority
{

namespace
{

// "*" matches any run of characters, everything else itself.
bool glob(std::string_view pattern, std::string_view text)
{
    if (pattern.empty())
    {
        return text.empty();
    }
    if (pattern.front() == '*')
    {
        // The star tries to swallow 0, 1, 2 and more characters until the rest fits. With "ma*"
        // against "main" the rest is empty, so skips 0 and 1 fail and skip 2 succeeds. The <= also
        // lets a star match empty text.
        for (std::size_t skip = 0; skip <= text.size(); ++skip)
        {
            if (glob(pattern.substr(1), text.substr(skip)))
            {
                return true;
            }
        }
        return false;
    }
    return !text.empty() && pattern.front() == text.front() && glob(pattern.substr(1), text.substr(1));
}

bool any_glob(const std::vector<std::string>& patterns, std::string_view text)
{
    for (const auto& pattern : patterns)
    {
        if (glob(pattern, text))
        {
            return true;
        }
    }
    return false;
}

bool matches(const AllowEntry& entry, const Caller& caller)
{
    // The origin flag must agree, but one fitting label is enough: either the web view or the
    // window. An entry with both lists empty matches no caller.
    return entry.local == caller.local &&
           (any_glob(entry.webviews, caller.webview) || any_glob(entry.windows, caller.window));
}

} // namespace

const CommandAuthority& command_authority()
{
    // A function-local static is built on the first call, and the language makes concurrent first
    // calls wait for it.
    static const CommandAuthority table = authority_table::resolved_table();
    return table;
}

std::vector<const AllowEntry*> access(const CommandAuthority& authority, std::string_view name, const Caller& caller)
{
    // One matching denial ends the search with no access, however many grants exist.
    if (auto denied = authority.denied.find(name); denied != authority.denied.end())
    {
        for (const auto& entry : denied->second)
        {
            if (matches(entry, caller))
            {
                return {};
            }
        }
    }
    std::vector<const AllowEntry*> out;
    if (auto allowed = authority.allowed.find(name); allowed != authority.allowed.end())
    {
        for (const auto& entry : allowed->second)
        {
            if (matches(entry, caller))
            {
                // The result points into the authority passed in, so that object must outlive it
                // and stay unchanged.
                out.push_back(&entry);
            }
        }
    }
    return out;
}

std::optional<std::string> gate(const CommandAuthority& authority, std::string_view name, const Caller& caller)
{
    if (!name.starts_with("plugin:") || !access(authority, name, caller).empty())
    {
        return std::nullopt;
    }
    return fmt::format("Command {} not allowed by ACL", name);
}

bool url_allowed(const CommandAuthority& authority, std::string_view url)
{
    const auto scope = authority.global_scopes.find("opener");
    if (scope == authority.global_scopes.end())
    {
        return false;
    }
    const auto any_url = [url](const std::vector<nlohmann::json>& values) {
        // Values that lack a "url" key or hold a non-string there are skipped, in the allow list
        // and the deny list alike.
        return std::ranges::any_of(values, [url](const nlohmann::json& value) {
            const auto pattern = value.find("url");
            return pattern != value.end() && pattern->is_string() && glob(pattern->get<std::string>(), url);
        });
    };
    return any_url(scope->second.allow) && !any_url(scope->second.deny);
}

} // namespace keldmark_lib::commands::authority
