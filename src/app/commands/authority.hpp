#pragma once

// The gate of the framework's own facilities: a "plugin:<facility>|<command>"
// call passes only when the resolved table allows that command for the
// calling window, web view and origin. The application's own commands never
// meet this gate.
//
// Thread: any; the table is built once and never changed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace keldmark_lib::commands::authority
{

struct AllowEntry
{
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local = true;
    // A key of `command_scopes`, when the granting permission carried one.
    std::optional<std::uint32_t> scope;

    bool operator==(const AllowEntry&) const = default;
};

struct ScopeValues
{
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;

    bool operator==(const ScopeValues&) const = default;
};

struct CommandAuthority
{
    // Keys in byte order, "plugin:<facility>|<command>".
    std::map<std::string, std::vector<AllowEntry>, std::less<>> allowed;
    std::map<std::string, std::vector<AllowEntry>, std::less<>> denied;
    std::map<std::uint32_t, ScopeValues> command_scopes;
    // Per facility ("opener"): the values every call of it is checked against.
    std::map<std::string, ScopeValues, std::less<>> global_scopes;

    bool operator==(const CommandAuthority&) const = default;
};

// The table resolved at build time from data/permissions (the generated
// authority_table.cpp).
[[nodiscard]] const CommandAuthority& command_authority();

struct Caller
{
    std::string_view window;
    std::string_view webview;
    bool local = true;
};

// The matching allowed entries; empty means no access.
[[nodiscard]] std::vector<const AllowEntry*> access(
    const CommandAuthority& authority,
    std::string_view name,
    const Caller& caller);

// None when the call may go on; else "Command <name> not allowed by ACL".
// Names that do not begin "plugin:" always go on.
[[nodiscard]] std::optional<std::string> gate(
    const CommandAuthority& authority,
    std::string_view name,
    const Caller& caller);

// Whether the opener may open `url`: it matches an allowed "url" pattern of
// the opener's global scope ("*" any run of characters) and no denied one.
[[nodiscard]] bool url_allowed(const CommandAuthority& authority, std::string_view url);

} // namespace keldmark_lib::commands::authority
